#include <gtest/gtest.h>
#include <unistd.h>

#include "common/fatal.h"
#include "rad2/rad2.h"
#include "support/scripted_console.h"
#include "rad2/solve.h"
#include "support/run_tarvel.h"

using tarvel::rad2::Rad2;
using tarvel_test::ScriptedConsole;
using tarvel_test::TempDir;

namespace {

// V1 drives node 1; R1 from 1 to 2, R2 and C1 from 2 to ground, R3 from 2 to
// 3, R4 and C2 from 3 to ground. Rows: node 2, node 3, the source V1 = 1.
//   D  = (G1+G2+G3+sC1)(G3+G4+sC2) - G3*G3
//   N2 = G1 (G3+G4+sC2),  N3 = G1 G3,  N1 = D
const char* const ladder_mtx =
    "RC LADDER\n\nMATRIX SIZE = 3 x 3\n\n"
    "0\n0\n+1\n\n"
    "-G1\n0\n+1\n\n"
    "+G1+G2+G3+sC1\n-G3\n0\n\n"
    "-G3\n+G3+G4+sC2\n0\n\n"
    "V1 \nV2 \nV3 \n"
    "6\nG1 0.001\nG2 0.001\nG3 0.001\nsC1 1e-09\nsC2 1e-09\nG4 NV\n";

// Canonical form by hand: factors and bodies in descending byte order.
const char* const ladder_det_terms[] = {"+sC2*sC1", "+sC2*G3", "+sC2*G2", "+sC2*G1",
                                        "+sC1*G4",  "+sC1*G3", "+G4*G3",  "+G4*G2",
                                        "+G4*G1",   "+G3*G2",  "+G3*G1"};

const std::string rule = "************************************************\n";

std::string labelled(const std::string& label, std::initializer_list<const char*> terms) {
    std::string s = label + ":\n" + std::to_string(terms.size()) + "\n";
    for (const char* t : terms) s += std::string(t) + "\n";
    return s;
}

// Runs RAD2 in System Mode inside `dir` with the scripted answers.
struct InProcessRun {
    std::string console;
    std::string request;  // the request handed on to the follow-on stage
    explicit InProcessRun(const TempDir& dir, const std::string& answers) {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) throw std::runtime_error("getcwd");
        if (chdir(dir.path.c_str()) != 0) throw std::runtime_error("chdir");
        Rad2 r;
        r.system_mode = true;
        r.handoff_name = "handoff";
        {
            ScriptedConsole in(answers);
            try {
                tarvel::rad2::run_analysis(r);
            } catch (const tarvel::Fatal& f) {
                console = in.printed();
                (void)chdir(cwd);
                throw std::runtime_error(f.message + console);
            }
            console = in.printed();
        }
        if (!r.request_name.empty()) {
            const tarvel::OutputFile handed = tarvel::take_handed_on(r.request_name);
            if (!handed.path().empty()) request = tarvel_test::read_file(handed.path());
        }
        if (chdir(cwd) != 0) throw std::runtime_error("chdir back");
    }
};

}  // namespace

