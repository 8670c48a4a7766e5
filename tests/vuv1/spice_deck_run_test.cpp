// Whole runs of SPICE decks: node names in the dialogue, the equations, the
// data file and Data File Mode; subcircuit symbols typed and asked for.
#include <gtest/gtest.h>

#include <string>

#include "support/run_tarvel.h"

using tarvel_test::run_tarvel;
using tarvel_test::TempDir;

namespace {

// The terms listed after `heading` up to the next rule, as one line.
std::string listing(const std::string& det, const std::string& heading) {
    size_t at = det.find(heading);
    if (at == std::string::npos) return "(no " + heading + ")";
    size_t from = det.find("TERMS SORTED ACCORDING TO POWERS OF s\n", at);
    size_t to = det.find("\n*****", from);
    std::string text = det.substr(from, to - from), out;
    for (char c : text) out += c == '\n' ? ' ' : c;
    return out;
}

// A run of `deck` the program refuses: status 1, its message ending the
// output, with the line or without one.
tarvel_test::RunResult refused(const char* deck, const char* message) {
    TempDir dir;
    dir.write("c.cir", deck);
    auto run = run_tarvel(dir, {}, "c\n", 10);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.output.ends_with(message)) << run.output;
    return run;
}

}  // namespace

// RC low-pass from node in to node out: V(out)/V(in) = G1/(G1 + sC1),
// V(in,out) = sC1/(G1 + sC1) with V(in) = 1.
TEST(SpiceDeckRun, NamedNodesInEquationsNormalRunAndDataFileMode) {
    TempDir dir;
    dir.write("rc.cir", "RC\nV1 in 0 AC 1\nR1 in out 1k\nC1 out 0 1n\n.end\n");
    auto first = run_tarvel(dir, {}, "rc\n\nn\nn\nn\ny\nV(out)/V(in)\ny\nV(out,gnd)\nn\n");
    ASSERT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("Available Unknowns:\nV1 (in) V2 (out) \n"), std::string::npos)
        << first.output;
    const std::string data = dir.read("rc.dat");
    EXPECT_NE(data.find("C1 1e-09\nNODES 2\n1 in\n2 out\n"), std::string::npos) << data;
    std::string det = dir.read("rc.det");
    EXPECT_NE(det.find("\nNODE NAMES:\nV1 in\nV2 out\n"), std::string::npos) << det;
    EXPECT_EQ(listing(det, "Numerator of: V(out)/V(in)\n"),
              "TERMS SORTED ACCORDING TO POWERS OF s  s**0 terms:   + G1 ");
    EXPECT_EQ(listing(det, "Denominator of: V(out)/V(in)\n"),
              "TERMS SORTED ACCORDING TO POWERS OF s  s**1 terms:   + sC1  s**0 terms:   + G1 ");
    EXPECT_EQ(listing(det, "Numerator of: V(out,gnd)\n"),
              listing(det, "Numerator of: V(out)/V(in)\n"));

    auto second = run_tarvel(dir, {"-d"}, "rc\n\nn\nn\nn\ny\nV(IN,Out)\nn\n");
    ASSERT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("Available Unknowns:\nV1 (in) V2 (out) \n"), std::string::npos)
        << second.output;
    det = dir.read("rc.det");
    EXPECT_EQ(listing(det, "Numerator of: V(IN,Out)\n"),
              "TERMS SORTED ACCORDING TO POWERS OF s  s**1 terms:   + sC1 ");
    EXPECT_EQ(listing(det, "Denominator of: V(IN,Out)\n"),
              "TERMS SORTED ACCORDING TO POWERS OF s  s**1 terms:   + sC1  s**0 terms:   + G1 ");

    // A name that is no node is refused, not read as a symbol VNOWHERE.
    auto third = run_tarvel(dir, {"-d"}, "rc\n\nn\nn\nn\ny\nV(nowhere)\nV(out)\nn\n");
    EXPECT_NE(third.output.find("\nError in Equation : NOWHERE doesn't exist\n"), std::string::npos)
        << third.output;
}

// The current through R1 of the instance X1, typed with its symbol G1_X1:
// I = G1_X1 (GL + sC1_X1) / (G1_X1 + GL + sC1_X1). The values of the two
// resistors without one are asked for by their names, R1_X1 and RL.
TEST(SpiceDeckRun, SubcircuitSymbolsTypedAndAskedFor) {
    TempDir dir;
    dir.write("s.cir",
              "T\nV1 in 0 AC 1\nX1 in out rc\nRL out 0\n.subckt rc a b\nR1 a b\nC1 b 0 "
              "1n\n.ends\n.end\n");
    auto run = run_tarvel(dir, {}, "s\n\nn\ny\nn\nn\n1k\n2k\ny\n(V(in)-V(out))*G1_X1\nn\n");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("\n\tWhat is the numerical value of R1_X1 ? "
                              "\n\tWhat is the numerical value of RL ? "),
              std::string::npos)
        << run.output;
    const std::string det = dir.read("s.det");
    EXPECT_EQ(listing(det, "Numerator of: (V(in)-V(out))*G1_X1\n"),
              "TERMS SORTED ACCORDING TO POWERS OF s  s**1 terms:   + sC1_X1*G1_X1  s**0 terms:   "
              "+ GL*G1_X1 ");
    EXPECT_EQ(listing(det, "Denominator of: (V(in)-V(out))*G1_X1\n"),
              "TERMS SORTED ACCORDING TO POWERS OF s  s**1 terms:   + sC1_X1  s**0 terms:   + GL + "
              "G1_X1 ");
    // G1 = 1e-3, GL = 5e-4, C1 = 1e-9: 1e-12 s + 5e-7 over 1e-9 s + 1.5e-3.
    EXPECT_NE(det.find("+  1e-12 * s**1 +  5e-07 * s**0 "), std::string::npos) << det;
    EXPECT_NE(det.find("+  1e-09 * s**1 + 0.0015 * s**0 "), std::string::npos) << det;
    EXPECT_NE(dir.read("s.dat").find("G1_X1 0.001\nGL 0.0005\nNODES 2\n1 in\n2 out\n"),
              std::string::npos)
        << dir.read("s.dat");
}

