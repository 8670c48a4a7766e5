// The RAD2 stage from its entry: the questions of the three modes in their
// order, the files a run leaves, and Data File Mode reusing stored work.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "common/stages.h"
#include "rad2/load.h"
#include "rad2/rad2.h"
#include "support/scripted_console.h"
#include "support/run_tarvel.h"

namespace {

using tarvel_test::RunResult;
using tarvel_test::TempDir;

// -G1 V1 + (G1 + sC1) V2 = 0, V1 = 1; determinant -sC1-G1.
const std::string rc_mtx =
    "RC LOWPASS\n\nMATRIX SIZE = 2 x 2\n\n0\n+1\n\n-G1\n+1\n\n+G1+sC1\n0\n\nV1 \nV2 \n2\nG1 "
    "0.001\nsC1 1e-09\n";
const std::string rc_dat_head =
    "RC LOWPASS\n\nMATRIX SIZE = 2 x 2\n0\n+1\n\n-G1\n+1\n\n+G1+sC1\n0\n\nV1\nV2\n2\nG1 0.001\nsC1 "
    "1e-09\n";
const std::string rc_denominator = "-1 7\n-sC1-G1\n";
const std::string rc_det =
    "RC LOWPASS\n\n"
    "[0  ]=[-G1                              sC1+G1                           ][V1 ]\n"
    "[1  ] [1                                0                                ][V2 ]\n"
    "\n*Ignore nodes 3 and higher if present. They are used for internal numbering.\n\n";

// Two unknowns, an op amp XNOA1 with finite GBP: k1 in the matrix.
const std::string amp_mtx =
    "AMP\n\nMATRIX SIZE = 2 x 2\n\n+1\n0\n\n+G1\n-G1\n\n+k1\n+G2\n\nV1 \nV2 \n2\nG1 0.001\nk1 NV\n";

const std::string banner_end = "\u255d\n";

// What the stage printed after the driver's banner.
std::string dialogue_of(const RunResult& r) {
    size_t at = r.output.find(banner_end);
    return at == std::string::npos ? r.output : r.output.substr(at + banner_end.size());
}

// The dialogue's beginning, as long as the expected text.
std::string start_of(const RunResult& r, const std::string& expected) {
    return dialogue_of(r).substr(0, expected.size());
}

std::vector<std::string> names_of(const RunResult& r) {
    std::vector<std::string> out;
    for (const auto& f : r.files) out.push_back(f.first);
    return out;
}

// ---- end to end --------------------------------------------------------

TEST(Rad2Dialogue, NormalRunAfterTheNetlistReader) {
    TempDir dir;
    dir.write("rc.cir", "RC LOWPASS\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\n.END\n");
    RunResult r = tarvel_test::run_tarvel(dir, {}, "rc\n\nn\nn\nn\nn\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(dialogue_of(r),
              "\n\nINPUT FILE NAME [.cir] : "
              "\nOUTPUT FILENAME [rc.det] : "
              "\nDeterminant string sorted according to orders of some variable? (y/n) : "
              "\nNumerical evaluation of the results? (y/n) : "
              "\nCheck and solve for second order filter functions? (y/n) : "
              "\nSolve for a variable or expression? (y/n) : "
              // the run's last line: the files it wrote (the matrix file of
              // a normal run is gone again)
              "\nFiles written: rc.det, rc.dat\n");
    // The temporary matrix file and the hand-off file are removed.
    EXPECT_EQ(names_of(r), (std::vector<std::string>{"rc.cir", "rc.dat", "rc.det"}));
    EXPECT_EQ(r.files["rc.det"], rc_det);
    EXPECT_EQ(r.files["rc.dat"], "0\n" + rc_dat_head);
}

TEST(Rad2Dialogue, NormalRunWithFiniteGbpOpAmpAsksOnlyForErrorAnalysis) {
    TempDir dir;
    dir.write("f.cir", "FOLLOWER\nV1 1 0 AC 1\nR1 1 3 1K\nXNOA1 3 2 2\nR2 2 0 1K\n.END\n");
    RunResult r = tarvel_test::run_tarvel(dir, {}, "f\ny\nn\n\n1meg\n");
    const std::string expected =
        "\n\nINPUT FILE NAME [.cir] : "
        "\nNumerical evaluation of the results? (y/n) : "
        "\nDiscard terms if their magnitude falls below a threshold? (y/n) : "
        "\nERROR ANALYSIS FILE NAME [f.err] : "
        "\n\tWhat is the GBP (in Hz) of XNOA1 ? "
        "\nProcessing: Denominator...Done\n";
    EXPECT_EQ(start_of(r, expected), expected);
    EXPECT_FALSE(r.files.count("f.det"));
    EXPECT_FALSE(r.files.count("f.mtx"));
    const std::string dat = r.files["f.dat"];
    EXPECT_EQ(dat.substr(0, 11), "1\nFOLLOWER\n");
    EXPECT_NE(dat.find("\nk1 1e-06\n-1 "), std::string::npos)
        << dat;  // the GBP answer, then the record
}

TEST(Rad2Dialogue, SystemModeAnsweringNoToEverything) {
    TempDir dir;
    dir.write("rc.mtx", rc_mtx);
    RunResult r = tarvel_test::run_tarvel(dir, {"-s"}, "rc\n\nn\nn\nn\nn\n");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_EQ(dialogue_of(r),
              "\nSystem Mode\n"
              "\n\nINPUT FILE NAME [.mtx] : "
              "\nOUTPUT FILENAME [rc.det] : "
              "\nDeterminant string sorted according to orders of some variable? (y/n) : "
              "\nNumerical evaluation of the results? (y/n) : "
              "\nCheck and solve for second order filter functions? (y/n) : "
              "\nSolve for a variable or expression? (y/n) : "
              // the run's last line: the files it wrote (the matrix file of
              // a normal run is gone again)
              "\nFiles written: rc.det, rc.dat\n");
    // No hand-off file, the matrix file kept, nothing expanded.
    EXPECT_EQ(names_of(r), (std::vector<std::string>{"rc.dat", "rc.det", "rc.mtx"}));
    EXPECT_EQ(r.files["rc.det"], rc_det);
    EXPECT_EQ(r.files["rc.dat"], "0\n" + rc_dat_head);
    EXPECT_EQ(r.files["rc.mtx"], rc_mtx);
}

TEST(Rad2Dialogue, SystemModeOptionsAndFilterRequestFormTheDenominatorOnce) {
    TempDir dir;
    dir.write("rc.m", rc_mtx);
    // Input named with its own extension; an own determinant file name; sort
    // variable; numeric with a threshold asked until it lies inside (0, 1);
    // the filter file prompt refuses a name starting with a dot.
    RunResult r = tarvel_test::run_tarvel(dir, {"-S"},
                                          "rc.m\nout.det\nmaybe\ny\n  g1 x\nY\nyes\n1\nabc\n0.5\n"
                                          "y\n.f\n\nn\n");
    const std::string expected =
        "\nSystem Mode\n"
        "\n\nINPUT FILE NAME [.mtx] : "
        "\nOUTPUT FILENAME [rc.det] : "
        "\nDeterminant string sorted according to orders of some variable? (y/n) : "
        "\nDeterminant string sorted according to orders of some variable? (y/n) : "
        "\nEnter variable to sort by : "
        "\nNumerical evaluation of the results? (y/n) : "
        "\nDiscard terms if their magnitude falls below a threshold? (y/n) : "
        "\nEnter the threshold factor (between 0 and 1) : "
        "\nEnter the threshold factor (between 0 and 1) : "
        "\nEnter the threshold factor (between 0 and 1) : "
        "\nCheck and solve for second order filter functions? (y/n) : "
        "\nFILTER FUNCTION FILE NAME [rc.fun] : "
        "\nFILTER FUNCTION FILE NAME [rc.fun] : "
        "\nSolve for a variable or expression? (y/n) : "
        "\nProcessing: Denominator...Done\n";
    EXPECT_EQ(start_of(r, expected), expected);
    EXPECT_EQ(r.files["out.det"],
              rc_det + "RESULTS APPROXIMATED USING A THRESHOLD MAGNITUDE OF: 0.50\n\n");
    EXPECT_EQ(r.files["rc.dat"], "0\n" + rc_dat_head + rc_denominator);
    EXPECT_FALSE(r.files.count("rc.det"));
}

TEST(Rad2Dialogue, AnEmptySortVariableIsTakenAsTypedAndNotAskedAgain) {
    TempDir dir;
    dir.write("rc.mtx", rc_mtx);
    // The variable answer is an empty line: the next answer already belongs
    // to the numerical question.
    RunResult r = tarvel_test::run_tarvel(dir, {"-s"}, "rc\n\ny\n\nn\nn\ny\nV2\nn\n");
    EXPECT_EQ(r.status, 0) << r.output;
    const std::string expected =
        "\nSystem Mode\n"
        "\n\nINPUT FILE NAME [.mtx] : "
        "\nOUTPUT FILENAME [rc.det] : "
        "\nDeterminant string sorted according to orders of some variable? (y/n) : "
        "\nEnter variable to sort by : "
        "\nNumerical evaluation of the results? (y/n) : "
        "\nCheck and solve for second order filter functions? (y/n) : "
        "\nSolve for a variable or expression? (y/n) : ";
    EXPECT_EQ(start_of(r, expected), expected);
    // V2 = -G1 / (-sC1-G1), cancelled to G1 / (sC1+G1). The empty variable
    // matches at every place of a term, one run that counts 0: every term
    // stands under the power 0.
    const std::string rule = "\n************************************************\n\n";
    EXPECT_EQ(r.files["rc.det"], rc_det +
                                     "Numerator of: V2\n"
                                     "\nTERMS SORTED ACCORDING TO POWERS OF s\n"
                                     "\ns**0 terms:\n\n + G1\n"
                                     "\nTERMS SORTED ACCORDING TO POWERS OF  \n"
                                     "\n**0 terms:\n\n + G1\n" +
                                     rule +
                                     "Denominator of: V2\n"
                                     "\nTERMS SORTED ACCORDING TO POWERS OF s\n"
                                     "\ns**1 terms:\n\n + sC1\n"
                                     "\ns**0 terms:\n\n + G1\n"
                                     "\nTERMS SORTED ACCORDING TO POWERS OF  \n"
                                     "\n**0 terms:\n\n + sC1 + G1\n" +
                                     rule);
}

TEST(Rad2Dialogue, DataFileModeFormsNothingTwiceAndAppendsNewRecords) {
    TempDir dir;
    dir.write("rc.dat", "0\n" + rc_dat_head);
    // First run: no determinant stored; the filter request forms and appends it.
    RunResult first = tarvel_test::run_tarvel(dir, {"-d"}, "rc\n\nn\nn\ny\n\nn\n");
    const std::string expected =
        "\nData File Mode\n"
        "\n\nINPUT FILE NAME [.dat] : "
        "\nOUTPUT FILENAME [rc.det] : "
        "\nDeterminant string sorted according to orders of some variable? (y/n) : "
        "\nNumerical evaluation of the results? (y/n) : "
        "\nCheck and solve for second order filter functions? (y/n) : "
        "\nFILTER FUNCTION FILE NAME [rc.fun] : "
        "\nReading Determinants...Done\n"
        "\nSolve for a variable or expression? (y/n) : "
        "\nProcessing: Denominator...Done\n";
    EXPECT_EQ(start_of(first, expected), expected);
    EXPECT_EQ(dir.read("rc.dat"), "0\n" + rc_dat_head + rc_denominator);
    EXPECT_EQ(dir.read("rc.det"), rc_det);

    // Second run: the stored denominator is read, not formed again.
    RunResult second = tarvel_test::run_tarvel(dir, {"-D"}, "rc.dat\n\nn\nn\ny\n\nn\n");
    std::string said = dialogue_of(second);
    EXPECT_NE(said.find("\nReading Determinants...Done\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("Processing: Denominator"), std::string::npos) << said;
    EXPECT_EQ(dir.read("rc.dat"), "0\n" + rc_dat_head + rc_denominator);
}

TEST(Rad2Dialogue, AValueGivenForANameWithoutValueIsKeptForDataFileMode) {
    TempDir dir;
    std::string mtx = rc_mtx;
    mtx.replace(mtx.find("G1 0.001"), 8, "G1 NV");
    dir.write("rc.mtx", mtx);
    // First run: numerical evaluation, R1 asked while loading (2k: G1 = 5e-4).
    RunResult first = tarvel_test::run_tarvel(dir, {"-s"}, "rc\n\nn\ny\nn\nn\n2k\nn\n");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("\n\tWhat is the numerical value of R1 ? "), std::string::npos);
    std::string head = rc_dat_head;
    head.replace(head.find("G1 0.001"), 8, "G1 0.0005");
    EXPECT_EQ(dir.read("rc.dat"), "0\n" + head);

    // Second run on the data file: nothing is asked, the stored value is used.
    RunResult second = tarvel_test::run_tarvel(dir, {"-d"}, "rc\n\nn\ny\nn\nn\ny\nV2\nn\n");
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_EQ(second.output.find("What is"), std::string::npos) << second.output;
    // V2 = G1 / (sC1 + G1) with G1 = 5e-4 and C1 = 1e-9.
    const std::string det = dir.read("rc.det");
    EXPECT_NE(det.find("NUMERICAL VALUE OF ABOVE SYMBOLIC RESULT\n\n+ 0.0005 * s**0 \n\n"),
              std::string::npos)
        << det;
    EXPECT_NE(
        det.find(
            "NUMERICAL VALUE OF ABOVE SYMBOLIC RESULT\n\n+  1e-09 * s**1 + 0.0005 * s**0 \n\n"),
        std::string::npos)
        << det;
}

TEST(Rad2Dialogue, ErrorAnalysisDataFileAsksOnlyTheNumericQuestions) {
    TempDir dir;
    dir.write("amp.dat", "1\n" + amp_mtx);
    RunResult r = tarvel_test::run_tarvel(dir, {"-d"}, "amp\nn\n\n");
    const std::string expected =
        "\nData File Mode\n"
        "\n\nINPUT FILE NAME [.dat] : "
        "\nNumerical evaluation of the results? (y/n) : "
        "\nERROR ANALYSIS FILE NAME [amp.err] : "
        "\nReading Determinants...Done\n"
        "\nProcessing: Denominator...Done\n";
    EXPECT_EQ(start_of(r, expected), expected);
    // det [[G1, k1], [-G1, G2]] = G1*G2 + G1*k1.
    EXPECT_EQ(dir.read("amp.dat"), "1\n" + amp_mtx + "-1 12\n+k1*G1+G2*G1\n");
    EXPECT_FALSE(r.files.count("amp.det"));  // no determinant file in error analysis
}

TEST(Rad2Dialogue, FailuresAndInterruptsLeaveNoHalfWrittenFiles) {
    {
        TempDir dir;
        RunResult r = tarvel_test::run_tarvel(dir, {"-s"}, "none\n\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.output.find("\n\nCan not open file: none.mtx (RAD2 : open_file)\n"),
                  std::string::npos);
        EXPECT_TRUE(r.files.empty());
    }
    {
        TempDir dir;  // a data file whose records are damaged
        dir.write("rc.dat", "0\n" + rc_dat_head + "-1 9\n-sC1-G1\n");
        RunResult r = tarvel_test::run_tarvel(dir, {"-d"}, "rc\n\nn\nn\nn\n");
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(
            r.output.find(
                "\n\nMalformed determinant record in file: rc.dat (RAD2 : read_determinants)\n"),
            std::string::npos)
            << r.output;
        EXPECT_EQ(names_of(r), (std::vector<std::string>{"rc.dat"}));  // the det file is removed
    }
    {
        TempDir dir;  // Ctrl-C at the solve question of a filter request
        dir.write("rc.mtx", rc_mtx);
        RunResult r = tarvel_test::run_tarvel_interrupt(dir, {"-s"}, "rc\n\nn\nn\ny\n\n",
                                                        "Solve for a variable or expression");
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.output.find("End of input"), std::string::npos) << r.output;
        // Hand-off, determinant, data, request and side files are all gone.
        EXPECT_EQ(names_of(r), (std::vector<std::string>{"rc.mtx"}));
    }
}

// A typed output name that names a file the run reads (the netlist, a file
// it includes, the matrix or data file it loads), or another output of the
// run, is refused with the reason and the question is asked again; the run
// then goes on, and the input stays as it was.
TEST(Rad2Dialogue, AnOutputNameOfAnInputOrAnotherOutputIsAskedAgain) {
    const std::string rc_cir = "RC LOWPASS\nV1 1 0 AC 1\nR1 1 2 1K\n.INCLUDE parts.inc\n.END\n";
    const std::string reads = " is a file this run reads: give another name.\n";
    const std::string taken = " is already an output of this run: give another name.\n";
    struct Case {
        std::vector<std::string> args;
        std::string answers;
        std::string refusal;            // printed once, then the question again
        std::string question;           // the question asked again
        std::vector<std::string> left;  // the files after the run
    };
    const std::string det_q = "\nOUTPUT FILENAME [rc.det] : ";
    const std::string fun_q = "\nFILTER FUNCTION FILE NAME [rc.fun] : ";
    // A normal run: after the refused name, the proposal; no numbers, no solve.
    const std::vector<std::string> normal_left{"hard.cir", "parts.inc", "rc.cir", "rc.dat",
                                               "rc.det"};
    const std::vector<std::string> normal_fun_left{"hard.cir", "parts.inc", "rc.cir",
                                                   "rc.dat",   "rc.det",    "rc.fun"};
    const std::vector<std::string> system_left{"rc.dat", "rc.det", "rc.mtx"};
    const std::vector<std::string> system_fun_left{"rc.dat", "rc.det", "rc.fun", "rc.mtx"};
    const std::vector<std::string> data_left{"rc.dat", "rc.det"};
    const std::vector<std::string> data_fun_left{"rc.dat", "rc.det", "rc.fun"};
    const Case cases[] = {
        {{}, "rc\nrc.cir\n\nn\nn\nn\nn\n", "rc.cir" + reads, det_q, normal_left},
        {{}, "rc\n./rc.cir\n\nn\nn\nn\nn\n", "./rc.cir" + reads, det_q, normal_left},
        {{},
         "rc\nhard.cir\n\nn\nn\nn\nn\n",
         "hard.cir" + reads,
         det_q,
         normal_left},  // a hard link
        {{}, "rc\nparts.inc\n\nn\nn\nn\nn\n", "parts.inc" + reads, det_q, normal_left},
        {{}, "rc\nrc.mtx\n\nn\nn\nn\nn\n", "rc.mtx" + reads, det_q, normal_left},
        {{}, "rc\n\nn\nn\ny\nrc.cir\n\nn\n", "rc.cir" + reads, fun_q, normal_fun_left},
        {{"-s"}, "rc\nrc.mtx\n\nn\nn\nn\nn\n", "rc.mtx" + reads, det_q, system_left},
        {{"-s"}, "rc\nlink.mtx\n\nn\nn\nn\nn\n", "link.mtx" + reads, det_q, system_left},
        {{"-s"}, "rc\n\nn\nn\ny\nrc.mtx\n\nn\n", "rc.mtx" + reads, fun_q, system_fun_left},
        {{"-s"}, "rc\nrc.dat\n\nn\nn\nn\nn\n", "rc.dat" + taken, det_q, system_left},
        {{"-s"}, "rc\n./rc.dat\n\nn\nn\nn\nn\n", "./rc.dat" + taken, det_q, system_left},
        {{"-s"}, "rc\n\nn\nn\ny\nrc.det\n\nn\n", "rc.det" + taken, fun_q, system_fun_left},
        {{"-s"}, "rc\n\nn\nn\ny\nrc.dat\n\nn\n", "rc.dat" + taken, fun_q, system_fun_left},
        {{"-d"}, "rc\nrc.dat\n\nn\nn\nn\nn\n", "rc.dat" + reads, det_q, data_left},
        {{"-d"}, "rc\n\nn\nn\ny\nrc.dat\n\nn\n", "rc.dat" + reads, fun_q, data_fun_left},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.args.empty() ? std::string("normal run") : c.args[0]) + ": " + c.answers);
        TempDir dir;
        const std::string mode = c.args.empty() ? "" : c.args[0];
        const std::string input_name = mode.empty() ? "rc.cir" : mode == "-s" ? "rc.mtx" : "rc.dat";
        const std::string input = mode.empty()   ? rc_cir
                                  : mode == "-s" ? rc_mtx
                                                 : "0\n" + rc_dat_head;
        dir.write(input_name, input);
        if (mode.empty()) {
            dir.write("parts.inc", "C1 2 0 1N\n");
            ASSERT_EQ(::link((dir.path + "/rc.cir").c_str(), (dir.path + "/hard.cir").c_str()), 0);
        } else if (mode == "-s") {
            ASSERT_EQ(::symlink("rc.mtx", (dir.path + "/link.mtx").c_str()), 0);
        }
        RunResult r = tarvel_test::run_tarvel(dir, c.args, c.answers);
        EXPECT_EQ(r.status, 0) << r.output;
        const size_t at = r.output.find(c.refusal);
        ASSERT_NE(at, std::string::npos) << r.output;
        EXPECT_EQ(r.output.substr(at + c.refusal.size(), c.question.size()), c.question)
            << r.output;
        std::vector<std::string> left = names_of(r);
        std::erase(left, "link.mtx");
        EXPECT_EQ(left, c.left) << r.output;
        if (mode != "-d") {
            EXPECT_EQ(r.files[input_name], input);
        }
    }
}

