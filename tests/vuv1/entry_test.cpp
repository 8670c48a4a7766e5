// The stage entry: the file dialogue, the files it writes, and what a
// failed or interrupted run leaves behind.
#include <gtest/gtest.h>

#include <cstdio>

#include "common/console.h"
#include "common/stages.h"
#include "support/run_tarvel.h"
#include "vuv1/mtx_solve.h"

using namespace vuv1_test;
using tarvel_test::read_file;
using tarvel_test::run_tarvel;
using tarvel_test::run_tarvel_interrupt;
using tarvel_test::source_path;
using tarvel_test::TempDir;

namespace {

// Runs the entry in this process with `answer` on the console. Only runs
// that succeed may come here: a failing stage ends the process.
void run_entry(const std::string& answer, const std::string& handoff) {
    std::string input = answer + "\n";
    FILE* in = fmemopen(input.data(), input.size(), "r");
    ASSERT_NE(in, nullptr);
    tarvel::set_console_input(in);
    std::vector<std::string> args{"vuv1", handoff};
    std::vector<char*> argv{args[0].data(), args[1].data(), nullptr};
    EXPECT_EQ(tarvel::vuv1_main(2, argv.data()), 0);
    tarvel::set_console_input(nullptr);
    std::fclose(in);
}

}  // namespace

TEST(Vuv1Entry, WritesMatrixFileAndHandoff) {
    TempDir dir;
    const std::string rc = read_file(source_path("tests/vuv1/fixtures/rc_lowpass.cir"));
    dir.write("amp.cir", rc);
    const std::string handoff = dir.path + "/tv000001.tmp";
    // "amp" becomes amp.cir; the matrix file is amp.mtx.
    run_entry(dir.path + "/amp", handoff);
    EXPECT_EQ(dir.read("amp.mtx"), matrix_of(rc));
    EXPECT_EQ(read_file(handoff), dir.path + "/amp.mtx\n0");

    // amp.net gives amp.mtx too; spaces in the answer are removed; an XNOA
    // sets the indicator.
    TempDir d2;
    const std::string amp = read_file(source_path("tests/vuv1/fixtures/noninverting.cir"));
    d2.write("amp.net", amp);
    run_entry(d2.path + "/a mp.n et", d2.path + "/h.tmp");
    EXPECT_EQ(read_file(d2.path + "/h.tmp"), d2.path + "/amp.mtx\n1");
    const auto mf = parse_matrix_file(d2.read("amp.mtx"));
    EXPECT_EQ(mf.title, "NON-INVERTING AMPLIFIER");
    // Gain 1 + 4 = 5 with A = 1e5: 5 A / (A + 5).
    auto x = solve(mf, {{"k1", 1e-5}});
    EXPECT_NEAR(std::abs(x["V3"] - 5.0 * 1e5 / (1e5 + 5.0)), 0, 1e-9);
}

TEST(Vuv1EndToEnd, NetlistThatCannotBeOpened) {
    TempDir dir;
    auto r = run_tarvel(dir, {}, "missing\n", 10);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("INPUT FILE NAME [.cir] : "), std::string::npos);
    EXPECT_NE(r.output.find("\n\nCan not open file: missing.cir (VUV1 : setup) \n"),
              std::string::npos)
        << r.output;
    EXPECT_TRUE(r.files.empty()) << r.files.begin()->first;  // the hand-off file is gone
}

TEST(Vuv1EndToEnd, FatalNetlistErrorsLeaveOnlyTheNetlist) {
    const std::pair<const char*, const char*> cases[] = {
        {"T\nV1 1 0 AC 1\nR1 1\nR2 2 0\n.END\n",
         "\n\nOne or more terminals are missing for: R1 (VUV1 : getnodes)\n"},
        {"T\nI1/Q 1 0 AC\n.END\n", "\n\nUnknown Element: I1/Q (vuv1 : getnodes)\n"},
        {"T\nV1 1 0 AC 1\nR1 1 2 1\nH1 2 0 VSC9\n.END\n",
         "\n\nCould not find VSC9 in input file. (VUV1 : getvsc)\n"},
        {"T\nV1 1 0 AC 1\nV2 1 0 AC 1\nR1 1 0 1\n.END\n",
         "\nSolution is indeterminant. (vuv1 : senddata)\n"
         "\nPlease check input file for violations of Kirchhoff's Laws.\n"},
        {"T\nR1 1 -2\n.END\n", "\n\nNegative node number for: R1 (VUV1 : getnodes)\n"},
        {"T\nV1 1 0 AC 1\nQ1 2 1 0\nG1 0 2 1 0 1m\nR1 2 0 1k\n.END\n",
         "\n\nQ1 and G1 both give the symbol GM1: rename one of them. (VUV1 : getnodes)\n"},
    };
    for (auto [netlist, message] : cases) {
        SCOPED_TRACE(netlist);
        TempDir dir;
        dir.write("c.cir", netlist);
        auto r = run_tarvel(dir, {}, "c\n", 10);
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find(message), std::string::npos) << r.output;
        ASSERT_EQ(r.files.size(), 1u) << r.output;
        EXPECT_EQ(r.files.begin()->first, "c.cir");
    }
}

