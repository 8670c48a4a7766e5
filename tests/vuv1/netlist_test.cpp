// Netlist syntax, the first pass, values, warnings and fatal messages.
#include <gtest/gtest.h>

#include "common/values.h"
#include "vuv1/matrix_file.h"
#include "vuv1/mtx_solve.h"

using namespace vuv1_test;
using namespace tarvel::vuv1;

namespace {

Vuv1 first_pass(const std::string& netlist) {
    Vuv1 run;
    load_netlist(run, netlist);
    getnodes(run);
    return run;
}

}  // namespace

TEST(Vuv1Netlist, ReadToken) {
    Vuv1 run;
    std::string token;
    load_netlist(run, "r1 -r2 +c3 .End .end x");
    EXPECT_FALSE(read_token(run, token));
    EXPECT_EQ(token, "+R1");
    EXPECT_FALSE(read_token(run, token));
    EXPECT_EQ(token, "-R2");
    EXPECT_FALSE(read_token(run, token));
    EXPECT_EQ(token, "+C3");
    EXPECT_FALSE(read_token(run, token));  // mixed case is no end line
    EXPECT_EQ(token, "+.END");
    EXPECT_TRUE(read_token(run, token));
    // The end of the text ends the netlist too.
    load_netlist(run, "  \n ");
    EXPECT_TRUE(read_token(run, token));
}

TEST(Vuv1Netlist, HasAc) {
    const std::pair<const char*, bool> cases[] = {
        {" ac 1\n", true}, {" AC\n", true},    {"ac", true},      {" dc 5 ac\n", true},
        {"\tAc\t1", true}, {" dc 5\n", false}, {" acx\n", false}, {" mac\n", false},
        {" a c\n", false}, {"", false},        {" ac\r\n", true}, {"xac 1", false},
    };
    for (auto [rest, want] : cases) EXPECT_EQ(has_ac(rest), want) << '"' << rest << '"';
}

TEST(Vuv1Netlist, Classify) {
    const std::pair<const char*, Kind> cases[] = {
        {"*X", Kind::comment},
        {".SUBCKT", Kind::subckt},
        {".SUBCKTX", Kind::ignored},
        {"R1", Kind::resistor},
        {"D1", Kind::diode},
        {"C@1", Kind::capacitor},
        {"L1", Kind::inductor},
        {"I1/R2", Kind::current_source},
        {"V1", Kind::voltage_source},
        {"VSC1", Kind::vsc},
        {"VS1", Kind::voltage_source},
        {"XNN1", Kind::nullor},
        {"XOA1", Kind::opamp},
        {"XNOA1", Kind::opamp},
        {"XFMR1", Kind::transformer},
        {"XOTA1", Kind::ota},
        {"X1", Kind::ignored},
        {"Q1", Kind::bipolar},
        {"M1", Kind::mos},
        {"J1", Kind::fet},
        {"B1", Kind::fet},
        {"E1", Kind::vcvs},
        {"H1", Kind::ccvs},
        {"F1", Kind::cccs},
        {"G1", Kind::vccs},
        {"K1", Kind::ignored},
        {".AC", Kind::ignored},
        {"", Kind::ignored},
    };
    for (auto [name, kind] : cases) EXPECT_EQ(classify(name), kind) << name;
}

// Element values go through the value answers' reader.
TEST(Vuv1Netlist, ElementValues) {
    const std::pair<const char*, double> cases[] = {
        {" 10k\n", 1e4},      {" 2.2MEG\n", 2.2e6}, {" 1m\n", 1e-3}, {" 1meg\n", 1e6},
        {" 1mil\n", 2.54e-5}, {" 1 m\n", 1},        {" 1p", 1e-12},  {" 3F\n", 3e-15},
        {" 4u\n", 4e-6},      {" 5n", 5e-9},        {" 2G\n", 2e9},  {" 1T", 1e12},
        {" 1me\n", 1e-3},     {" 47\n", 47},        {"\n", 0},       {" abc 5\n", 0},
        {" 1e-3k\n", 1},      {" 10kohm\n", 1e4},   {" 5x\n", 5},    {" -2k\n", -2e3},
    };
    for (auto [rest, want] : cases)
        EXPECT_DOUBLE_EQ(tarvel::read_number(rest), want) << '"' << rest << '"';
}

