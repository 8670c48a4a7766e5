// Inputs the fuzz targets found, minimised, each with what the program must
// do with it now.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "algebra/algebra.h"
#include "common/fatal.h"
#include "rad2/evaluate.h"
#include "engine/determinant.h"
#include "rad2/rad2.h"
#include "report/report.h"
#include "vuv1/vuv1.h"

namespace {

using tarvel::Fatal;

std::string repeat(const std::string& term, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += term;
    return out;
}

// fuzz_matrix_file: VUV1's own RC low pass (entries +1 and 0) made the
// engine index an empty term pool. The determinant of
//   [-G1      +G1+sC1]
//   [+1       0      ]
// is 0*(-G1) - (+1)(+G1+sC1) = -G1-sC1, and with the source column (0, +1)
// in place of column 1 it is (-G1)(+1) - 0 = -G1.
TEST(FuzzRegression, UnitEntriesInTheEngine) {
    tarvel::SymMatrix y = {{"-G1", "+G1+sC1"}, {"+1", "+0"}};
    tarvel::AlgebraContext ctx;
    std::string det = tarvel::fast_determinant(y, false);
    std::string expected = "-G1-sC1";
    tarvel::reduce(ctx, det);
    tarvel::reduce(ctx, expected);
    EXPECT_EQ(det, expected);

    tarvel::SymMatrix with_source = {{"-G1", "+0"}, {"+1", "+1"}};
    det = tarvel::fast_determinant(with_source, false);
    EXPECT_EQ(det, "-G1");

    // The unit term alone, and a unit entry against a k entry under truncation.
    EXPECT_EQ(tarvel::fast_determinant({{"+1"}}, false), "+1");
    det = tarvel::fast_determinant({{"+1", "+k1"}, {"+k1", "+1"}}, true);
    EXPECT_EQ(det, "+1");  // 1*1 - k1*k1, the k1**2 term truncated
}

// A run of 32767*32767 in the equation check asked multiply for 10**9 unit
// terms and then ended the stage. The check now refuses the equation at
// once with a message of its own, and a computation that passes the
// context's limit gives its result up with that message, so the dialogue
// goes on with the next equation.
TEST(FuzzRegression, HugeProductRefusesTheEquationNotTheRun) {
    const std::string det = "+G1*sC1";
    const std::string num = "+G1";
    tarvel::rad2::EquationSource src;
    src.unknowns = {"V1", "V2"};
    src.has_denominator = [] { return true; };
    src.denominator = [&]() -> const std::string& { return det; };
    int asked_v2 = 0;
    src.numerator = [&](int k) -> const std::string& {
        asked_v2 += k == 1;
        return num;
    };

    tarvel::AlgebraContext ctx;
    tarvel::rad2::EvalState check{ctx, src, {}};
    std::string text = "V1 * 32767*32767";
    EXPECT_FALSE(
        tarvel::rad2::evaluate_equation(text, tarvel::rad2::EvalMode::validate, check).has_value());
    EXPECT_EQ(check.message, "Too many terms in [ V1*32767*32767 ]");

    // Nested, the message names the whole equation, and what follows the
    // product that passed the limit is not worked out: V2's numerator is
    // never asked for.
    tarvel::AlgebraContext small = ctx;
    small.max_length = 1 << 16;
    tarvel::rad2::EvalState state{small, src, {}};
    text = "V1+(9999*V1)*9999/V1+V2";
    auto r = tarvel::rad2::evaluate_equation(text, tarvel::rad2::EvalMode::compute, state);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(state.message, "Too many terms in [ V1+(9999*V1)*9999/V1+V2 ]");
    EXPECT_EQ(asked_v2, 0);

    // A sum grows without any product: a hundred times 32767 (3 million
    // unit terms, half a minute of reductions) is refused by the check too.
    // (Under the check's own 1 MiB that takes a second in a plain build;
    // a smaller limit shows the same here at any build's speed.)
    std::string sum = "32767";
    for (int i = 1; i < 100; ++i) sum += "+32767";
    tarvel::AlgebraContext tighter = ctx;
    tighter.max_length = 1 << 18;
    tarvel::rad2::EvalState summed{tighter, src, {}};
    text = sum;
    EXPECT_FALSE(tarvel::rad2::evaluate_equation(text, tarvel::rad2::EvalMode::validate, summed)
                     .has_value());
    EXPECT_EQ(summed.message, "Too many terms in [ " + sum + " ]");

    // Just under the limit the same shape computes: 3*V1*3 is nine copies of
    // G1 over the determinant.
    tarvel::rad2::EvalState fine{small, src, {}};
    text = "3*V1*3";
    r = tarvel::rad2::evaluate_equation(text, tarvel::rad2::EvalMode::compute, fine);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(fine.message, "");
    EXPECT_EQ(r->num, repeat("+G1", 9));
}

TEST(FuzzRegression, ProductLimitCountsWhatTruncationDrops) {
    // 3200 k terms times 3200 k terms: every pair is second order in k, so
    // under truncation nothing is written and no limit is passed.
    const std::string ks = repeat("+k1*G1*G2*G3*G4*G5*G6*G7*G8", 3200);
    tarvel::AlgebraContext trunc{tarvel::Stage::rad2, true};
    const std::string none = tarvel::multiply(trunc, ks, ks);
    EXPECT_TRUE(none.empty() || none == "+0") << none.substr(0, 40);
    // Without truncation the same product would be 10**7 terms of 55 characters.
    tarvel::AlgebraContext plain{tarvel::Stage::rad2, false, std::size_t{256} << 20};
    try {
        tarvel::multiply(plain, ks, ks);
        FAIL() << "no message";
    } catch (const tarvel::ProductTooLong& f) {
        EXPECT_EQ(f.message, "\n\nOut of memory. (RAD2 : m_check)\n");
    }
    tarvel::AlgebraContext filter = tarvel::report_algebra(tarvel::Stage::zuz3);
    filter.max_length = std::size_t{256} << 20;
    try {
        tarvel::multiply(filter, ks, ks);
        FAIL() << "no message";
    } catch (const Fatal& f) {
        EXPECT_EQ(f.message, "\n\nOut of memory. (ZUZ3 : m_check)\n");
    }
    // Just below the limit nothing changes: 100 * 100 terms multiply out.
    const std::string small = repeat("+G1", 100);
    EXPECT_EQ(tarvel::count_terms(tarvel::multiply(plain, small, small)), 10000u);
}

// fuzz_equation: 3C/32767*s is 32767 unit terms through every rational
// operation; bounded, and quick in a plain build.
TEST(FuzzRegression, LargestWholeNumberStaysQuick) {
    const std::string det = "+G1*sC1";
    const std::string num = "+G1";
    tarvel::rad2::EquationSource src;
    src.unknowns = {"V1"};
    src.has_denominator = [] { return true; };
    src.denominator = [&]() -> const std::string& { return det; };
    src.numerator = [&](int) -> const std::string& { return num; };
    tarvel::AlgebraContext ctx;
    for (auto mode : {tarvel::rad2::EvalMode::validate, tarvel::rad2::EvalMode::compute}) {
        tarvel::rad2::EvalState state{ctx, src, {}};
        std::string text = "3C/32767*s";
        auto r = tarvel::rad2::evaluate_equation(text, mode, state);
        ASSERT_TRUE(r.has_value());
        tarvel::reduce(ctx, r->num);
        tarvel::reduce(ctx, r->den);
        EXPECT_EQ(tarvel::count_terms(r->den), 32767u);
    }
}

}  // namespace

