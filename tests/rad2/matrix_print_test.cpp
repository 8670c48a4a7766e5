// The matrix equation at the head of the determinant file, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rad2/load.h"
#include "rad2/rad2.h"
#include "support/scripted_console.h"

namespace {

std::string sp(size_t count) { return std::string(count, ' '); }

struct Picture {
    tarvel::rad2::Rad2 r;
    tarvel_test::MemoryFile det;
    Picture(const std::vector<std::vector<std::string>>& y, const std::vector<std::string>& source,
            const std::vector<std::string>& names) {
        tarvel::rad2::alloc_matrix(r, y.size());
        r.Y = y;
        r.I = source;
        r.V = names;
        r.det = tarvel::borrow_stream(det.get());
        r.title = "TITLE\n";
    }
    // Runs print_matrix once and returns everything written to the file so far, so a second call
    // would return both pictures.
    std::string print() {
        tarvel::rad2::print_matrix(r);
        return det.text();
    }
};

TEST(PrintMatrix, TwoByTwoRcLowpass) {
    // Y is given row by row, the same Y[row][col] layout load builds. Worked width: a cell is 66 /
    // 2 = 33, so "-G1" gets 30 blanks and "sC1+G1" gets 27. The printed cells drop the leading
    // '+', and "+0" shows as "0". With no comment set, the ignore line names node n + 1 = 3.
    Picture p({{"-G1", "+sC1+G1"}, {"+1", "+0"}}, {"+0", "+1"}, {"+V1", "+V2"});
    p.r.title = "RC LOWPASS\n";
    // Cells are 66 / 2 = 33 wide; "=" on the first row.
    EXPECT_EQ(
        p.print(),
        "RC LOWPASS\n\n"
        "[0  ]=[-G1" +
            sp(30) + "sC1+G1" + sp(27) +
            "][V1 ]\n"
            "[1  ] [1" +
            sp(32) + "0" + sp(32) +
            "][V2 ]\n"
            "\n"
            "*Ignore nodes 3 and higher if present. They are used for internal numbering.\n\n");
    EXPECT_TRUE(p.r.Y_flag.empty());  // released after the picture
}

TEST(PrintMatrix, ThreeByThreeWithReferencesCommentAndThreshold) {
    Picture p({{"+G1+G2", "-G2", "+0"},
               {"-G2", "+G2+G3+G4+G5+G6+G7+G10", "+sCMU*GPI*GM*GO-sC1*G2*G3"},
               {"-0", "-GM", "+G4"}},
              {"+IS1", "+0", "+IS12"}, {"+V1", "+V2", "+V123"});
    p.r.comment = "*Ignore nodes 5 and higher if present. They are used for internal numbering.\n";
    p.r.threshold = 0.05;
    // Cells are 22 wide: a 21-character entry still fits with one blank after
    // it, the 24-character one in row 2, column 3 becomes a reference.
    EXPECT_EQ(p.print(),
              "TITLE\n\n"
              "[IS1] [G1+G2" +
                  sp(17) + "-G2" + sp(19) + "0" + sp(21) +
                  "][V1 ]\n"
                  "[0  ]=[-G2" +
                  sp(19) + "G2+G3+G4+G5+G6+G7+G10 " + "Y 2,3 " + sp(16) +
                  "][V2 ]\n"
                  "[I3 ] [0" +
                  sp(21) + "-GM" + sp(19) + "G4" + sp(20) +
                  "][V3 ]\n"
                  "\n"
                  "I( 3,1 ) = +IS12\n"
                  "Y( 2,3 ) = +sCMU*GPI*GM*GO-sC1*G2*G3\n"
                  "V( 3,1 ) = +V123\n"
                  "*Ignore nodes 5 and higher if present. They are used for internal numbering.\n\n"
                  "RESULTS APPROXIMATED USING A THRESHOLD MAGNITUDE OF: 0.05\n\n");
}

// With 4 unknowns the "=" sits on the second row, as it does for 3 and not for 2. Each cell is 66
// / 4 = 16 wide, so the four cells fill 64 characters.
TEST(PrintMatrix, FourByFourPutsTheEqualsOnTheSecondRow) {
    std::vector<std::vector<std::string>> y(4, std::vector<std::string>(4, "+0"));
    Picture p(y, {"+0", "+0", "+0", "+0"}, {"+V1", "+V2", "+V3", "+V4"});
    std::string text = p.print();
    const std::string zero_cell = "0" + sp(15);  // 66 / 4 = 16
    const std::string cells = zero_cell + zero_cell + zero_cell + zero_cell;
    EXPECT_EQ(
        text,
        "TITLE\n\n"
        "[0  ] [" +
            cells +
            "][V1 ]\n"
            "[0  ]=[" +
            cells +
            "][V2 ]\n"
            "[0  ] [" +
            cells +
            "][V3 ]\n"
            "[0  ] [" +
            cells +
            "][V4 ]\n"
            "\n*Ignore nodes 5 and higher if present. They are used for internal numbering.\n\n");
}

// At this size the picture gives way to a list of the non-zero entries: I, then Y in row order,
// then V. Indices are right-aligned in two columns, and every V name is listed.
TEST(PrintMatrix, TenByTenListsTheNonZeroEntries) {
    std::vector<std::vector<std::string>> y(10, std::vector<std::string>(10, "+0"));
    std::vector<std::string> names;
    for (int i = 0; i < 10; ++i) {
        y[i][i] = "+G" + std::to_string(i + 1);
        names.push_back("+V" + std::to_string(i + 1));
    }
    // The one off-diagonal entry checks the row order: Y(10,1) comes before Y(10,10).
    y[9][0] = "-GM";
    Picture p(y, {"+1", "+0", "+0", "+0", "+0", "+0", "+0", "+0", "+0", "-IS1"}, names);
    EXPECT_EQ(
        p.print(),
        "TITLE\n\n"
        "Matrices are too large to be printed in conventional form.\nThe non-zero entries are:\n"
        "\n"
        "I( 1,1 ) = +1\n"
        "I(10,1 ) = -IS1\n"
        "Y( 1,1 ) = +G1\n"
        "Y( 2,2 ) = +G2\n"
        "Y( 3,3 ) = +G3\n"
        "Y( 4,4 ) = +G4\n"
        "Y( 5,5 ) = +G5\n"
        "Y( 6,6 ) = +G6\n"
        "Y( 7,7 ) = +G7\n"
        "Y( 8,8 ) = +G8\n"
        "Y( 9,9 ) = +G9\n"
        "Y(10,1 ) = -GM\n"
        "Y(10,10) = +G10\n"
        "V( 1,1 ) = +V1\n"
        "V( 2,1 ) = +V2\n"
        "V( 3,1 ) = +V3\n"
        "V( 4,1 ) = +V4\n"
        "V( 5,1 ) = +V5\n"
        "V( 6,1 ) = +V6\n"
        "V( 7,1 ) = +V7\n"
        "V( 8,1 ) = +V8\n"
        "V( 9,1 ) = +V9\n"
        "V(10,1 ) = +V10\n"
        "*Ignore nodes 11 and higher if present. They are used for internal numbering.\n\n");
}

}  // namespace