TEST(Vuv1Netlist, FirstPassSizes) {
    struct Case {
        const char* lines;
        Index max_node, dimension, records;
    } cases[] = {
        // dimension = max_node + 1 + extra indices; records = 1 + per line
        // + skipped numbers below max_node.
        {"R1 1 2\n", 2, 3, 2},  // ground unused counts as skipped
        {"R1 1 2\nR2 2 0\n", 2, 3, 1},
        {"V1 1 0 ac 1\n", 1, 3, 2},
        {"V2 3 0 dc 5\n", 3, 4, 4},  // 1 and 2 skipped
        {"MN1 3 2 0 0\nR1 1 0\n", 3, 6, 3},
        {"MN1 3 2 0 4\nR1 1 0\n", 4, 9, 5},
        {"I1 0 1 dc 1\n", 0, 1, 1},  // no ac: the nodes do not count
        {"I1 0 1 ac 1\n", 1, 2, 1},
        {"L1 1 0\n", 1, 4, 2},
        {"XOA1 1 2 3\n", 3, 7, 4},
        {"XFMR1 1 0 2 0\n", 2, 10, 7},
        {"QB1 3 2 1\n", 3, 8, 4},
        {"C@1 1 0\nC2 1 0\n", 1, 2, 2},
        {"VSC1 1 0\nF1 2 0 VSC1\nH1 2 0 VSC1\n", 2, 10, 9},
        {"R1 1 0\n.SUBCKT AMP 1 2\nR9 7 8\n.ENDS\nR2 2 0\n", 2, 3, 1},
        {"R1 1 0\n* R9 9 0\n.ac dec 10 1 1meg\nX1 1 2 sub\nR2 2 0\n", 2, 3, 1},
        {"R1 1 0\n.END\nR9 9 0\n", 1, 2, 1},
        {"R1 1 0\n.SUBCKT AMP\nR9 9 0\n", 1, 2, 1},  // no .ends: the rest is skipped
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines);
        Vuv1 run = first_pass(std::string("T\n") + c.lines + ".END\n");
        EXPECT_EQ(run.max_node, c.max_node);
        EXPECT_EQ(run.dimension, c.dimension);
        EXPECT_EQ(run.record_count, c.records);
    }
}

TEST(Vuv1Netlist, Warnings) {
    // Dot commands are ignored silently; other unknown lines print the head
    // once, then each line, the rest of the line as read.
    Vuv1 run = first_pass("T\nR1 1 0\n.ac dec 10 1 1meg\nX1 1 2 sub\nk1 l1 l2 0.9\n+ 1 2\n.END\n");
    EXPECT_EQ(run.log, "\nWarning! Ignoring:\n\nX1 1 2 sub\nK1 l1 l2 0.9\n+ 1 2\n");

    // Nodes 0, 1 and 20: 2 to 19 are skipped.
    run = first_pass("T\nR1 1 0\nR2 1 20\n.END\n");
    EXPECT_EQ(run.log,
              "\nWarning: 18 nodes skipped in input file.\n"
              "         Performance could be increased by\n"
              "         sequentially numbering the nodes.\n");
    EXPECT_EQ(run.record_count, 19);
    // Ten skipped numbers are not yet worth a warning.
    EXPECT_EQ(first_pass("T\nR1 1 0\nR2 1 12\n.END\n").log, "");

    // The second pass prints nothing more.
    Vuv1 full;
    matrix_of("T\nR1 1 0\nX1 1 2 sub\n.END\n", &full);
    EXPECT_EQ(full.log, "\nWarning! Ignoring:\n\nX1 1 2 sub\n");
}