namespace {

// fuzz_netlist: a high node number once made a dense matrix of that size
// whose unused rows the reductions removed again. The result is the
// two-resistor divider, quickly.
TEST(FuzzRegression, SparseNodeNumbers) {
    tarvel::vuv1::Vuv1 run;
    std::string m = tarvel::vuv1::netlist_to_matrix(
        "DIVIDER\nV1 1 0 AC 1\nR1 1 1000 1K\nR2 1000 0 1K\n.END\n", run);
    EXPECT_NE(m.find("MATRIX SIZE = 2 x 2"), std::string::npos) << m;
    EXPECT_NE(m.find("V1000"), std::string::npos) << m;

    // Storage follows the netlist, not the highest node number: node 5000
    // costs no more than node 1000.
    tarvel::vuv1::Vuv1 big;
    std::string b = tarvel::vuv1::netlist_to_matrix("BIG\nR1 1 5000 1K\n.END\n", big);
    EXPECT_NE(b.find("MATRIX SIZE = 2 x 2"), std::string::npos) << b;
    EXPECT_NE(b.find("V5000"), std::string::npos) << b;
}

// fuzz_netlist: a node field one digit past the largest number accepted
// overflowed while it was being read; it is refused before that.
TEST(FuzzRegression, NodeNumberOneDigitTooLong) {
    for (const char* field :
         {"9999999999999999990", "99999999999999999999999", "1000000000000000000"}) {
        tarvel::vuv1::Vuv1 run;
        try {
            tarvel::vuv1::netlist_to_matrix(std::string("T\nR1 1 ") + field + " 1K\n.END\n", run);
            ADD_FAILURE() << "no message for " << field;
        } catch (const tarvel::Fatal& f) {
            EXPECT_EQ(f.message, "\n\nNode number too large for: R1 (VUV1 : getnodes)\n");
        }
    }
    tarvel::vuv1::Vuv1 run;
    std::string m = tarvel::vuv1::netlist_to_matrix("T\nR1 1 999999999999999999 1K\n.END\n", run);
    EXPECT_NE(m.find("MATRIX SIZE = 2 x 2"), std::string::npos) << m;
}

}  // namespace

namespace {

// fuzz_equation: chains such as V3/C/23/C/22/1/11 spent their time reading
// terms one by one from long expressions of one sign; each read searched the
// rest of the expression for the other sign. A pass is linear now.
TEST(FuzzRegression, ReadingTermsOfAOneSignedExpressionIsLinear) {
    const std::string expr = repeat("+G1*sC2", 200000);
    tarvel::AlgebraContext ctx;
    std::string term;
    size_t count = 0;
    for (size_t pos = 0; pos < expr.size(); ++count) pos = tarvel::getterm(ctx, expr, pos, term);
    EXPECT_EQ(count, 200000u);
    EXPECT_EQ(term, "+G1*sC2");
    std::string copy = expr;
    EXPECT_TRUE(tarvel::divide_out(ctx, "G1", copy));
    EXPECT_EQ(copy.substr(0, 8), "+sC2+sC2");
}

}  // namespace