// A matrix file named .dat would be its own data file: a name the run
// derives, not one typed, so the run stops.
TEST(Rad2Dialogue, AMatrixFileNamedLikeItsDataFileStopsTheRun) {
    TempDir dir;
    dir.write("rc.dat", rc_mtx);
    RunResult r = tarvel_test::run_tarvel(dir, {"-s"}, "rc.dat\n\nn\nn\nn\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("\n\nOutput file is the input file: rc.dat (RAD2 : getdata)\n"),
              std::string::npos)
        << r.output;
    EXPECT_EQ(names_of(r), std::vector<std::string>{"rc.dat"});
    EXPECT_EQ(r.files["rc.dat"], rc_mtx);
}

// Nor may the data file replace the netlist of a normal run, or a file the
// netlist includes: the run stops and both stay as they were.
TEST(Rad2Dialogue, ANetlistNamedLikeItsDataFileStopsTheRun) {
    const std::string rc = "RC LOWPASS\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\n.END\n";
    const std::string includes = "RC LOWPASS\nV1 1 0 AC 1\nR1 1 2 1K\n.INCLUDE rc.dat\n.END\n";
    const struct {
        std::string netlist, netlist_text, answer;
        std::vector<std::string> left;
    } cases[] = {
        {"rc.dat", rc, "rc.dat", {"rc.dat"}},
        {"rc.cir", includes, "rc", {"rc.cir", "rc.dat"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.netlist);
        TempDir dir;
        dir.write(c.netlist, c.netlist_text);
        if (c.netlist != "rc.dat") dir.write("rc.dat", "C1 2 0 1N\n");
        RunResult r = tarvel_test::run_tarvel(dir, {}, c.answer + "\n\nn\nn\nn\nn\n");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_NE(r.output.find("\n\nOutput file is the input file: rc.dat (RAD2 : getdata)\n"),
                  std::string::npos)
            << r.output;
        EXPECT_EQ(r.files[c.netlist], c.netlist_text);
        if (c.netlist != "rc.dat") EXPECT_EQ(r.files["rc.dat"], "C1 2 0 1N\n");
        EXPECT_EQ(names_of(r), c.left);
    }
}

// The determinant file of an earlier run is only replaced once this run
// opens it: ending before that leaves it as it was.
TEST(Rad2Dialogue, AnEarlierDeterminantFileSurvivesAnEarlyEnd) {
    for (bool interrupt : {false, true}) {
        TempDir dir;
        dir.write("rc.mtx", rc_mtx);
        dir.write("rc.det", "earlier results\n");
        const std::string marker = "Numerical evaluation of the results";
        RunResult r = interrupt
                          ? tarvel_test::run_tarvel_interrupt(dir, {"-s"}, "rc\n\nn\n", marker)
                          : tarvel_test::run_tarvel_close_input(dir, {"-s"}, "rc\n\nn\n", marker);
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(r.files["rc.det"], "earlier results\n") << interrupt;
    }
}

TEST(RequestNamePrompt, ProposalAndAnswers) {
    struct Case {
        std::string name, ext, answers, want, printed;
    } cases[] = {
        {"amp.mtx", ".err", "\n", "amp.err", "\nERROR ANALYSIS FILE NAME [amp.err] : "},
        {"amp", ".fun", "\n", "amp.fun", "\nFILTER FUNCTION FILE NAME [amp.fun] : "},
        {"a.b.dat", ".fun", "mine\n", "mine", "\nFILTER FUNCTION FILE NAME [a.b.fun] : "},
        // A name starting with a blank, a dot or a backslash is asked again.
        {"amp.mtx", ".fun", " x\n.x\n\\x\n\n", "amp.fun",
         "\nFILTER FUNCTION FILE NAME [amp.fun] : "
         "\nFILTER FUNCTION FILE NAME [amp.fun] : "
         "\nFILTER FUNCTION FILE NAME [amp.fun] : "
         "\nFILTER FUNCTION FILE NAME [amp.fun] : "},
    };
    for (const auto& c : cases) {
        tarvel_test::ScriptedConsole console(c.answers);
        EXPECT_EQ(tarvel::rad2::request_name_prompt(c.name, c.ext), c.want) << c.answers;
        EXPECT_EQ(console.printed(), c.printed);
    }
}

// ---- in process: the files RAD2 hands to the driver --------------------

struct InProcess {
    TempDir dir;
    std::string printed;
    std::string request;  // the request handed on to the follow-on stage, then removed
    void run(std::vector<std::string> args, const std::string& answers,
             const std::string& request_name = "") {
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(dir.path.c_str()), 0);
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        {
            tarvel_test::ScriptedConsole console(answers);
            tarvel::rad2_main(static_cast<int>(args.size()), argv.data());
            printed = console.printed();
        }
        if (!request_name.empty()) {
            const tarvel::OutputFile handed = tarvel::take_handed_on(request_name);
            if (!handed.path().empty()) request = tarvel_test::read_file(handed.path());
        }
        ASSERT_EQ(chdir(cwd), 0);
    }
};

