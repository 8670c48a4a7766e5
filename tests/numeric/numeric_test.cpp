// The numeric system G + sC, its eigenvalues and the response, against
// hand-derived circuits.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "numeric/numeric.h"

using namespace tarvel::numeric;

namespace {

// Unity-gain Sallen-Key low pass as the matrix file gives it (nodes 1..3,
// the op amp's output merged into node 3).
const std::vector<std::vector<std::string>> sallen_key = {
    {"-G1", "+G1+G2+sC1", "-sC1-G2"},
    {"0", "-G2", "+G2+sC2"},
    {"+1", "0", "0"},
};
const std::vector<std::string> sallen_key_sources = {"0", "0", "+1"};
const std::vector<std::string> sallen_key_unknowns = {"V1", "V2", "V3"};

// R = 10k, C1 = 40n, C2 = 2.5n: s**2 1e-16 + s 5e-13 + 1e-8, so
// s = -2500 +- j sqrt(1e8 - 2500**2), wo = 1e4 rad/s, Q = 1e4 / 5000 = 2.
const Values sk_values = {{"G1", 1e-4}, {"G2", 1e-4}, {"sC1", 40e-9}, {"sC2", 2.5e-9}};

void expect_root(cplx got, cplx want, double rel = 1e-9) {
    EXPECT_LE(std::abs(got - want), rel * std::abs(want) + 1e-300) << got << " vs " << want;
}

}  // namespace

TEST(NumericPencil, SallenKeyPolesFromTheBorderedPencil) {
    auto p = build_pencil(sallen_key, sallen_key_sources, sk_values);
    ASSERT_TRUE(p);
    auto f = linear_ratio("V3/V1", sallen_key_unknowns);
    ASSERT_TRUE(f && f->den);
    Eigen::MatrixXd G, C;
    border(*p, *f->den, G, C);
    auto poles = pencil_roots(G, C);
    ASSERT_TRUE(poles);
    ASSERT_EQ(poles->size(), 2u);
    const double im = std::sqrt(1e8 - 2500.0 * 2500.0);
    expect_root((*poles)[0], cplx(-2500, -im));
    expect_root((*poles)[1], cplx(-2500, im));
    EXPECT_NEAR(root_q((*poles)[1]), 2.0, 1e-9);
    EXPECT_NEAR(root_hz((*poles)[1]), 1e4 / (2 * std::numbers::pi), 1e-6);
    border(*p, f->num, G, C);
    auto zeros = pencil_roots(G, C);
    ASSERT_TRUE(zeros);
    EXPECT_TRUE(zeros->empty());
    // The determinant alone (V3 over the source): the same two poles.
    auto det_roots = pencil_roots(p->G, p->C);
    ASSERT_TRUE(det_roots);
    EXPECT_EQ(det_roots->size(), 2u);
    // H(j wo) = 1 / (j / Q) = -jQ.
    const cplx h = evaluate(*p, *f, cplx(0, 1e4));
    expect_root(h, cplx(0, -2));
}

// High pass C then R: V2/V1 = sC / (sC + G), a zero at the origin and a
// pole at -G/C = -1e6 rad/s with G = 1e-3, C = 1e-9.
TEST(NumericPencil, ZeroAtTheOriginAndAnInfiniteEigenvalue) {
    const std::vector<std::vector<std::string>> y = {{"-sC1", "+sC1+G1"}, {"+1", "0"}};
    const Values v = {{"G1", 1e-3}, {"sC1", 1e-9}};
    auto p = build_pencil(y, {"0", "+1"}, v);
    ASSERT_TRUE(p);
    auto f = linear_ratio("V2 / V1", {"V1", "V2"});
    ASSERT_TRUE(f);
    Eigen::MatrixXd G, C;
    border(*p, f->num, G, C);
    auto zeros = pencil_roots(G, C);
    border(*p, *f->den, G, C);
    auto poles = pencil_roots(G, C);
    ASSERT_TRUE(zeros && poles);
    ASSERT_EQ(zeros->size(), 1u);
    EXPECT_EQ((*zeros)[0], cplx(0));
    ASSERT_EQ(poles->size(), 1u);
    expect_root((*poles)[0], cplx(-1e6, 0));
}

