// Every prompt of every stage, in a normal filter run, a normal error run,
// System Mode and Data File Mode (with a filter and an error request): the
// console is closed there, or an interrupt arrives there. Either way the
// program must end within a second with status 1 and leave exactly the
// files that the abort path of the stage at that prompt keeps:
//   VUV1 removes the hand-off file and the matrix file's temporary;
//   RAD2 removes the hand-off file, the matrix file after VUV1 (never the
//        input of System or Data File Mode) and the temporaries of the
//        determinant, data and request files and the side file;
//   ZUZ3 and DOD4 remove the hand-off file (their report) and the request's
//        temporary; what RAD2 finished stays.
// Run again in the directory a whole run left, an abort before the follow-on
// stage leaves every file exactly as it was, and one in the follow-on stage
// the earlier report.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/run_tarvel.h"

namespace {

using tarvel_test::RunResult;
using tarvel_test::TempDir;

struct Prompt {
    std::string marker;          // the question, as the console shows it
    std::string answer;          // what the script answers there
    std::set<std::string> left;  // files after an abort at this prompt
    bool follow_on = false;      // asked by ZUZ3 or DOD4, after RAD2 finished
};

struct Scenario {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> inputs;  // files before the run
    std::vector<Prompt> prompts;
    int final_status;  // of the whole script answered
    std::set<std::string> final_files;
};

// R1 has no value: RAD2 asks for it when values are wanted.
const char* rc_netlist = "RC LOWPASS\nV1 1 0 AC 1\nR1 1 2\nC1 2 0 1N\n.END\n";

// A non-ideal op amp without a GBP: RAD2 asks for it.
const char* amp_netlist =
    "NON-INVERTING AMPLIFIER\nVIN 1 0 AC 1\nXNOA1 1 2 3\nR1 2 0 1K\nR2 3 2 4K\n.END\n";

// The RC low pass's matrix file with the value of R1 not given.
const char* rc_matrix =
    "RC LOWPASS\n\nMATRIX SIZE = 2 x 2\n0\n+1\n\n-G1\n+1\n\n+G1+sC1\n0\n\nV1\nV2\n"
    "2\nG1 NV\nsC1 1e-09\n";

// The same with sC1 missing from the value list altogether: RAD2 asks for
// C1 only when it writes the numbers of a result, during the solve.
const char* rc_matrix_short_list =
    "RC LOWPASS\n\nMATRIX SIZE = 2 x 2\n0\n+1\n\n-G1\n+1\n\n+G1+sC1\n0\n\nV1\nV2\n"
    "1\nG1 0.001\n";

// Data file of a two-pole low pass,
//   [+G1+sC1  -G1        ] V = [+G2]
//   [-G1      +G1+G2+sC2 ]     [0  ]
// whose value list lacks sC2: ZUZ3 asks for C2.
const char* lowpass_data =
    "0\nTWO POLE LOW PASS\n\nMATRIX SIZE = 2 x 2\n+G2\n0\n\n+G1+sC1\n-G1\n\n-G1\n+G1+G2+sC2\n\n"
    "V1\nV2\n3\nG1 0.001\nG2 0.002\nsC1 1e-09\n";

// The same with an op amp's k in one entry and an error-analysis indicator;
// the value list lacks k1: DOD4 asks for its GBP.
const char* nonideal_data =
    "1\nTWO POLE NONIDEAL\n\nMATRIX SIZE = 2 x "
    "2\n+G2\n0\n\n+G1+sC1\n-G1\n\n-G1\n+G1+G2+sC2+k1*G2\n\n"
    "V1\nV2\n4\nG1 0.001\nG2 0.002\nsC1 1e-09\nsC2 2e-09\n";

std::vector<Scenario> scenarios() {
    const std::set<std::string> cir{"rc.cir"};
    const std::set<std::string> amp{"amp.cir"};
    const std::set<std::string> mtx{"rc.mtx"};
    const std::set<std::string> lp{"lp.dat"};
    const std::set<std::string> nd{"nd.dat"};
    return {
        {"normal filter run",
         {},
         {{"rc.cir", rc_netlist}},
         {
             {"INPUT FILE NAME [.cir] : ", "rc", cir},
             {"OUTPUT FILENAME [rc.det] : ", "", cir},
             {"Determinant string sorted according to orders of some variable? (y/n) : ", "y", cir},
             {"Enter variable to sort by : ", "g", cir},
             {"Numerical evaluation of the results? (y/n) : ", "y", cir},
             {"Discard terms if their magnitude falls below a threshold? (y/n) : ", "y", cir},
             {"Enter the threshold factor (between 0 and 1) : ", "0.001", cir},
             {"Check and solve for second order filter functions? (y/n) : ", "y", cir},
             {"FILTER FUNCTION FILE NAME [rc.fun] : ", "", cir},
             {"What is the numerical value of R1 ? ", "1k", cir},
             {"Solve for a variable or expression? (y/n) : ", "y", cir},
             {"Equation: ", "V2/V1", cir},
             {"Solve for another variable or expression? (y/n) : ", "n", cir},
         },
         0,
         {"rc.cir", "rc.dat", "rc.det", "rc.fun"}},
        {"normal error run",
         {},
         {{"amp.cir", amp_netlist}},
         {
             {"INPUT FILE NAME [.cir] : ", "amp", amp},
             {"Numerical evaluation of the results? (y/n) : ", "y", amp},
             {"Discard terms if their magnitude falls below a threshold? (y/n) : ", "n", amp},
             {"ERROR ANALYSIS FILE NAME [amp.err] : ", "", amp},
             {"What is the GBP (in Hz) of XNOA1 ? ", "1meg", amp},
         },
         // A first-order circuit: DOD4 reports so and the run ends as failed.
         1,
         {"amp.cir", "amp.dat", "amp.err"}},
        {"System Mode",
         {"-s"},
         {{"rc.mtx", rc_matrix}},
         {
             {"INPUT FILE NAME [.mtx] : ", "rc", mtx},
             {"OUTPUT FILENAME [rc.det] : ", "", mtx},
             {"Determinant string sorted according to orders of some variable? (y/n) : ", "n", mtx},
             {"Numerical evaluation of the results? (y/n) : ", "y", mtx},
             {"Discard terms if their magnitude falls below a threshold? (y/n) : ", "n", mtx},
             {"Check and solve for second order filter functions? (y/n) : ", "n", mtx},
             {"What is the numerical value of R1 ? ", "1k", mtx},
             {"Solve for a variable or expression? (y/n) : ", "y", mtx},
             {"Equation: ", "V2", mtx},
             {"Solve for another variable or expression? (y/n) : ", "n", mtx},
         },
         0,
         {"rc.mtx", "rc.dat", "rc.det"}},
        {"System Mode, value asked during the solve",
         {"-s"},
         {{"rc.mtx", rc_matrix_short_list}},
         {
             {"INPUT FILE NAME [.mtx] : ", "rc", mtx},
             {"OUTPUT FILENAME [rc.det] : ", "", mtx},
             {"Determinant string sorted according to orders of some variable? (y/n) : ", "n", mtx},
             {"Numerical evaluation of the results? (y/n) : ", "y", mtx},
             {"Discard terms if their magnitude falls below a threshold? (y/n) : ", "n", mtx},
             {"Check and solve for second order filter functions? (y/n) : ", "n", mtx},
             {"Solve for a variable or expression? (y/n) : ", "y", mtx},
             {"Equation: ", "V2", mtx},
             {"Solve for another variable or expression? (y/n) : ", "n", mtx},
             // The determinant file, half-written at this point, goes too.
             {"What is the numerical value of C1 ? ", "1n", mtx},
         },
         0,
         {"rc.mtx", "rc.dat", "rc.det"}},
        {"Data File Mode, filter request",
         {"-d"},
         {{"lp.dat", lowpass_data}},
         {
             {"INPUT FILE NAME [.dat] : ", "lp", lp},
             {"OUTPUT FILENAME [lp.det] : ", "", lp},
             {"Determinant string sorted according to orders of some variable? (y/n) : ", "n", lp},
             {"Numerical evaluation of the results? (y/n) : ", "y", lp},
             {"Discard terms if their magnitude falls below a threshold? (y/n) : ", "n", lp},
             {"Check and solve for second order filter functions? (y/n) : ", "y", lp},
             {"FILTER FUNCTION FILE NAME [lp.fun] : ", "", lp},
             {"Solve for a variable or expression? (y/n) : ", "n", lp},
             // ZUZ3 now: the report and the request go, the determinant file stays.
             {"What is the numerical value of C2 ? ", "1n", {"lp.dat", "lp.det"}, true},
         },
         0,
         {"lp.dat", "lp.det", "lp.fun"}},
        {"Data File Mode, error request",
         {"-d"},
         {{"nd.dat", nonideal_data}},
         {
             {"INPUT FILE NAME [.dat] : ", "nd", nd},
             {"Numerical evaluation of the results? (y/n) : ", "y", nd},
             {"Discard terms if their magnitude falls below a threshold? (y/n) : ", "y", nd},
             {"Enter the threshold factor (between 0 and 1) : ", "0.001", nd},
             {"ERROR ANALYSIS FILE NAME [nd.err] : ", "", nd},
             {"What is the GBP (in Hz) of XNOA1 ? ", "1meg", nd, true},
         },
         0,
         {"nd.dat", "nd.err"}},
    };
}

std::set<std::string> names(const RunResult& r) {
    std::set<std::string> out;
    for (const auto& [name, content] : r.files) out.insert(name);
    return out;
}

std::string answers_before(const Scenario& s, size_t k) {
    std::string text;
    for (size_t i = 0; i < k; ++i) text += s.prompts[i].answer + "\n";
    return text;
}

void prepare(const TempDir& dir, const Scenario& s) {
    for (const auto& [name, content] : s.inputs) dir.write(name, content);
}

// The scripts themselves: answered to the end, each run completes as planned,
// so every prompt above is really met in that order.
TEST(PromptAbort, EveryScriptRunsToItsEnd) {
    for (const Scenario& s : scenarios()) {
        SCOPED_TRACE(s.name);
        TempDir dir;
        prepare(dir, s);
        RunResult r = tarvel_test::run_tarvel(dir, s.args, answers_before(s, s.prompts.size()));
        EXPECT_FALSE(r.timed_out);
        EXPECT_EQ(r.status, s.final_status) << r.output;
        EXPECT_EQ(names(r), s.final_files) << r.output;
        size_t from = 0;
        for (const Prompt& p : s.prompts) {
            size_t at = r.output.find(p.marker, from);
            ASSERT_NE(at, std::string::npos) << "missing prompt: " << p.marker << "\n" << r.output;
            from = at + p.marker.size();
        }
    }
}

// With `rerun`, the directory first holds what the whole script left, and
// the aborted run is the second one there.
void check_abort(const Scenario& s, size_t k, bool interrupt, bool rerun) {
    const Prompt& p = s.prompts[k];
    SCOPED_TRACE(s.name + (rerun ? ", run again" : "") +
                 (interrupt ? ", interrupt at: " : ", end of input at: ") + p.marker);
    TempDir dir;
    prepare(dir, s);
    std::map<std::string, std::string> earlier;
    if (rerun) {
        RunResult first = tarvel_test::run_tarvel(dir, s.args, answers_before(s, s.prompts.size()));
        ASSERT_EQ(names(first), s.final_files) << first.output;
        earlier = first.files;
    }
    const std::string input = answers_before(s, k);
    RunResult r = interrupt ? tarvel_test::run_tarvel_interrupt(dir, s.args, input, p.marker)
                            : tarvel_test::run_tarvel_close_input(dir, s.args, input, p.marker);
    EXPECT_FALSE(r.timed_out) << r.output;
    EXPECT_EQ(r.status, 1) << r.output;
    EXPECT_LT(r.seconds_to_end, 1.0);
    if (!interrupt) {
        EXPECT_NE(r.output.find("End of input."), std::string::npos) << r.output;
    }
    if (!rerun) {
        EXPECT_EQ(names(r), p.left) << r.output;
        return;
    }
    // No temporary stays, and nothing of the earlier run is lost or touched
    // but what a finished stage replaced.
    EXPECT_EQ(names(r), s.final_files) << r.output;
    for (const auto& [name, content] : earlier) {
        const bool replaced_by_rad2 =
            p.follow_on && (name.ends_with(".det") || name.ends_with(".dat"));
        if (!replaced_by_rad2) {
            EXPECT_EQ(r.files[name], content) << name;
        }
    }
}

TEST(PromptAbort, EndOfInputAtEveryPrompt) {
    for (const Scenario& s : scenarios())
        for (size_t k = 0; k < s.prompts.size(); ++k) check_abort(s, k, false, false);
}

TEST(PromptAbort, InterruptAtEveryPrompt) {
    for (const Scenario& s : scenarios())
        for (size_t k = 0; k < s.prompts.size(); ++k) check_abort(s, k, true, false);
}

TEST(PromptAbort, EndOfInputInARerunKeepsTheEarlierFiles) {
    for (const Scenario& s : scenarios())
        for (size_t k = 0; k < s.prompts.size(); ++k) check_abort(s, k, false, true);
}

TEST(PromptAbort, InterruptInARerunKeepsTheEarlierFiles) {
    for (const Scenario& s : scenarios())
        for (size_t k = 0; k < s.prompts.size(); ++k) check_abort(s, k, true, true);
}

}  // namespace