TEST(Rad2Handoff, NormalRunWithoutRequestLeavesNoHandoffFile) {
    InProcess p;
    p.dir.write("rc.mtx", rc_mtx);
    p.dir.write("ho.tmp", "rc.mtx\n0");
    p.run({"rad2", "ho.tmp"}, "\nn\nn\nn\nn\n");
    EXPECT_EQ(p.printed,
              "\nOUTPUT FILENAME [rc.det] : "
              "\nDeterminant string sorted according to orders of some variable? (y/n) : "
              "\nNumerical evaluation of the results? (y/n) : "
              "\nCheck and solve for second order filter functions? (y/n) : "
              "\nSolve for a variable or expression? (y/n) : ");
    // The temporary matrix file and the hand-off file are gone.
    auto files = p.dir.files();
    EXPECT_EQ(files.size(), 2u);
    EXPECT_EQ(files["rc.det"], rc_det);
    EXPECT_EQ(files["rc.dat"], "0\n" + rc_dat_head);
}

TEST(Rad2Handoff, FilterRequestWritesEntryAndRequestFile) {
    InProcess p;
    p.dir.write("rc.mtx", rc_mtx);
    p.dir.write("ho.tmp", "rc.mtx\n0");
    p.run({"rad2", "ho.tmp"}, "\nn\nn\ny\nlow.fun\nn\n", "low.fun");
    auto files = p.dir.files();
    EXPECT_EQ(files["ho.tmp"], "1\nlow.fun\n");
    // The request goes on under its temporary name: low.fun itself is only
    // written by the filter stage, with its report.
    EXPECT_EQ(p.request, "RC LOWPASS\n\n0.000000\nDenominator:\n2\n-sC1\n-G1\n.END\n.END2\n");
    EXPECT_EQ(files["rc.dat"], "0\n" + rc_dat_head + rc_denominator);
    EXPECT_EQ(files.size(), 3u);  // ho.tmp, rc.dat, rc.det: no side file left
}