TEST(SolveDialogue, FilterRequestWithNumbersAndThreshold) {
    TempDir dir;
    dir.write("ladder.mtx", ladder_mtx);
    InProcessRun run(dir,
                     "ladder\n"  // input file name
                     "\n"        // output file name: ladder.det
                     "n\n"       // sort by a variable
                     "y\n"       // numerical evaluation
                     "y\n0.1\n"  // threshold
                     "y\n\n"     // filter request, ladder.fun
                     "1meg\n"    // R4, marked NV in the matrix file
                     "y\n"       // solve
                     "V2\ny\n"
                     "V3 / V2\ny\n"
                     "V9\ny\n"
                     "V1/0\nn\n");

    // The console: the unknowns, the check of each equation, the processing.
    EXPECT_NE(run.console.find(
                  "\nAvailable Unknowns:\nV1 V2 V3 \n\nIgnore nodes 4 and higher if present."),
              std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find("\nValid Operators: +, -, *, /, ( ), { }, [ ]\n"),
              std::string::npos);
    EXPECT_NE(run.console.find("\nError in Equation : V9 doesn't exist\n"), std::string::npos);
    EXPECT_NE(run.console.find("\nProcessing: Denominator...Done\n"
                               "\nProcessing: V2...Done\n"
                               "\nProcessing: V3/V2...Done\n"
                               "\nProcessing: V1/0...Done...Error\n"),
              std::string::npos)
        << run.console;

    // The request file: exact results, the ratio in the second section.
    std::string denominator = "Denominator:\n11\n";
    for (const char* t : ladder_det_terms) denominator += std::string(t) + "\n";
    EXPECT_EQ(run.request, "RC LADDER\n\n0.100000\n" + denominator +
                               labelled("V2", {"+sC2*G1", "+G4*G1", "+G3*G1"}) + ".END\n" +
                               labelled("V3/V2", {"+sC2*G1", "+G4*G1", "+G3*G1"}) +
                               labelled("V3/V2", {"+G3*G1"}) + ".END2\n");

    // The hand-off file: the request and the value list, R4 as asked.
    EXPECT_EQ(dir.read("handoff"),
              "1\nladder.fun\n6\nG1 0.001\nG2 0.001\nG3 0.001\nsC1 1e-09\nsC2 1e-09\nG4 1e-06\n");

    // The determinant file shows V2 approximated: G4*G1 (1e-9) is below a
    // tenth of G3*G1 (1e-6), so two of the three terms remain.
    const std::string det = dir.read("ladder.det");
    EXPECT_NE(det.find("RESULTS APPROXIMATED USING A THRESHOLD MAGNITUDE OF: 0.10\n\n"),
              std::string::npos);
    const std::string v2 =
        "Numerator of: V2\n"
        "\nTERMS SORTED ACCORDING TO POWERS OF s\n"
        "\ns**1 terms:\n\n + sC2*G1\n"
        "\ns**0 terms:\n\n + G3*G1\n"
        "\n" +
        rule +
        "\n"
        "NUMERICAL VALUE OF ABOVE SYMBOLIC RESULT\n\n"
        "+  1e-12 * s**1 +  1e-06 * s**0 \n\n" +
        rule +
        "\n"
        "Denominator of: V2\n"
        "\nTERMS SORTED ACCORDING TO POWERS OF s\n"
        "\ns**2 terms:\n\n + sC2*sC1\n"
        "\ns**1 terms:\n\n + sC2*G3 + sC2*G2 + sC2*G1 + sC1*G3\n"
        "\ns**0 terms:\n\n + G3*G2 + G3*G1\n"
        "\n" +
        rule +
        "\n"
        "NUMERICAL VALUE OF ABOVE SYMBOLIC RESULT\n\n"
        "+  1e-18 * s**2 +  4e-12 * s**1 +  2e-06 * s**0 \n\n" +
        rule + "\n";
    EXPECT_NE(det.find(v2), std::string::npos) << det;
    // V3/V2 = G1 G3 / (G1 (G3+G4+sC2)): G1 cancels, G4 is dropped.
    EXPECT_NE(det.find("Numerator of: V3/V2\n\nTERMS SORTED ACCORDING TO POWERS OF s\n\ns**0 "
                       "terms:\n\n + G3\n"),
              std::string::npos)
        << det;
    EXPECT_NE(det.find("Denominator of: V3/V2\n\nTERMS SORTED ACCORDING TO POWERS OF s\n"
                       "\ns**1 terms:\n\n + sC2\n\ns**0 terms:\n\n + G3\n"),
              std::string::npos)
        << det;
    EXPECT_NE(
        det.find("THE ANSWER OF V1/0 CANNOT BE OBTAINED DUE TO :\n\tDivided by 0 in [ V1/0 ]\n\n" +
                 rule + "\n"),
        std::string::npos)
        << det;
    EXPECT_EQ(det.find("V9"), std::string::npos);
    // The side file is gone.
    for (const auto& [name, content] : dir.files())
        EXPECT_TRUE(name == "ladder.mtx" || name == "ladder.det" || name == "ladder.dat" ||
                    name == "ladder.fun" || name == "handoff")
            << name;
}

