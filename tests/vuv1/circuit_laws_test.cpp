// Circuit laws: each netlist's matrix file is read back, numbers are put in
// for its symbols, and the node voltages are compared with values worked
// out by hand for the circuit.
#include <gtest/gtest.h>

#include "vuv1/mtx_solve.h"

using namespace vuv1_test;

namespace {

struct LawCase {
    const char* what;
    std::string netlist;                  // title and .END added
    std::map<std::string, double> extra;  // values of the NV symbols
    std::map<std::string, cplx> expect;   // node voltages by hand
};

void check(const LawCase& c, cplx s = cplx(0.3, 0.7)) {
    SCOPED_TRACE(c.what);
    const std::string text = matrix_of("T\n" + c.netlist + ".END\n");
    std::map<std::string, cplx> x;
    ASSERT_NO_THROW(x = solve(parse_matrix_file(text), c.extra, s)) << text;
    for (const auto& [node, want] : c.expect) {
        ASSERT_TRUE(x.count(node)) << node << " missing in\n" << text;
        EXPECT_NEAR(std::abs(x[node] - want), 0, 1e-9)
            << node << " = " << x[node] << ", expected " << want << "\n"
            << text;
    }
}

}  // namespace

// Resistive circuits with ideal and controlled elements: the answers do not
// depend on s.
TEST(Vuv1CircuitLaws, ControlledSourcesOpAmpsAndTransformer) {
    const LawCase cases[] = {
        // Gain -R2/R1 with the inverting input a virtual ground.
        {"inverting amplifier (XOA)",
         "V1 1 0 AC 1\nR1 1 2 1\nR2 2 3 1\nXOA1 0 2 3\n",
         {},
         {{"V3", -1.0}, {"V1", 1.0}}},
        // (R2 = 4 keeps G2 exact in the file's "%g" form.)
        {"inverting amplifier, gain 4",
         "V1 1 0 AC 1\nR1 1 2 1\nR2 2 3 4\nXOA1 0 2 3\n",
         {},
         {{"V3", -4.0}}},
        // The same op amp written as a nullor: nullator 0-2, norator 3-0.
        {"inverting amplifier (XNN)",
         "V1 1 0 AC 1\nR1 1 2 1\nR2 2 3 1\nXNN1 0 2 3 0\n",
         {},
         {{"V3", -1.0}}},
        // Follower with open-loop gain A = 1/k1 = 10: A / (1 + A).
        {"XNOA follower", "V1 1 0 AC 1\nXNOA1 1 2 2\n", {{"k1", 0.1}}, {{"V2", 10.0 / 11.0}}},
        // Non-inverting gain 1 + R2/R1 = 2 with A = 100: 2 A / (A + 2).
        {"XNOA non-inverting",
         "V1 1 0 AC 1\nXNOA7 1 2 3\nR1 2 0 1\nR2 3 2 1\n",
         {{"k7", 0.01}},
         {{"V3", 200.0 / 102.0}}},
        {"E gain 3", "V1 1 0 AC 1\nE1 2 0 1 0 3\nR2 2 0 1\n", {}, {{"V2", 3.0}}},
        {"EK inverse gain 3", "V1 1 0 AC 1\nEK1 2 0 1 0 3\nR2 2 0 1\n", {}, {{"V2", 1.0 / 3.0}}},
        // Control from a divider, output floating above node 4 held at 1 V:
        // V(3) - V(4) = 2 * (V(2) - V(0)) = 2 * 0.5.
        {"E floating",
         "V1 1 0 AC 1\nR1 1 2 1\nR2 2 0 1\nV2 4 0 AC 1\nE2 3 4 2 0 2\nR3 3 0 1\n",
         {},
         {{"V3", 2.0}}},
        // gm V1 drawn out of node 2 through the source to ground: -2 V.
        {"G into a load", "V1 1 0 AC 1\nG1 2 0 1 0 2\nR2 2 0 1\n", {}, {{"V2", -2.0}}},
        // Output current drawn from ground into node 2.
        {"XOTA", "V1 1 0 AC 1\nXOTA1 1 0 2\nR2 2 0 1\n", {{"gm1", 2.0}}, {{"V2", 2.0}}},
        // 1 A through VSC1 from 3 to 0; 5 A leave node 2 through F1.
        {"F", "V1 1 0 AC 1\nR1 1 3 1\nVSC1 3 0\nF1 2 0 VSC1 5\nR2 2 0 1\n", {}, {{"V2", -5.0}}},
        // The VSC line may follow the source that names it.
        {"F before its VSC",
         "V1 1 0 AC 1\nR1 1 3 1\nF1 2 0 VSC1 5\nVSC1 3 0\nR2 2 0 1\n",
         {},
         {{"V2", -5.0}}},
        {"H", "V1 1 0 AC 1\nR1 1 3 1\nVSC1 3 0\nH1 2 0 VSC1 5\nR2 2 0 1\n", {}, {{"V2", 5.0}}},
        // VSC between two live nodes: current 1/2 A, H gives 5 * 0.5.
        {"H, VSC off ground",
         "V1 1 0 AC 1\nR1 1 3 1\nVSC1 3 4\nR3 4 0 1\nH1 2 0 VSC1 5\nR2 2 0 1\n",
         {},
         {{"V2", 2.5}, {"V3", 0.5}}},
        // N1 = 2: the 1-ohm load reflects as 1/4 ohm, so V(1) = 1/5 and
        // V(2) = 2 V(1).
        {"XFMR",
         "V1 3 0 AC 1\nR1 3 1 1\nXFMR1 1 0 2 0\nR2 2 0 1\n",
         {{"N1", 2.0}},
         {{"V1", 0.2}, {"V2", 0.4}}},
        // Unit source behind 1 ohm into the 1-ohm load of node 1.
        {"current source", "I1 0 1 AC 1\nR1 1 0 2\n", {}, {{"V1", 2.0}}},
        {"current source between nodes",
         "I1 2 1 AC\nR1 1 0 1\nR2 2 0 1\n",
         {},
         {{"V1", 1.0}, {"V2", -1.0}}},
        // The /R form: current G5 * 1 V drawn out of node 1.
        {"current source /R", "I1/R5 1 0 AC\nR5 1 0 2\n", {}, {{"V1", -1.0}}},
        // A floating ac voltage source across two equal resistors.
        {"floating voltage source",
         "V1 1 2 AC 1\nR1 1 0 1\nR2 2 0 1\n",
         {},
         {{"V1", 0.5}, {"V2", -0.5}}},
        // A dc source is a short: the 1 V of V1 reaches node 3 through it.
        {"dc source is a short",
         "V1 1 0 AC 1\nR1 1 2 1\nV2 2 3 DC 5\nR2 3 0 1\n",
         {},
         {{"V2", 0.5}}},
        // Unsensed VSC is a zero-volt short: node 3 merges into node 2.
        {"VSC without a source", "V1 1 0 AC 1\nR1 1 2 1\nVSC1 2 3\nR2 3 0 1\n", {}, {{"V2", 0.5}}},
        // C@ and a plain diode are shorts too.
        {"C@ short", "V1 1 0 AC 1\nR1 1 2 1\nC@1 2 3\nR2 3 0 1\n", {}, {{"V2", 0.5}}},
        {"diode short", "V1 1 0 AC 1\nR1 1 2 1\nD1 2 3\nR2 3 0 1\n", {}, {{"V2", 0.5}}},
        // Skipped numbers change nothing: 1 V across the divider of 5.
        {"skipped nodes", "V1 1 0 AC 1\nR1 1 5 1\nR2 5 0 1\n", {}, {{"V5", 0.5}}},
    };
    for (const auto& c : cases) check(c);
}

