// One current sensed by several controlled sources: the circuit is sound
// and every source sees the same current. Node voltages worked out by hand.
#include <gtest/gtest.h>

#include "vuv1/mtx_solve.h"

using namespace vuv1_test;

namespace {

struct SharedCase {
    const char* what;
    std::string netlist;
    std::map<std::string, cplx> expect;
};

}  // namespace

TEST(Vuv1SharedVsc, EverySourceNamingOneVscSeesItsCurrent) {
    const SharedCase cases[] = {
        // 1 A flows through VSC1 (1 V over 1 ohm into a short to ground):
        // F1 draws 5 A out of node 2, H1 holds node 4 at 3 V.
        {"F then H",
         "V1 1 0 AC 1\nR1 1 3 1\nVSC1 3 0\nF1 2 0 VSC1 5\nR2 2 0 1\nH1 4 0 VSC1 3\nR4 4 0 1\n",
         {{"V2", -5.0}, {"V4", 3.0}}},
        {"H then F, VSC line last",
         "V1 1 0 AC 1\nR1 1 3 1\nH1 4 0 VSC1 3\nR4 4 0 1\nF1 2 0 VSC1 5\nR2 2 0 1\nVSC1 3 0\n",
         {{"V2", -5.0}, {"V4", 3.0}}},
        {"two F and two H",
         "V1 1 0 AC 1\nR1 1 3 1\nVSC1 3 0\nF1 2 0 VSC1 5\nR2 2 0 1\nF2 0 5 VSC1 2\nR5 5 0 1\n"
         "H1 4 0 VSC1 3\nR4 4 0 1\nH2 6 0 VSC1 4\nR6 6 0 1\n",
         {{"V2", -5.0}, {"V5", 2.0}, {"V4", 3.0}, {"V6", 4.0}}},
        // VSC1 between two live nodes: 1 V over 2 ohm in series, 0.5 A.
        {"VSC off ground",
         "V1 1 0 AC 1\nR1 1 3 1\nVSC1 3 4\nR3 4 0 1\nF1 2 0 VSC1 4\nR2 2 0 1\nH1 5 0 VSC1 6\nR5 5 "
         "0 1\n",
         {{"V2", -2.0}, {"V5", 3.0}, {"V3", 0.5}}},
        // The sensed current also feeds back: H1 lifts the bottom of R3 by
        // 2 i, so 1 = i (1 + 1) + 2 i and i = 1/4; F1 puts 4 i into node 2.
        {"sensed current depends on a source that senses it",
         "V1 1 0 AC 1\nR1 1 3 1\nVSC1 3 4\nR3 4 5 1\nF1 0 2 VSC1 4\nR2 2 0 1\nH1 5 0 VSC1 2\n",
         {{"V2", 1.0}, {"V5", 0.5}, {"V3", 0.75}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text;
        ASSERT_NO_THROW(text = matrix_of("T\n" + c.netlist + ".END\n"));
        std::map<std::string, cplx> x;
        ASSERT_NO_THROW(x = solve(parse_matrix_file(text), {}, cplx(0.3, 0.7))) << text;
        for (const auto& [node, want] : c.expect) {
            ASSERT_TRUE(x.count(node)) << node << " missing in\n" << text;
            EXPECT_NEAR(std::abs(x[node] - want), 0, 1e-9) << node << " = " << x[node] << "\n"
                                                           << text;
        }
    }
}
