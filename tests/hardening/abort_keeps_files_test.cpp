// A run that stops half way - a fatal error, the end of input, an interrupt
// sent by another process - leaves the files an earlier run finished exactly
// as they were, and no file of its own: every output is written under a
// temporary name and renamed into place only when complete.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <string>
#include <vector>

#include "support/run_tarvel.h"

namespace {

using tarvel_test::RunResult;
using tarvel_test::TempDir;
using Files = std::map<std::string, std::string>;

const char* rc_netlist = "RC LOWPASS\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\n.END\n";
const char* rc_matrix =
    "RC LOWPASS\n\nMATRIX SIZE = 2 x 2\n0\n+1\n\n-G1\n+1\n\n+G1+sC1\n0\n\nV1\nV2\n"
    "2\nG1 0.001\nsC1 1e-09\n";
// The same cut short inside the matrix: RAD2 has opened its determinant and
// data files and written part of the data file when it meets the end.
const char* rc_matrix_cut = "RC LOWPASS\n\nMATRIX SIZE = 2 x 2\n0\n+1\n\n-G1\n";

// Numeric, a filter request, V2/V1: the run writes .det, .dat and .fun.
const char* filter_answers = "rc\n\nn\ny\nn\ny\n\ny\nV2/V1\nn\n";

// The RC low pass by hand, Y = [-G1 G1+sC1; 1 0], sources [0; 1]: the
// circuit determinant -sC1-G1, the numerator of V2 -G1 and that of V1
// -sC1-G1, in the order V2/V1 forms them.
const char* rc_records = "-1 7\n-sC1-G1\n1 3\n-G1\n0 7\n-sC1-G1\n";

struct Rerun {
    std::string name;
    std::vector<std::string> args;
    Files inputs;                // before the first run
    std::string first_answers;   // the run that completes
    Files changed;               // then written over the first run's files
    std::string second_answers;  // the run that stops
    std::string message;         // expected from the second run
};

// A fatal error part way through a re-run.
TEST(AbortKeepsFiles, AFatalErrorInARerunLeavesTheEarlierFiles) {
    const std::vector<Rerun> cases = {
        {"System Mode, the matrix file cut short",
         {"-s"},
         {{"rc.mtx", rc_matrix}},
         filter_answers,
         {{"rc.mtx", rc_matrix_cut}},
         filter_answers,
         "\n\nUnexpected end of file: rc.mtx (RAD2 : getdata)\n"},
        // The matrix file of System Mode is the user's as well: a normal run
        // whose netlist is refused leaves it (VUV1 had opened its own).
        {"normal run, the netlist refused",
         {},
         {{"rc.mtx", rc_matrix}, {"rc.cir", rc_netlist}},
         "rc\n\nn\ny\nn\ny\n\ny\nV2/V1\nn\n",
         {{"rc.cir", "RC LOWPASS\nV1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\nR2 2\n.END\n"},
          {"rc.mtx", rc_matrix}},
         "rc\n",
         "\n\nOne or more terminals are missing for: R2 (VUV1 : getnodes)\n"},
    };
    for (const Rerun& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        for (const auto& [name, text] : c.inputs) dir.write(name, text);
        RunResult first = tarvel_test::run_tarvel(dir, c.args, c.first_answers);
        ASSERT_EQ(first.status, 0) << first.output;
        ASSERT_TRUE(first.files.count("rc.det") && first.files.count("rc.dat") &&
                    first.files.count("rc.fun"));
        for (const auto& [name, text] : c.changed) dir.write(name, text);
        const Files before = dir.files();

        RunResult second = tarvel_test::run_tarvel(dir, c.args, c.second_answers);
        EXPECT_EQ(second.status, 1) << second.output;
        EXPECT_NE(second.output.find(c.message), std::string::npos) << second.output;
        EXPECT_EQ(second.files, before) << second.output;
    }
}

// The data file an aborted re-run leaves is the earlier run's, whole: Data
// File Mode reads it and completes.
TEST(AbortKeepsFiles, DataFileModeWorksAfterAnAbortedRerun) {
    // The end of input, Ctrl-C, kill's default signal and a closed terminal.
    const std::pair<int, const char*> stops[] = {
        {0, "end of input"}, {SIGINT, "interrupt"}, {SIGTERM, "terminate"}, {SIGHUP, "hang-up"}};
    for (const auto& [stop, label] : stops) {
        SCOPED_TRACE(label);
        TempDir dir;
        // R1 without a value: the re-run stops at its question, after the
        // data file was begun.
        dir.write("rc.cir", "RC LOWPASS\nV1 1 0 AC 1\nR1 1 2\nC1 2 0 1N\n.END\n");
        RunResult first = tarvel_test::run_tarvel(dir, {}, "rc\n\nn\ny\nn\nn\n1k\ny\nV2/V1\nn\n");
        ASSERT_EQ(first.status, 0) << first.output;
        const Files earlier = first.files;
        ASSERT_NE(earlier.at("rc.dat").find(rc_records), std::string::npos) << earlier.at("rc.dat");

        const std::string marker = "What is the numerical value of R1 ? ";
        RunResult second =
            stop != 0 ? tarvel_test::run_tarvel_interrupt(dir, {}, "rc\n\nn\ny\nn\nn\n", marker,
                                                          20.0, stop)
                      : tarvel_test::run_tarvel_close_input(dir, {}, "rc\n\nn\ny\nn\nn\n", marker);
        EXPECT_EQ(second.status, 1) << second.output;
        EXPECT_EQ(second.files, earlier) << second.output;

        // The records are read, not formed again; V2/V1 = G1 / (G1 + sC1).
        RunResult data = tarvel_test::run_tarvel(dir, {"-d"}, "rc\nd.det\nn\nn\nn\ny\nV2/V1\nn\n");
        EXPECT_EQ(data.status, 0) << data.output;
        EXPECT_NE(data.output.find("Reading Determinants...Done"), std::string::npos)
            << data.output;
        const std::string det = data.files["d.det"];
        EXPECT_NE(det.find("Numerator of: V2/V1\n\nTERMS SORTED ACCORDING TO POWERS OF s\n\ns**0 "
                           "terms:\n\n + G1\n"),
                  std::string::npos)
            << det;
        EXPECT_NE(det.find("Denominator of: V2/V1\n\nTERMS SORTED ACCORDING TO POWERS OF s\n\ns**1 "
                           "terms:\n\n + sC1\n\n"
                           "s**0 terms:\n\n + G1\n"),
                  std::string::npos)
            << det;
    }
}

// Data File Mode appends to the user's own file: through a copy, so that an
// abort leaves the file as it was and a completed run adds only its records.
TEST(AbortKeepsFiles, DataFileModeAppendsOnlyWhenTheRunCompletes) {
    const std::string data = std::string("0\n") + rc_matrix;
    const std::string answers = "rc\n\nn\nn\nn\ny\nV2/V1\nn\n";
    {
        TempDir dir;
        dir.write("rc.dat", data);
        dir.write("rc.det", "an earlier report\n");
        RunResult r =
            tarvel_test::run_tarvel_interrupt(dir, {"-d"}, "rc\n\nn\nn\nn\ny\n", "Equation: ");
        EXPECT_EQ(r.status, 1) << r.output;
        EXPECT_EQ(r.files, (Files{{"rc.dat", data}, {"rc.det", "an earlier report\n"}}))
            << r.output;
    }
    {
        TempDir dir;
        dir.write("rc.dat", data);
        RunResult r = tarvel_test::run_tarvel(dir, {"-d"}, answers);
        EXPECT_EQ(r.status, 0) << r.output;
        EXPECT_EQ(r.files["rc.dat"], data + rc_records);
        EXPECT_EQ(r.files.size(), 2u);
    }
}

}  // namespace