TEST(Rad2Handoff, ErrorAnalysisRequestWithValues) {
    InProcess p;
    p.dir.write("amp.mtx", amp_mtx);
    p.dir.write("ho.tmp", "amp.mtx\n1");
    // Numeric: the GBP of XNOA1 is asked while loading; no threshold.
    p.run({"rad2", "ho.tmp"}, "y\nn\n\n1meg\n", "amp.err");
    EXPECT_EQ(p.printed,
              "\nNumerical evaluation of the results? (y/n) : "
              "\nDiscard terms if their magnitude falls below a threshold? (y/n) : "
              "\nERROR ANALYSIS FILE NAME [amp.err] : "
              "\n\tWhat is the GBP (in Hz) of XNOA1 ? "
              "\nProcessing: Denominator...Done\n");
    auto files = p.dir.files();
    EXPECT_EQ(files["ho.tmp"], "2\namp.err\n0\n2\nG1 0.001\nk1 1e-06\n");
    EXPECT_EQ(p.request, "AMP\n\n0.000000\nDenominator:\n2\n+k1*G1\n+G2*G1\n.END\n");
    EXPECT_FALSE(files.count("amp.err"));
    EXPECT_EQ(files["amp.dat"],
              "1\nAMP\n\nMATRIX SIZE = 2 x 2\n+1\n0\n\n+G1\n-G1\n\n+k1\n+G2\n\nV1\nV2\n"
              "2\nG1 0.001\nk1 1e-06\n-1 12\n+k1*G1+G2*G1\n");
    EXPECT_FALSE(files.count("amp.mtx"));
    EXPECT_FALSE(files.count("amp.det"));
}

}  // namespace