TEST(SolveDialogue, TermsSortedByAVariableWithAndWithoutThreshold) {
    // Sorted by G3 as well: each side's terms grouped by how often G3
    // stands in them, highest first, in text order within a group. V2 is
    // the engine's numerator and determinant as they stand (with the
    // threshold, the terms it keeps); V3/V2 loses its common G1 first.
    // Groups by hand from the ladder's terms above; with R4 = 1 Meg the
    // threshold 0.1 drops G4*G1 from the numerator of V2 (so from the
    // denominator of V3/V2, approximated before G1 cancels) and sC1*G4,
    // G4*G3, G4*G2, G4*G1 from the determinant.
    for (const bool threshold : {false, true}) {
        SCOPED_TRACE(threshold ? "threshold 0.1" : "no threshold");
        TempDir dir;
        dir.write("ladder.mtx", ladder_mtx);
        InProcessRun run(dir, std::string("ladder\n\n") + "y\nG3\n" +
                                  (threshold ? "y\ny\n0.1\n" : "n\n") + "n\n" +
                                  (threshold ? "1meg\n" : "") + "y\nV2\ny\nV3/V2\nn\n");
        const std::string det = dir.read("ladder.det");
        // The G3 listing of the side under `heading`: its G3**1 and G3**0
        // groups, each left out when empty.
        const auto by_g3 = [&](const std::string& heading, const std::string& once,
                               const std::string& none) {
            const std::size_t at = det.find(heading);
            ASSERT_NE(at, std::string::npos) << heading << "\n" << det;
            const std::string title = "TERMS SORTED ACCORDING TO POWERS OF G3 \n";
            const std::size_t sorted = det.find(title, at);
            ASSERT_NE(sorted, std::string::npos) << heading << "\n" << det;
            std::string expected = title;
            if (!once.empty()) expected += "\nG3**1 terms:\n\n" + once + "\n";
            if (!none.empty()) expected += "\nG3**0 terms:\n\n" + none + "\n";
            expected += "\n" + rule;
            EXPECT_EQ(det.substr(sorted, expected.size()), expected) << heading;
        };
        if (!threshold) {
            by_g3("Numerator of: V2\n", " + G3*G1", " + sC2*G1 + G4*G1");
            by_g3("Denominator of: V2\n", " + sC2*G3 + sC1*G3 + G4*G3 + G3*G2 + G3*G1",
                  " + sC2*sC1 + sC2*G2 + sC2*G1 + sC1*G4 + G4*G2 + G4*G1");
        } else {
            by_g3("Numerator of: V2\n", " + G3*G1", " + sC2*G1");
            by_g3("Denominator of: V2\n", " + sC2*G3 + sC1*G3 + G3*G2 + G3*G1",
                  " + sC2*sC1 + sC2*G2 + sC2*G1");
        }
        by_g3("Numerator of: V3/V2\n", " + G3", "");
        by_g3("Denominator of: V3/V2\n", " + G3", threshold ? " + sC2" : " + sC2 + G4");
    }
}

TEST(SolveDialogue, EachNumeratorIsFormedOnceAndRecorded) {
    TempDir dir;
    dir.write("ladder.mtx", ladder_mtx);
    InProcessRun run(dir, "ladder\n\nn\nn\nn\ny\nV3+V3*V3\ny\nV3-V2\nn\n");
    const std::string data = dir.read("ladder.dat");
    // Records: the denominator, then V3 (index 2) and V2 (index 1), once each.
    size_t d = data.find("\n-1 ");
    size_t v3 = data.find("\n2 6\n+G3*G1\n");
    size_t v2 = data.find("\n1 19\n+sC2*G1+G4*G1+G3*G1\n");
    EXPECT_NE(d, std::string::npos) << data;
    EXPECT_NE(v3, std::string::npos) << data;
    EXPECT_NE(v2, std::string::npos) << data;
    EXPECT_LT(d, v3);
    EXPECT_LT(v3, v2);
    EXPECT_EQ(data.find("\n2 ", v3 + 1), std::string::npos);
    // No filter request, no numbers: no request file, no hand-off file.
    EXPECT_FALSE(dir.files().count("handoff"));
    EXPECT_EQ(dir.read("ladder.det").find("NUMERICAL VALUE"), std::string::npos);
    // V3 - V2 = -(sC2*G1 + G4*G1) / D: the numerator cancels G3*G1.
    EXPECT_NE(dir.read("ladder.det")
                  .find("Numerator of: V3-V2\n\nTERMS SORTED ACCORDING TO POWERS OF s\n"
                        "\ns**1 terms:\n\n - sC2*G1\n\ns**0 terms:\n\n - G4*G1\n"),
              std::string::npos)
        << dir.read("ladder.det");
}

TEST(SolveDialogue, ResultsWithGainBandwidthSymbolsGetNoNumbers) {
    TempDir dir;
    // One node: (G1 + kA) V1 = 1.
    dir.write("opamp.mtx", "K TEST\n\nMATRIX SIZE = 1 x 1\n\n+1\n\n+G1+kA\n\nV1 \n1\nG1 0.5\n");
    InProcessRun run(dir, "opamp\n\nn\ny\nn\nn\ny\n2*V1\nn\n");
    const std::string det = dir.read("opamp.det");
    // The numerator 2 gets its number, the denominator with kA none.
    size_t first = det.find("NUMERICAL VALUE OF ABOVE SYMBOLIC RESULT\n\n+      2 * s**0 \n");
    EXPECT_NE(first, std::string::npos) << det;
    EXPECT_EQ(det.find("NUMERICAL VALUE", first + 1), std::string::npos) << det;
    EXPECT_NE(det.find("Denominator of: 2*V1\n\nTERMS SORTED ACCORDING TO POWERS OF s\n\ns**0 "
                       "terms:\n\n + kA + G1\n"),
              std::string::npos)
        << det;
}