TEST(Vuv1EndToEnd, WarningsPrintAndTheRunGoesOn) {
    TempDir dir;
    dir.write("w.cir", "T\nV1 1 0 AC 1\nR1 1 20 1\nR2 20 0 1\nK1 1 2 0.5\n.END\n");
    auto r = run_tarvel(dir, {}, "w\n", 10);
    EXPECT_NE(r.output.find("INPUT FILE NAME [.cir] : \nWarning! Ignoring:\n\nK1 1 2 0.5\n"
                            "\nWarning: 18 nodes skipped in input file.\n"
                            "         Performance could be increased by\n"
                            "         sequentially numbering the nodes.\n"),
              std::string::npos)
        << r.output;
    // VUV1 finished: the next stage was reached.
    EXPECT_NE(r.output.find("RAD2"), std::string::npos) << r.output;
}

TEST(Vuv1EndToEnd, HelpAtThePromptAndInterrupt) {
    TempDir dir;
    dir.write("rc.cir", read_file(source_path("tests/vuv1/fixtures/rc_lowpass.cir")));
    // "?" anywhere in the answer shows the help and asks again.
    auto r = run_tarvel(dir, {}, "r?c\nrc\n", 10);
    size_t first = r.output.find("INPUT FILE NAME [.cir] : ");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(r.output.find("INPUT FILE NAME [.cir] : ", first + 1), std::string::npos);
    EXPECT_NE(r.output.find("RAD2"), std::string::npos) << r.output;

    // Ctrl-C at the prompt ends the run with status 1 and leaves nothing.
    TempDir d2;
    d2.write("rc.cir", read_file(source_path("tests/vuv1/fixtures/rc_lowpass.cir")));
    auto i = run_tarvel_interrupt(d2, {}, "", "INPUT FILE NAME", 10);
    EXPECT_EQ(i.status, 1);
    EXPECT_EQ(i.files.size(), 1u);
}

TEST(Vuv1EndToEnd, NetlistNamedLikeItsMatrixFileIsKept) {
    TempDir dir;
    const std::string netlist = "T\nR1 1 0 1\n.END\n";
    dir.write("x.mtx", netlist);
    auto r = run_tarvel(dir, {}, "x.mtx\n", 10);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("\n\nCan not open file: x.mtx (VUV1 : setup)\n"), std::string::npos)
        << r.output;
    ASSERT_EQ(r.files.size(), 1u);
    EXPECT_EQ(r.files["x.mtx"], netlist);
}

// A file the netlist includes is an input as well: a matrix file of its
// name would replace it, and the next stage remove it.
TEST(Vuv1EndToEnd, IncludedFileNamedLikeTheMatrixFileIsKept) {
    TempDir dir;
    const std::string netlist = "T\nV1 1 0 AC 1\n.INCLUDE x.mtx\n.END\n";
    const std::string included = "R1 1 0 1\n";
    dir.write("x.cir", netlist);
    dir.write("x.mtx", included);
    auto r = run_tarvel(dir, {}, "x\n\nn\nn\nn\nn\n", 10);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("\n\nThe matrix file x.mtx would replace a file the netlist "
                            "includes: rename that file. (VUV1 : setup)\n"),
              std::string::npos)
        << r.output;
    ASSERT_EQ(r.files.size(), 2u);
    EXPECT_EQ(r.files["x.cir"], netlist);
    EXPECT_EQ(r.files["x.mtx"], included);
}
