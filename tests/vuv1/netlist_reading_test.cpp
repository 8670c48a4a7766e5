// How the netlist's element lines are read: node fields as "%d" conversions,
// the ac keyword, which check on a name speaks first, and netlists whose node
// numbers lie far apart or whose shorts and followers form long chains.
#include <gtest/gtest.h>

#include "vuv1/mtx_solve.h"

using namespace vuv1_test;
using namespace tarvel::vuv1;

// A node field is a "%d" conversion: it skips any white space, line ends
// included, takes an optional sign and the digits, and leaves whatever
// follows the digits for the rest of the line.
TEST(Vuv1NetlistReading, NodeFieldsAreIntegerConversions) {
    // The digits end the field; the rest of the line begins right after them.
    {
        Vuv1 run;
        matrix_of("T\nV1 1 0ac\nR1 1 2;x\nR2 2 0,2k\n.END\n", &run);
        // V1 has its ac (rest "ac"), R1's rest ";x" has no value, R2's rest
        // ",2k" has no number at its start either.
        EXPECT_EQ(run.last_index, 3);  // the ac source took index 3
        ASSERT_EQ(run.nv_list.size(), 2u);
        EXPECT_EQ(run.nv_list[0], "G1");
        EXPECT_EQ(run.nv_list[1], "G2");
    }
    // A field cut short by the line end is taken from the next line, and
    // the rest of that line is the element's rest.
    {
        Vuv1 run;
        std::string joined = matrix_of("T\nV1 1 0 ac\nR1 1\n2 1k\nR2 2 0 1k\n.END\n", &run);
        EXPECT_EQ(joined, matrix_of("T\nV1 1 0 ac\nR1 1 2 1k\nR2 2 0 1k\n.END\n"));
        EXPECT_EQ(run.log, "");  // the "2 1k" line is no ignored line
    }
    // Trailing text after the last node: a decimal point starts the value.
    {
        Vuv1 run;
        matrix_of("T\nR1 1 0.5\n.END\n", &run);
        ASSERT_EQ(run.value_list.size(), 1u);
        EXPECT_EQ(run.value_list[0].name, "G1");
        EXPECT_DOUBLE_EQ(run.value_list[0].value, 2.0);
    }
    // The controlling name of F and H is a word read like any other: on
    // the next line when the line ends after the nodes.
    EXPECT_EQ(matrix_of("T\nV1 1 0 AC 1\nR1 1 3 1\nVSC1 3 0\nF1 2 0\nVSC1 5\nR2 2 0 1\n.END\n"),
              matrix_of("T\nV1 1 0 AC 1\nR1 1 3 1\nVSC1 3 0\nF1 2 0 VSC1 5\nR2 2 0 1\n.END\n"));
    // ... so an end line right after the nodes is taken as that name.
    EXPECT_EQ(fatal_of("T\nVSC1 1 0\nF1 2 0\n.END\n"),
              "\n\nCould not find .END in input file. (VUV1 : getvsc)\n");
    // Nothing at all after the nodes: no name to read.
    EXPECT_EQ(fatal_of("T\nVSC1 1 0\nH1 2 0"),
              "\n\nOne or more terminals are missing for: H1 (VUV1 : getnodes)\n");
    // Still refused: a field without digits, and a line whose fields run
    // into the next element's name.
    EXPECT_EQ(fatal_of("T\nR1 1 -x\n.END\n"),
              "\n\nOne or more terminals are missing for: R1 (VUV1 : getnodes)\n");
    EXPECT_EQ(fatal_of("T\nR1 1\nR2 2 0\n.END\n"),
              "\n\nOne or more terminals are missing for: R1 (VUV1 : getnodes)\n");
    EXPECT_EQ(fatal_of("T\nXOA1 1 2"),
              "\n\nOne or more terminals are missing for: XOA1 (VUV1 : getnodes)\n");
}

// The ac keyword: an "a" at the start or after a space or tab.
TEST(Vuv1NetlistReading, AcKeywordSeparators) {
    EXPECT_TRUE(has_ac("\tac"));
    EXPECT_TRUE(has_ac(" ac\t1"));
    EXPECT_FALSE(has_ac("\fac"));
    EXPECT_FALSE(has_ac("\vac 1"));
    EXPECT_FALSE(has_ac(",ac"));
    EXPECT_FALSE(has_ac(" ac,1"));
}

// A current-source name is checked for its /R or *SC form before anything
// else is said about it.
TEST(Vuv1NetlistReading, UnknownCurrentSourceBeforeSignCheck) {
    EXPECT_EQ(fatal_of("T\nI1*X+Y 1 0\n.END\n"), "\n\nUnknown Element: I1*X+Y (vuv1 : getnodes)\n");
}

// Node numbers far apart: only the numbers in use cost storage. A source at
// node 1 drives two equal resistors in series to ground through node N, so
// V(N) is half the source.
TEST(Vuv1NetlistReading, WideNodeNumbersStaySparse) {
    for (const char* n : {"10000", "1000000000000"}) {
        SCOPED_TRACE(n);
        const std::string node(n);
        Vuv1 run;
        const std::string text =
            matrix_of("T\nV1 1 0 AC 1\nR1 1 " + node + " 1\nR2 " + node + " 0 1\n.END\n", &run);
        const MatrixFile mf = parse_matrix_file(text);
        // The ac source takes index N + 1; its column merges into 1 and row
        // 1 goes: rows N and N + 1, columns 1 and N remain.
        EXPECT_EQ(mf.size, 2);
        EXPECT_EQ(mf.note, "*Ignore nodes " + std::to_string(std::stoll(node) + 1) +
                               " and higher if present. They are used for internal numbering.");
        EXPECT_EQ(mf.names, (std::vector<std::string>{"V1 ", "V" + node}));
        auto x = solve(mf, {});
        EXPECT_NEAR(std::abs(x["V" + node] - 0.5), 0, 1e-12);
        // Every number from 2 to N - 1 was skipped: N - 2 of them.
        EXPECT_EQ(run.log, "\nWarning: " + std::to_string(std::stoll(node) - 2) +
                               " nodes skipped in input file.\n"
                               "         Performance could be increased by\n"
                               "         sequentially numbering the nodes.\n");
    }
}

// Long chains of shorts and followers: every node is tied to node 1, which
// the source holds at 1 V, so one unknown is left. Each merge walks the
// shorter of the two lines, so this stays quick.
TEST(Vuv1NetlistReading, LongChainsReduceQuickly) {
    const int n = 6000;
    std::string shorts = "SHORTS\nV1 1 0 AC 1\n", followers = "FOLLOWERS\nV1 1 0 AC 1\n";
    for (int k = n; k > 1; --k)
        shorts +=
            "D" + std::to_string(k) + " " + std::to_string(k) + " " + std::to_string(k - 1) + "\n";
    for (int k = 1; k <= n; ++k)
        shorts += "R" + std::to_string(k) + " " + std::to_string(k) + " 0 1\n";
    for (int k = 1; k < n; ++k)
        followers += "XOA" + std::to_string(k) + " " + std::to_string(k) + " " +
                     std::to_string(k + 1) + " " + std::to_string(k + 1) + "\n";
    followers += "RL " + std::to_string(n) + " 0 1\n";
    for (const std::string& netlist : {shorts, followers}) {
        const MatrixFile mf = parse_matrix_file(matrix_of(netlist + ".END\n"));
        EXPECT_EQ(mf.size, 1);
        EXPECT_NEAR(std::abs(solve(mf, {})["V1"] - 1.0), 0, 1e-12);
    }
}