// Refused decks stop in VUV1 with the line shown and leave no file behind
// but the netlist. Expressions are evaluated by a library the program opens
// at the first one; its errors, raised inside it, reach the run as refusals.
TEST(SpiceDeckRun, RefusedDeckLeavesNothing) {
    const std::pair<const char*, const char*> cases[] = {
        {"T\nV1 in 0 AC 1\nX1 in out nosuch\n.end\n",
         "\n\nUndefined subcircuit: nosuch (VUV1 : deck)\nLine 3: X1 in out nosuch\n"},
        // A name without a value, when the expression is evaluated.
        {"T\n.param R=1k\nV1 in 0 AC 1\nR1 in 0 {R*Q}\n.end\n",
         "\n\nCannot evaluate: R*Q (VUV1 : deck)\nLine 4: R1 in 0 {R*Q}\n"},
        // Unbalanced parentheses, found when it is first evaluated.
        {"T\nV1 in 0 AC 1\nR1 in 0 {(1k}\n.end\n",
         "\n\nCannot evaluate: (1k (VUV1 : deck)\nLine 3: R1 in 0 {(1k}\n"},
        // A parameter the library will not take as a name, when the
        // parameters are handed to it.
        {"T\n.param R=1k 2x=3\nV1 in 0 AC 1\nR1 in 0 {R}\n.end\n",
         "\n\nCannot evaluate: R (VUV1 : deck)\nLine 4: R1 in 0 {R}\n"},
    };
    for (auto [deck, message] : cases) {
        SCOPED_TRACE(deck);
        EXPECT_EQ(refused(deck, message).files.size(), 1u);
    }
}

// The passes' own refusals name the line the element came from, also
// inside a subcircuit; a refusal about the whole circuit names none.
TEST(SpiceDeckRun, PassRefusalsShowTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"T\nV1 1 0 AC 1\nR1 1\nR2 2 0\n.END\n",
         "\n\nOne or more terminals are missing for: R1 (VUV1 : getnodes)\nLine 3: R1 1\n"},
        {"T\nV1 in 0 AC 1\nX1 in sub\n* the definition\n.subckt sub a\nR1 a\n.ends\n.end\n",
         "\n\nOne or more terminals are missing for: R1_X1 (VUV1 : getnodes)\nLine 6: R1 a\n"},
        {"T\nI1/Q 1 0 AC\n.END\n",
         "\n\nUnknown Element: I1/Q (vuv1 : getnodes)\nLine 2: I1/Q 1 0 AC\n"},
        {"T\nV1 in 0 AC 1\nR1 in 0 1\nH1 in 0\n+ VSC9\n.END\n",
         "\n\nCould not find VSC9 in input file. (VUV1 : getvsc)\nLine 4: H1 in 0 VSC9\n"},
        {"T\nV1 in 0 DC 0 AC 1\nR1 in 0 1k\nH1 out 0 V1 2\nR2 out 0 1k\n.end\n",
         "\n\nCould not find V1 in input file. (VUV1 : getvsc)\nV1 has an AC part; F and H sense "
         "the current of a source without one: put a zero-volt source (Vsense a b 0) in series "
         "with V1 and name it.\nLine 4: H1 out 0 V1 2\n"},
        {"T\nV1 1 0 AC 1\nV2 1 0 AC 1\nR1 1 0 1\n.END\n",
         "\nPlease check input file for violations of Kirchhoff's Laws.\n"},
    };
    for (auto [netlist, message] : cases) {
        SCOPED_TRACE(netlist);
        refused(netlist, message);
    }
}

// A whole run with expressions: R1 = 2k * 2 = 4k (G1 = 1/4000),
// C1 = 2**3 * 1n.
TEST(SpiceDeckRun, ExpressionsEvaluatedInAWholeRun) {
    TempDir dir;
    dir.write("e.cir",
              "T\n.param R=2k G=2\nV1 in 0 AC 1\nR1 in out {R*G}\nC1 out 0 {2**3*1n}\n.end\n");
    auto run = run_tarvel(dir, {}, "e\n\nn\nn\nn\ny\nV(out)\nn\n");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string data = dir.read("e.dat");
    EXPECT_NE(data.find("\nG1 0.00025\n"), std::string::npos) << data;
    EXPECT_NE(data.find("\nsC1 8e-09\n"), std::string::npos) << data;
}
