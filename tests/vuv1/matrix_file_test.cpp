// The matrix file, byte for byte, for circuits worked out by hand.
#include <gtest/gtest.h>

#include "vuv1/mtx_solve.h"

using namespace vuv1_test;
using tarvel::vuv1::Vuv1;

// RC LOWPASS: max_node 2, the ac source takes index 3 with the record
// (1, 3, 1, 0). The nullator (1, 3) adds column 3 (only +1 at row 3) into
// column 1 and empties column 3; the norator (1, 0) empties row 1. Rows and
// columns left: rows 2, 3; columns 1, 2; m = 2 = max_node, so no note line.
//   row 2:  -G1 V1 + (G1 + sC1) V2 = 0
//   row 3:   V1                    = 1
// R1 = 1K gives G1 = 0.001, C1 = 1N gives sC1 = 1e-09 ("%g").
TEST(Vuv1MatrixFile, RcLowpassWorkedExample) {
    const std::string netlist =
        "RC LOWPASS\n"
        "V1 1 0 AC 1\n"
        "R1 1 2 1K\n"
        "C1 2 0 1N\n"
        ".END\n";
    const std::string expected =
        "RC LOWPASS\n"
        "\n"
        "MATRIX SIZE = 2 x 2\n"
        "\n"
        "0\n"   // source row 2
        "+1\n"  // source row 3
        "\n"
        "-G1\n"  // column 1, row 2
        "+1\n"   // column 1, row 3
        "\n"
        "+G1+sC1\n"  // column 2, row 2
        "0\n"        // column 2, row 3
        "\n"
        "V1 \n"
        "V2 \n"
        "2\n"
        "G1 0.001\n"
        "sC1 1e-09\n";
    EXPECT_EQ(matrix_of(netlist), expected);
}

// V1 1 0 AC 1, L1 1 2 1M, R1 2 0 1K; max_node 2.
// V1: k = 3, record (1, 3, 1, 0), source 3 = +1, (3,3) = +1.
// L1: x = 4, y = 5. sL1 between 4 and 5: (4,4) (5,5) +sL1, (4,5) (5,4) -sL1;
//     -1 between 1 and 4: (1,1) -1, (4,4) +sL1-1, (1,4) (4,1) +1;
//     +1 between 2 and 5: (2,2) +1, (5,5) +sL1+1, (2,5) (5,2) -1;
//     record (1, 5, 2, 4).
// R1: (2,2) +1+G1.
// Nullators: (1,3) adds column 3 into 1: (3,1) = +1; (1,5) adds column 5
// into 1: (1,1) -1, (2,1) -1, (3,1) +1, (4,1) +1-sL1, (5,1) +sL1+1.
// Norators: (1,0) empties row 1; (2,4) adds row 4 into row 2:
// (2,1) -1+1-sL1, (2,2) +1+G1, (2,4) +sL1-1, source 2 stays 0.
// Left: rows 2, 3, 5 and columns 1, 2, 4: m = 3 differs from max_node 2,
// so the note names 3.
TEST(Vuv1MatrixFile, InductorExample) {
    const std::string netlist =
        "INDUCTOR\n"
        "V1 1 0 AC 1\n"
        "L1 1 2 1M\n"
        "R1 2 0 1K\n"
        ".END\n";
    const std::string expected =
        "*Ignore nodes 3 and higher if present. They are used for internal numbering.\n"
        "INDUCTOR\n"
        "\n"
        "MATRIX SIZE = 3 x 3\n"
        "\n"
        "0\n+1\n0\n"
        "\n"
        "-1+1-sL1\n+1\n+sL1+1\n"
        "\n"
        "+1+G1\n0\n-1\n"
        "\n"
        "+sL1-1\n0\n-sL1\n"
        "\n"
        "V1 \nV2 \nV4 \n"
        "2\n"
        "sL1 0.001\n"
        "G1 0.001\n";
    EXPECT_EQ(matrix_of(netlist), expected);

    // The equations give the divider V2 = R / (R + sL).
    const cplx s(200, 900);
    auto x = solve(parse_matrix_file(matrix_of(netlist)), {}, s);
    EXPECT_NEAR(std::abs(x["V2"] - 1000.0 / (1000.0 + s * 1e-3)), 0, 1e-12);
}