TEST(NumericPencil, SingularPencilAndMissingValues) {
    // Two equal rows: det is zero for every s.
    const std::vector<std::vector<std::string>> y = {{"+G1", "+sC1"}, {"+G1", "+sC1"}};
    auto p = build_pencil(y, {"+1", "0"}, {{"G1", 1.0}, {"sC1", 1.0}});
    ASSERT_TRUE(p);
    EXPECT_FALSE(pencil_roots(p->G, p->C));
    EXPECT_FALSE(build_pencil(y, {"+1", "0"}, {{"G1", 1.0}}));  // C1 has no value
    EXPECT_FALSE(
        build_pencil({{"+sC1*sC2"}}, {"+1"}, {{"sC1", 1.0}, {"sC2", 1.0}}));  // s**2 in an entry
}

// The finite-GBP op amp: k1 = 1/GBP in Hz; 1/A(s) = s k1 / (2 pi). Its
// determinant from the error analysis of the same circuit with C1 = C2:
//   D = s2C1C2 + sC2(G1+G2) + G1G2 + (s/wt)(s2C1C2 + sC2(G1+G2) + sC1G2 + G1G2).
TEST(NumericPencil, FiniteGainBandwidthAddsAPole) {
    const std::vector<std::vector<std::string>> y = {
        {"-G1", "+G1+G2+sC1", "-G2", "-sC1"},
        {"0", "-G2", "+G2+sC2", "0"},
        {"+1", "0", "0", "0"},
        {"0", "0", "-1", "+1+k1"},
    };
    const Values v = {{"G1", 1e-4}, {"G2", 1e-4}, {"sC1", 1e-8}, {"sC2", 1e-8}, {"k1", 1e-6}};
    const std::vector<std::string> src = {"0", "0", "+1", "0"};
    auto ideal = build_pencil(y, src, v, KSymbols::ideal);
    auto finite = build_pencil(y, src, v, KSymbols::finite_gbp);
    ASSERT_TRUE(ideal && finite);
    auto pi = pencil_roots(ideal->G, ideal->C);
    auto pf = pencil_roots(finite->G, finite->C);
    ASSERT_TRUE(pi && pf);
    ASSERT_EQ(pi->size(), 2u);
    for (cplx r : *pi) expect_root(r, cplx(-1e4, 0), 1e-6);  // a double pole: half the digits
    ASSERT_EQ(pf->size(), 3u);
    const double wt = 2 * std::numbers::pi * 1e6, g = 1e-4, c = 1e-8;
    for (cplx s : *pf) {
        const cplx base = s * s * c * c + s * c * 2.0 * g + g * g;
        const cplx d = base + (s / wt) * (s * s * c * c + s * c * 2.0 * g + s * c * g + g * g);
        const double scale =
            std::abs(s * s * c * c) + std::abs(s * c * 2.0 * g) + g * g +
            std::abs(s / wt) * (std::abs(s * s * c * c) + 3 * std::abs(s * c * g) + g * g);
        EXPECT_LE(std::abs(d), 1e-10 * scale) << s;
    }
}

TEST(NumericForms, EquationsThatAreRatiosOfLinearForms) {
    const std::vector<std::string> u = {"V1", "V2", "V3"};
    struct Case {
        const char* text;
        std::vector<double> num;
        std::vector<double> den;  // empty: no denominator form
        bool linear;
    } cases[] = {
        {"V3/V1", {0, 0, 1}, {1, 0, 0}, true},
        {"(V2-V3)/V1", {0, 1, -1}, {1, 0, 0}, true},
        {"[V2-V3]/{V1}", {0, 1, -1}, {1, 0, 0}, true},
        {"v3/v1", {0, 0, 1}, {1, 0, 0}, true},
        {"V(2,3)", {0, 1, -1}, {}, true},
        {"V(3)/V(1)", {0, 0, 1}, {1, 0, 0}, true},
        {"2*V3", {0, 0, 2}, {}, true},
        {"V3*2/(V1+V2)", {0, 0, 2}, {1, 1, 0}, true},
        {"V3/4", {0, 0, 0.25}, {}, true},
        {"-V2", {0, -1, 0}, {}, true},
        {"V2*V3", {}, {}, false},
        {"V3+1", {}, {}, false},
        {"V3/V1/V2", {}, {}, false},
        {"1/V1", {}, {}, false},
        {"V4", {}, {}, false},
        {"V3/0", {}, {}, false},
    };
    for (const auto& c : cases) {
        auto f = linear_ratio(c.text, u);
        ASSERT_EQ(f.has_value(), c.linear) << c.text;
        if (!f) continue;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ(f->num(static_cast<Eigen::Index>(i)), c.num[i]) << c.text;
        ASSERT_EQ(f->den.has_value(), !c.den.empty()) << c.text;
        if (!f->den) continue;
        for (size_t i = 0; i < 3; ++i)
            EXPECT_DOUBLE_EQ((*f->den)(static_cast<Eigen::Index>(i)), c.den[i]) << c.text;
    }
}