// Device models with hand-solved small-signal circuits. Source V1 at node 1
// drives the input through 1 ohm where noted.
TEST(Vuv1CircuitLaws, BipolarModels) {
    // QL: base node 2 fed through Rs = 1: V2 = 1 / (1 + GPI) = 1/4 for
    // GPI = 3; collector: (GO + GL) V3 = -gm V2 with gm = 10, GO = 0.5,
    // GL = 1: V3 = -10 * 0.25 / 1.5.
    check({"QL",
           "V1 1 0 AC 1\nR1 1 2 1\nQL1 3 2 0\nRL 3 0 1\n",
           {{"GPI1", 3}, {"gm1", 10}, {"GO1", 0.5}},
           {{"V2", 0.25}, {"V3", -10.0 * 0.25 / 1.5}}});
    // Simplest Q: no GO; emitter degeneration Re = 1 at node 4.
    //   node 2: (V2 - 1) + GPI (V2 - V4) = 0
    //   node 4: V4 - GPI (V2 - V4) - gm (V2 - V4) = 0
    //   node 3: V3 + gm (V2 - V4) = 0
    // GPI = 1, gm = 2: from node 4, V4 = 3 (V2 - V4), so V4 = 3 V2 / 4;
    // node 2: 2 V2 - V4 = 1 gives V2 = 4/5, V4 = 3/5, V3 = -2/5.
    check({"Q simplest with Re",
           "V1 1 0 AC 1\nR1 1 2 1\nQ1 3 2 4\nRE 4 0 1\nRL 3 0 1\n",
           {{"GPI1", 1}, {"gm1", 2}},
           {{"V2", 0.8}, {"V4", 0.6}, {"V3", -0.4}}});
    // QB: base current GPI V2 times b flows from C to E.
    //   V2 = 1 / (1 + GPI) = 1/2; V3 = -b GPI V2 / GL = -25 for b = 50.
    check({"QB",
           "V1 1 0 AC 1\nR1 1 2 1\nQB1 3 2 0\nRL 3 0 1\n",
           {{"GPI1", 1}, {"b1", 50}},
           {{"V2", 0.5}, {"V3", -25.0}}});

    // QH at s: node 2 (base), node 3 (collector), Gs = GL = 1.
    //   (V2 - 1) + (GPI + s CPI) V2 + s CMU (V2 - V3) = 0
    //   gm V2 + (GO + 1) V3 + s CMU (V3 - V2) = 0
    const cplx s(0.4, 1.3);
    const double gpi = 0.5, cpi = 0.2, cmu = 0.1, gm = 4, go = 0.25;
    const cplx a11 = 1.0 + gpi + s * cpi + s * cmu, a12 = -s * cmu;
    const cplx a21 = gm - s * cmu, a22 = go + 1.0 + s * cmu;
    const cplx det = a11 * a22 - a12 * a21;
    const cplx v2 = a22 / det, v3 = -a21 / det;
    check({"QH",
           "V1 1 0 AC 1\nR1 1 2 1\nQH1 3 2 0\nRL 3 0 1\n",
           {{"GPI1", gpi}, {"sCPI1", cpi}, {"sCMU1", cmu}, {"gm1", gm}, {"GO1", go}},
           {{"V2", v2}, {"V3", v3}}},
          s);
}