TEST(Vuv1MatrixFile, SymbolListsAndTitles) {
    // No value fields at all: the count, then only NV lines, in the order
    // record_value and the writer meet them (C1 at its line, then the
    // symbols of the written entries).
    {
        auto mf = parse_matrix_file(matrix_of("T\nV1 1 0 AC\nR1 1 2\nC1 2 0\n.END\n"));
        EXPECT_TRUE(mf.values.empty());
        EXPECT_EQ(mf.no_value, (std::vector<std::string>{"G1", "sC1"}));
    }
    // A zero value counts as none; R to G for resistors; RM kept for H;
    // a model's symbols come as NV.
    {
        Vuv1 run;
        std::string text = matrix_of(
            "T\nV1 1 0 AC 1\nR5 1 2 0\nR1 2 0 10k\nVSC1 3 0\nH1 3 0 VSC1 1k\n"
            "R2 1 3 2.2MEG\nC1 2 0 10p\nC2 2 0\nG1 2 0 1 0 5m\nQL2 2 4 0\nR3 4 0 1\n.END\n",
            &run);
        auto mf = parse_matrix_file(text);
        EXPECT_DOUBLE_EQ(mf.values.at("G1"), 1e-4);
        EXPECT_DOUBLE_EQ(mf.values.at("RM1"), 1000);
        EXPECT_NEAR(mf.values.at("G2"), 1 / 2.2e6, 1e-12);
        EXPECT_DOUBLE_EQ(mf.values.at("sC1"), 1e-11);
        EXPECT_DOUBLE_EQ(mf.values.at("gm1"), 0.005);
        std::vector<std::string> value_order;
        for (auto& v : run.value_list) value_order.push_back(v.name);
        EXPECT_EQ(value_order, (std::vector<std::string>{"G1", "RM1", "G2", "sC1", "gm1", "G3"}));
        // Insertion order: the line-time no-value names, then the writer's
        // by columns: GO2 at (2, 2); gm2 at (2, 4), where the nullator
        // (4, k+1) and norator (2, k+1) of its realisation move it; GPI2 at (4, 4).
        EXPECT_EQ(mf.no_value, (std::vector<std::string>{"G5", "sC2", "GO2", "gm2", "GPI2"}));
    }
    // An empty title line gives two empty lines before the size line; a
    // title beginning with "*" stays the file's first line.
    EXPECT_EQ(matrix_of("\nR1 1 0 1\n.END\n"),
              "\n\nMATRIX SIZE = 1 x 1\n\n0\n\n+G1\n\nV1 \n1\nG1 1\n");
    EXPECT_EQ(matrix_of("* comment title\nR1 1 0 1\n.END\n").substr(0, 17), "* comment title\n\n");
}

TEST(Vuv1MatrixFile, EntriesAreNotSimplified) {
    // R1 and -R1 in parallel: +G1-G1 on the diagonal, written as it is.
    auto mf = parse_matrix_file(matrix_of("T\nR1 1 0\n-R1 1 0\nR2 1 0\n.END\n"));
    EXPECT_EQ(mf.cols[0][0], "+G1-G1+G2");
    EXPECT_EQ(mf.no_value, (std::vector<std::string>{"G1", "G2"}));
}

TEST(Vuv1MatrixFile, NoteLineNamesMaxNodePlusOne) {
    // Nodes 1, 2, 5: 3 and 4 are skipped, 3 variables remain (V1, V2, V5).
    auto mf = parse_matrix_file(matrix_of("T\nR1 1 0 1\nR2 2 5 1\nR3 5 0 1\n.END\n"));
    EXPECT_EQ(mf.note,
              "*Ignore nodes 6 and higher if present. They are used for internal numbering.");
    EXPECT_EQ(mf.names, (std::vector<std::string>{"V1 ", "V2 ", "V5 "}));
    // Index 10 upward needs no padding: "V10".
    auto wide = parse_matrix_file(matrix_of(
        "T\nR1 1 2\nR2 2 3\nR3 3 4\nR4 4 5\nR5 5 6\nR6 6 7\nR7 7 8\nR8 8 9\nR9 9 10\nR10 10 0\n"
        ".END\n"));
    EXPECT_EQ(wide.note, "");
    EXPECT_EQ(wide.names.back(), "V10");
    EXPECT_EQ(wide.names[6], "V7 ");
}