TEST(SolveDialogue, InvalidEquationsAreReportedAndSkipped) {
    TempDir dir;
    dir.write("ladder.mtx", ladder_mtx);
    InProcessRun run(dir, "ladder\n\nn\nn\nn\ny\nV1+*V2\ny\n2.5*V1\ny\n30000 * 30000*V1\nn\n");
    EXPECT_NE(run.console.find("\nError in Equation : V1+*V2: two operators in a row: +*\n"),
              std::string::npos)
        << run.console;
    // 9e8 unit terms: refused by the check, not a reason to end the run.
    EXPECT_NE(run.console.find("\nError in Equation : Too many terms in [ 30000*30000*V1 ]\n"),
              std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find(
                  "\nError in Equation : 2.5 is a decimal number: equations take whole numbers "
                  "and their ratios (5/2)\n"),
              std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find("\nProcessing: Denominator...Done\n"), std::string::npos);
    EXPECT_EQ(run.console.find("\nProcessing: V"), std::string::npos);
    EXPECT_EQ(dir.read("ladder.det").find("Numerator of:"), std::string::npos);
}

// A name that is no unknown or symbol of the circuit is refused and the
// equation asked for again at once; "?" shows the help and asks again; a
// symbol of the circuit is taken. Only the good equation is solved.
TEST(SolveDialogue, MisspeltNamesAreRefusedAndTheEquationAskedAgain) {
    TempDir dir;
    dir.write("ladder.mtx", ladder_mtx);
    InProcessRun run(dir, "ladder\n\nn\nn\nn\ny\nVOUT\n?\nV(out)/V1\ng1*V3/V1\nn\n");
    const std::string refused =
        "\nError in Equation : VOUT is no unknown or symbol of this circuit\n\nEquation: ";
    EXPECT_NE(run.console.find(refused), std::string::npos) << run.console;
    EXPECT_NE(
        run.console.find(
            "\nError in Equation : V(out) is no unknown or symbol of this circuit\n\nEquation: "),
        std::string::npos)
        << run.console;
    // Three equation prompts before the one accepted; one question after it.
    size_t prompts = 0;
    for (size_t at = run.console.find("\nEquation: "); at != std::string::npos;
         at = run.console.find("\nEquation: ", at + 1))
        ++prompts;
    EXPECT_EQ(prompts, 4u) << run.console;
    // (The help names the question too, without its "(y/n)".)
    EXPECT_EQ(run.console.find("Solve for another variable or expression? (y/n)"),
              run.console.rfind("Solve for another variable or expression? (y/n)"));
    const std::string det = dir.read("ladder.det");
    EXPECT_NE(det.find("Numerator of: g1*V3/V1\n"), std::string::npos) << det;
    EXPECT_EQ(det.find("OUT"), std::string::npos) << det;
}

TEST(SolveDialogueEndToEnd, InterruptAtAnEquationLeavesNoRequestOrSideFile) {
    TempDir dir;
    dir.write("ladder.mtx", ladder_mtx);
    auto r =
        tarvel_test::run_tarvel_interrupt(dir, {"-s"}, "ladder\n\nn\nn\ny\n\ny\n", "Equation: ");
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.status, 1) << r.output;
    // Only the matrix file and the data file that loading wrote stay.
    for (const auto& [name, content] : r.files)
        EXPECT_TRUE(name == "ladder.mtx" || name == "ladder.dat") << "left " << name << "\n"
                                                                  << r.output;
}

TEST(SolveDialogueEndToEnd, DataFileModeSolvesFromStoredDeterminants) {
    TempDir dir;
    dir.write("ladder.mtx", ladder_mtx);
    auto first = tarvel_test::run_tarvel(dir, {"-s"}, "ladder\n\nn\nn\nn\ny\nV3\nn\n");
    ASSERT_EQ(first.status, 0) << first.output;
    const std::string stored = dir.read("ladder.dat");
    auto second = tarvel_test::run_tarvel(dir, {"-d"}, "ladder\n\nn\nn\nn\ny\nV3/V2\nn\n");
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("\nReading Determinants...Done\n"), std::string::npos)
        << second.output;
    // The denominator is not formed again; only the numerator of V2 is new.
    EXPECT_EQ(second.output.find("Processing: Denominator"), std::string::npos) << second.output;
    EXPECT_EQ(dir.read("ladder.dat"), stored + "1 19\n+sC2*G1+G4*G1+G3*G1\n");
    EXPECT_NE(dir.read("ladder.det")
                  .find("Numerator of: V3/V2\n\nTERMS SORTED ACCORDING TO POWERS OF s\n"
                        "\ns**0 terms:\n\n + G3\n"),
              std::string::npos)
        << dir.read("ladder.det");
}