TEST(Vuv1Netlist, NodeFieldWithMoreAfterItsDigits) {
    // "2.5" has always read as node 2 (a "%d" conversion), ".5" going to the
    // rest of the line: the matrix stays what it was, and the user is told,
    // once per element. (Fields such as "2a" are names by now.)
    const std::pair<const char*, const char*> cases[] = {
        {"R1 1 2.5 1k\nR2 2 0 1k\n",
         "\nWarning: R1: the node field 2.5 is read as node 2; nodes are whole numbers or names "
         "of letters, digits and _.\n"},
        {"R1 1 2 1k\nR2 2 0-x 1k\n",
         "\nWarning: R2: the node field 0-x is read as node 0; nodes are whole numbers or names "
         "of letters, digits and _.\n"},
    };
    for (const auto& [lines, warning] : cases) {
        Vuv1 before;
        const std::string text = std::string("T\nV1 1 0 AC 1\n") + lines + ".END\n";
        Vuv1 run;
        const std::string matrix = matrix_of(text, &run);
        EXPECT_EQ(run.log, warning) << lines;
        EXPECT_NE(matrix.find("MATRIX SIZE = 2 x 2"), std::string::npos) << matrix;
    }
}

TEST(Vuv1Netlist, FatalMessages) {
    const std::pair<const char*, const char*> cases[] = {
        {"R1 1\nR2 2 0\n", "\n\nOne or more terminals are missing for: R1 (VUV1 : getnodes)\n"},
        {"r1 1 x\n", "\n\nOne or more terminals are missing for: R1 (VUV1 : getnodes)\n"},
        {"XOA1 1 2\n", "\n\nOne or more terminals are missing for: XOA1 (VUV1 : getnodes)\n"},
        {"MN1 1 2 3\n", "\n\nOne or more terminals are missing for: MN1 (VUV1 : getnodes)\n"},
        // The name read for F1 is the end line (the netlist ends there).
        {"F1 2 0\n", "\n\nCould not find .END in input file. (VUV1 : getvsc)\n"},
        {"R1 1k 0\n", "\n\nOne or more terminals are missing for: R1 (VUV1 : getnodes)\n"},
        {"R1\n", "\n\nOne or more terminals are missing for: R1 (VUV1 : getnodes)\n"},
        {"-R1 -1 0\n", "\n\nNegative node number for: R1 (VUV1 : getnodes)\n"},
        // Room is kept above the highest node number for internal indices.
        {"R1 1 1000000000000000000\n", "\n\nNode number too large for: R1 (VUV1 : getnodes)\n"},
        {"I1/X5 1 0 ac\n", "\n\nUnknown Element: I1/X5 (vuv1 : getnodes)\n"},
        {"I1*SX 1 0\n", "\n\nUnknown Element: I1*SX (vuv1 : getnodes)\n"},
        {"I1/ 1 0\n", "\n\nUnknown Element: I1/ (vuv1 : getnodes)\n"},
        // A sign inside a name would split its symbol into two terms.
        {"R1-2 1 0\n", "\n\nSign in element name: R1-2 (VUV1 : getnodes)\n"},
        {"-QL+1 1 2 0\n", "\n\nSign in element name: QL+1 (VUV1 : getnodes)\n"},
        {"I1/R2-3 1 0\n", "\n\nSign in element name: I1/R2-3 (VUV1 : getnodes)\n"},
        // A "*" would split it into two factors.
        {"R1*2 1 0\n", "\n\nProduct sign in element name: R1*2 (VUV1 : getnodes)\n"},
        {"I1/R2*3 1 0 ac\n", "\n\nProduct sign in element name: I1/R2*3 (VUV1 : getnodes)\n"},
        {"GM*1 1 0 2 0\n", "\n\nProduct sign in element name: GM*1 (VUV1 : getnodes)\n"},
        {"V1 1 0 ac\nR1 1 2 1\nF1 2 0 vscx\n",
         "\n\nCould not find VSCX in input file. (VUV1 : getvsc)\n"},
        // F and H sense a zero-volt source; the message says so when the
        // name is that of a source with an ac part.
        {"V1 1 0 ac 1\nR1 1 2 1\nF1 2 0 v1 2\n",
         "\n\nCould not find V1 in input file. (VUV1 : getvsc)\nV1 has an AC part; F and H sense "
         "the current of a source without one: put a zero-volt source (Vsense a b 0) in series "
         "with V1 and name it.\n"},
        {"V1 1 0 ac 1\nV2 1 0 ac 1\nR1 1 0 1\n",
         "\nSolution is indeterminant. (vuv1 : senddata)\n"
         "\nPlease check input file for violations of Kirchhoff's Laws.\n"},
        // An op amp output driving the node a voltage source holds.
        {"V1 1 0 ac 1\nXOA1 0 2 1\nR1 1 2 1\n",
         "\nSolution is indeterminant. (vuv1 : senddata)\n"
         "\nPlease check input file for violations of Kirchhoff's Laws.\n"},
    };
    for (auto [lines, message] : cases)
        EXPECT_EQ(fatal_of(std::string("T\n") + lines + ".END\n"), message) << lines;
    // The largest node number accepted; storage follows the netlist, not it.
    EXPECT_EQ(fatal_of("T\nR1 1 999999999999999999\n.END\n"), "");
    // Names whose signs never reach a symbol are accepted.
    EXPECT_EQ(fatal_of("T\nV1-A 1 0 ac\nR1 1 2\nD-1 2 3\nC@-1 3 4\nR2 4 0\nI1-B 0 2 ac\n.END\n"),
              "");
}

