// Two elements that give one symbol would share one value in every later
// stage: the netlist is refused, except for two lines of one name and one
// value (a matched pair), which are kept with a warning.
#include <gtest/gtest.h>

#include "vuv1/mtx_solve.h"

using namespace vuv1_test;

namespace {

std::string clash(const std::string& a, const std::string& b, const std::string& symbol) {
    return "\n\n" + a + " and " + b + " both give the symbol " + symbol +
           ": rename one of them. (VUV1 : getnodes)\n";
}

std::string values_differ(const std::string& name, const std::string& symbol) {
    return "\n\nTwo lines named " + name + " give the symbol " + symbol +
           " with different values: rename one of them. (VUV1 : getnodes)\n";
}

}  // namespace

TEST(Vuv1SymbolClash, RefusedWithBothNamesAndTheSymbol) {
    // The matrix file's reader folds gm1 and GM1 into one name, so the
    // transistor's gm and the source's gain would be one symbol.
    const std::pair<const char*, std::string> cases[] = {
        {"Q1 3 2 0\nG1 3 0 2 0 1m\n", clash("Q1", "G1", "GM1")},
        {"RM1 3 0 1k\nG1 3 0 2 0 1m\n", clash("RM1", "G1", "GM1")},
        {"G1 3 0 2 0 1m\nM1 3 2 0 0\n", clash("G1", "M1", "GM1")},
        {"Q1 3 2 0\nQL1 3 2 0\n", clash("Q1", "QL1", "GM1")},
        {"XOTA1 2 0 3\nG1 3 0 2 0 1m\n", clash("XOTA1", "G1", "GM1")},
        {"QH1 3 2 0\nCPI1 2 0 1p\n", clash("QH1", "CPI1", "sCPI1")},
        {"VSC1 2 0\nF1 3 0 VSC1 10\nQB1 3 2 0\n", clash("F1", "QB1", "B1")},
        {"R1 2 3 1k\nR1 3 0 2k\n", values_differ("R1", "G1")},
        {"R1 2 3 1k\nR1 3 0\n", values_differ("R1", "G1")},
        {"C1 2 0 1n\nC1 3 0 2n\n", values_differ("C1", "sC1")},
    };
    for (const auto& [lines, message] : cases)
        EXPECT_EQ(
            fatal_of(std::string("T\nV1 1 0 AC 1\nR9 1 2 1k\n") + lines + "R8 3 0 1k\n.END\n"),
            message)
            << lines;
}

TEST(Vuv1SymbolClash, DistinctSymbolsAreAccepted) {
    // H1 gives RM1, the resistor RM1 the conductance GM1; EK1 gives K1 and
    // the op amp k1, which stay apart; I1/R2 names R2's conductance.
    const char* cases[] = {
        "VSC1 2 0\nH1 3 0 VSC1 1k\nRM1 3 0 1k\n",
        "EK1 3 0 2 0 2\nXNOA1 0 3 4\nR4 4 0 1k\n",
        "R2 2 0 1k\nI1/R2 0 3 ac\n",
        "G1 3 0 2 0 1m\nR1 2 0 1k\n",
    };
    for (const char* lines : cases)
        EXPECT_EQ(
            fatal_of(std::string("T\nV1 1 0 AC 1\nR9 1 2 1k\n") + lines + "R8 3 0 1k\n.END\n"), "")
            << lines;
}

TEST(Vuv1SymbolClash, MatchedPairIsKeptWithOneWarning) {
    // 2k resistors from node 2 to ground, fed through 1k, share G2 = 1/2k:
    // two give V2/V1 = G1 / (G1 + 2 G2) = 1m / 2m = 0.5, three (the value
    // written three ways) 1m / 2.5m = 0.4. The warning comes once per name.
    const std::tuple<const char*, double> cases[] = {
        {"R2 2 0 2k\nR2 2 0 2k\n", 0.5},
        {"R2 2 0 2k\nR2 2 0 2000\nR2 2 0 2K\n", 0.4},
    };
    for (const auto& [lines, ratio] : cases) {
        SCOPED_TRACE(lines);
        tarvel::vuv1::Vuv1 run;
        const std::string text =
            matrix_of(std::string("T\nV1 1 0 AC 1\nR1 1 2 1k\n") + lines + ".END\n", &run);
        EXPECT_EQ(run.log, "\nWarning: R2 is given twice with the same value; both give G2.\n");
        auto x = solve(parse_matrix_file(text), {});
        EXPECT_NEAR(std::abs(x.at("V2") / x.at("V1") - ratio), 0, 1e-12);
    }
}