TEST(Vuv1CircuitLaws, FieldEffectModels) {
    const cplx s(0.4, 1.3);
    // MH with the source at node 2 (RS = 1) and the bulk grounded, gate
    // driven at 1 V, drain node 3 with RD = 1. The device current from D
    // to S is I = GM (1 - V2) + GMB (0 - V2).
    //   node 2: V2 + GDS (V2 - V3) + sCGS (V2 - 1) + sCBS V2 - I = 0
    //   node 3: V3 + GDS (V3 - V2) + sCGD (V3 - 1) + sCBD V3 + I = 0
    const double GM = 3, GMB = 0.5, GDS = 0.2, CGS = 0.3, CGD = 0.05, CBD = 0.07, CBS = 0.11,
                 CGB = 0.13;
    const cplx a11 = 1.0 + GDS + s * CGS + s * CBS + GM + GMB, a12 = -GDS;
    const cplx a21 = -GDS - GM - GMB, a22 = 1.0 + GDS + s * CGD + s * CBD;
    const cplx b1 = s * CGS + GM, b2 = s * CGD - GM;
    const cplx det = a11 * a22 - a12 * a21;
    const cplx v2 = (b1 * a22 - a12 * b2) / det, v3 = (a11 * b2 - a21 * b1) / det;
    check({"MH, source above bulk",
           "V1 1 0 AC 1\nMH1 3 1 2 0\nRS 2 0 1\nRD 3 0 1\n",
           {{"GM1", GM},
            {"GMB1", GMB},
            {"GDS1", GDS},
            {"sCGS1", CGS},
            {"sCGD1", CGD},
            {"sCBD1", CBD},
            {"sCBS1", CBS},
            {"sCGB1", CGB}},
           {{"V2", v2}, {"V3", v3}}},
          s);
    // ML, source and bulk grounded: V3 = -GM / (GDS + 1).
    check({"ML",
           "V1 1 0 AC 1\nML2 3 1 0 0\nRD 3 0 1\n",
           {{"GM2", 3}, {"GDS2", 0.5}},
           {{"V3", -2.0}}});
    // Simplest M with the bulk at node 2 held at 1 V too: GM + GMB drive.
    check({"M simplest with bulk",
           "V1 1 0 AC 1\nM3 3 1 0 1\nRD 3 0 1\n",
           {{"GM3", 3}, {"GMB3", 1}},
           {{"V3", -4.0}}});
    // J simplest and JL: V3 = -gm / (GL + GDS).
    check({"J", "V1 1 0 AC 1\nJ1 3 1 0\nRD 3 0 1\n", {{"gm1", 2}}, {{"V3", -2.0}}});
    check({"JL", "V1 1 0 AC 1\nJL1 3 1 0\nRD 3 0 1\n", {{"gm1", 2}, {"GDS1", 1}}, {{"V3", -1.0}}});
    // BH, gate fed through 1 ohm at node 2:
    //   node 2: (V2 - 1) + sCGS V2 + sCGD (V2 - V3) = 0
    //   node 3: gm V2 + (1 + GDS) V3 + sCGD (V3 - V2) = 0
    const double gm = 2, gds = 0.5, cgs = 0.3, cgd = 0.1;
    const cplx c11 = 1.0 + s * cgs + s * cgd, c12 = -s * cgd;
    const cplx c21 = gm - s * cgd, c22 = 1.0 + gds + s * cgd;
    const cplx d = c11 * c22 - c12 * c21;
    check({"BH",
           "V1 1 0 AC 1\nR1 1 2 1\nBH1 3 2 0\nRD 3 0 1\n",
           {{"gm1", gm}, {"GDS1", gds}, {"sCGS1", cgs}, {"sCGD1", cgd}},
           {{"V2", c22 / d}, {"V3", -c21 / d}}},
          s);
    // DH from node 2 to ground behind 1 ohm: V2 = 1 / (1 + GD + sCD).
    check({"DH",
           "V1 1 0 AC 1\nR1 1 2 1\nDH1 2 0\n",
           {{"GD1", 2}, {"sCD1", 0.5}},
           {{"V2", 1.0 / (3.0 + s * 0.5)}}},
          s);
}

TEST(Vuv1CircuitLaws, RcAndRlDividers) {
    const cplx s(1e5, 3e5);
    check({"RC lowpass",
           "V1 1 0 AC 1\nR1 1 2 1K\nC1 2 0 1N\n",
           {},
           {{"V2", 1.0 / (1.0 + s * 1e3 * 1e-9)}}},
          s);
    // Inductor to ground after a resistor: V2 = sL / (R + sL).
    check({"RL highpass",
           "V1 1 0 AC 1\nR1 1 2 1K\nL1 2 0 10M\n",
           {},
           {{"V2", s * 1e-2 / (1e3 + s * 1e-2)}}},
          s);
    // Series LC into a load, the inductor written with a negative sign
    // flips its symbol: -sL behaves as an inductance of -L.
    check(
        {"negative inductor", "V1 1 0 AC 1\n-L1 1 2 1\nR1 2 0 1\n", {}, {{"V2", 1.0 / (1.0 - s)}}},
        s);
}