TEST(Vuv1Netlist, MendedLimits) {
    // Node numbers above 999, long names, more than 128 VSC elements and
    // values: all are kept.
    std::string lines = "T\nV1 1 0 ac 1\nR1 1 1500 1\nR2 1500 0 1\n";
    const std::string long_name = "R" + std::string(60, 'A');
    lines += long_name + " 1500 0 3\n";
    for (int i = 0; i < 130; ++i) {
        lines += "VSC" + std::to_string(i) + " 1 0\n";
        lines += "C" + std::to_string(i) + " 1500 0 " + std::to_string(i + 1) + "p\n";
    }
    lines += "H1 2 0 VSC129 2\nR3 2 0 1\n.END\n";
    Vuv1 run;
    const std::string text = matrix_of(lines, &run);
    EXPECT_EQ(run.max_node, 1500);
    // R1, R2, the long one, 130 capacitors, RM1 and R3 carry values.
    EXPECT_EQ(run.value_list.size(), 135u);
    EXPECT_EQ(run.value_list[133].name, "RM1");
    EXPECT_NE(text.find("G" + std::string(60, 'A') + " 0.3333333333333333\n"), std::string::npos);
    EXPECT_NE(text.find("C129 1.3e-10\n"), std::string::npos);
}

TEST(Vuv1Netlist, CrLfAndSubcircuits) {
    // CR LF line ends read like LF ones: the title keeps no CR and "ac"
    // before CR still counts.
    EXPECT_EQ(matrix_of("RC\r\nV1 1 0 AC\r\nR1 1 2 1K\r\nC1 2 0 1N\r\n.END\r\n"),
              matrix_of("RC\nV1 1 0 AC\nR1 1 2 1K\nC1 2 0 1N\n.END\n"));
    // A subcircuit definition is skipped up to its .ends line, in both
    // passes; its lines leave no trace.
    EXPECT_EQ(matrix_of("T\nR1 1 0 1\n.subckt amp 1 2\nR5 5 6 1\n.ENDS\n.END\n"),
              matrix_of("T\nR1 1 0 1\n.END\n"));
}