TEST(NumericPolynomial, CoefficientsRootsAndAsymptotes) {
    auto c = coefficients("+sC2*sC1+sC2*G2+sC2*G1+G2*G1", sk_values);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->size(), 3u);
    EXPECT_DOUBLE_EQ((*c)[2], 40e-9 * 2.5e-9);
    EXPECT_DOUBLE_EQ((*c)[1], 2.5e-9 * 2e-4);
    EXPECT_DOUBLE_EQ((*c)[0], 1e-8);
    EXPECT_FALSE(coefficients("+G3", sk_values));
    // (s + 1)(s + 1e3)(s + 1e6) s**2: coefficients over nine decades.
    const std::vector<double> p = {0, 0, 1e9, 1e9 + 1e6 + 1e3, 1e6 + 1e3 + 1, 1};
    auto r = polynomial_roots(p);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_EQ(r[0], cplx(0));
    EXPECT_EQ(r[1], cplx(0));
    expect_root(r[2], -1.0);
    expect_root(r[3], -1e3);
    expect_root(r[4], -1e6);
    // s / (2 s**2 + 4): zero gain at DC rising as s/4; falls as 1/(2s).
    auto lo = low_frequency({0, 1}, {4, 0, 2});
    auto hi = high_frequency({0, 1}, {4, 0, 2});
    EXPECT_TRUE(lo.defined && hi.defined);
    EXPECT_DOUBLE_EQ(lo.gain, 0.25);
    EXPECT_EQ(lo.power, 1);
    EXPECT_DOUBLE_EQ(hi.gain, 0.5);
    EXPECT_EQ(hi.power, -1);
    EXPECT_FALSE(low_frequency({0}, {1}).defined);
}

TEST(NumericResponse, RangeFromRootsAndUnwrappedPhase) {
    // A pole at 1591.55 Hz: 100 Hz to 100 kHz, 20 points a decade.
    auto f = plot_frequencies({cplx(-1e4, 0)}, {});
    ASSERT_EQ(f.size(), 61u);
    EXPECT_DOUBLE_EQ(f.front(), 100);
    EXPECT_NEAR(f.back(), 1e5, 1e-6);
    EXPECT_NEAR(f[1] / f[0], std::pow(10.0, 0.05), 1e-12);
    // Without roots: 1 Hz to 1 GHz.
    auto g = plot_frequencies({}, {cplx(0)});
    EXPECT_DOUBLE_EQ(g.front(), 1);
    EXPECT_NEAR(g.back(), 1e9, 1e-3);
    EXPECT_EQ(g.size(), 181u);
    // Phases -170, +170 (= -190), +10 (= -350), -100 (= -460): no jumps.
    auto deg = [](double d) { return std::polar(1.0, d * std::numbers::pi / 180); };
    auto pts = response({1, 2, 3, 4}, {deg(-170), deg(170), deg(10), deg(-100)});
    ASSERT_EQ(pts.size(), 4u);
    EXPECT_NEAR(pts[0].degrees, -170, 1e-9);
    EXPECT_NEAR(pts[1].degrees, -190, 1e-9);
    EXPECT_NEAR(pts[2].degrees, -350, 1e-9);
    EXPECT_NEAR(pts[3].degrees, -460, 1e-9);
    EXPECT_NEAR(pts[0].db, 0, 1e-12);
}

TEST(NumericRoots, CoincidingPairsCancel) {
    std::vector<cplx> poles = {cplx(-1, 0), cplx(-5, 2), cplx(-5, -2)};
    std::vector<cplx> zeros = {cplx(-5, 2.0000000001), cplx(-3, 0)};
    EXPECT_EQ(cancel_pairs(poles, zeros), 1);
    EXPECT_EQ(poles.size(), 2u);
    ASSERT_EQ(zeros.size(), 1u);
    EXPECT_EQ(zeros[0], cplx(-3, 0));
}
