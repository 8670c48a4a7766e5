// DOD4's analysis and report: the Qo and fo block, the two error passes,
// the numerical evaluation, and the numbers checked against the poles of
// the real circuit, whose op amps have the gain 2*PI*GBP/s.
#include <gtest/gtest.h>

#include <complex>
#include <functional>
#include <numbers>

#include "dod4_support.h"

using namespace tarvel;
using namespace tarvel::dod4;
using namespace dod4_test;
using tarvel_test::TempDir;

namespace {

const std::string qo_fo_box = "\t\t*************\n\t\t* Qo and fo *\n\t\t*************\n";
const std::string first_box =
    "\n\t\t**********************************\n"
    "\t\t* DQo/Qo = (D2-D0)foQo - Dfo/fo  *\n"
    "\t\t**********************************\n"
    "\nD2-D0:\t\twhere k{i} = 1/GBP{i}\n"
    "\nThe numerator is:\n";
const std::string second_box =
    "\n\t\t*****************************\n"
    "\t\t* Dfo/fo = (D2-D1)fo/(2Qo)  *\n"
    "\t\t*****************************\n"
    "\nD2-D1 :\t\twhere k{i} = 1/GBP{i}\n"
    "\nThe numerator is:\n";
const std::string numeric_box =
    "\n\t\t*****************************\n"
    "\t\t*   NUMERICAL  EVALUATION   *\n"
    "\t\t*****************************\n";

// The text of the first pass (between the two boxes) and of the second.
std::string first_pass(const std::string& report) {
    auto from = report.find(first_box);
    auto to = report.find(second_box);
    if (from == std::string::npos || to == std::string::npos) return "(no first pass)";
    from += first_box.size();
    return report.substr(from, to - from);
}

std::string second_pass(const std::string& report) {
    auto from = report.find(second_box);
    if (from == std::string::npos) return "(no second pass)";
    from += second_box.size();
    auto to = report.find(numeric_box, from);
    return report.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// Sallen-Key unity-gain low pass: R1 from the input to node a, R2 from a to
// b, C1 from a to the output, C2 from b to ground, a follower from b to the
// output. With the follower's inverse gain k, eliminating the output gives
//   (1+k)(G1+G2+sC1)(G2+sC2) - G2((1+k)G2 + sC1)
// = sC1 sC2 + sC2(G1+G2) + G1 G2 + k(sC1 sC2 + sC2(G1+G2) + sC1 G2 + G1 G2).
const std::vector<std::string> sallen_key = {
    "+sC1*sC2*k1", "+sC1*sC2", "+sC2*G1*k1", "+sC2*G2*k1", "+sC1*G2*k1",
    "+sC2*G1",     "+sC2*G2",  "+G2*G1*k1",  "+G2*G1",
};

// Multiple-feedback low pass: R1 from the input to node a, R2 from a to the
// output, C1 from a to ground, R3 from a to the inverting input b, C2 from b
// to the output, the non-inverting input grounded. With b = -k*out:
//   (S+sC1)(sC2 + k sC2 + k G3) + G2 G3 - k G3 G3,  S = G1+G2+G3.
const std::vector<std::string> multiple_feedback = {
    "+sC1*sC2*k1", "+sC1*sC2", "+sC2*G1*k1", "+sC2*G2*k1", "+sC2*G3*k1", "+sC1*G3*k1",
    "+sC2*G1",     "+sC2*G2",  "+sC2*G3",    "+G3*G1*k1",  "+G3*G2*k1",  "+G3*G2",
};

using cplx = std::complex<double>;
constexpr double two_pi = 2.0 * std::numbers::pi;

// The root of det near `s`, by Newton's method with a central difference.
cplx pole_near(const std::function<cplx(cplx)>& det, cplx s) {
    for (int i = 0; i < 200; ++i) {
        cplx h = std::abs(s) * 1e-7;
        cplx slope = (det(s + h) - det(s - h)) / (2.0 * h);
        cplx step = det(s) / slope;
        s -= step;
        if (std::abs(step) < 1e-14 * std::abs(s)) break;
    }
    return s;
}

struct FoQo {
    double fo;
    double qo;
};

FoQo of_pole(cplx s) { return {std::abs(s) / two_pi, std::abs(s) / (-2.0 * s.real())}; }

// The upper pole of s^2 + (w/Q) s + w^2.
cplx ideal_pole(double fo, double qo) {
    double w = two_pi * fo;
    return w * cplx(-1.0 / (2.0 * qo), std::sqrt(1.0 - 1.0 / (4.0 * qo * qo)));
}

void expect_close(double measured, double predicted, double rel, const char* what) {
    EXPECT_NEAR(measured, predicted, rel * std::fabs(predicted)) << what;
}

}  // namespace

TEST(Dod4Report, SallenKeyWithoutValuesByteForByte) {
    TempDir dir;
    auto a = analyse(dir, sallen_key, nullptr, 0, "SALLEN KEY");
    ASSERT_EQ(a.outcome, Outcome::complete);
    // Qo = SQRT{C1 C2 G1 G2} / (C2 (G1+G2)); the C2 under the root cancels
    // once against the squared C2 of a1. (2 PI fo)**2 = G1 G2 / (C1 C2).
    // D2-D0 = k1 - k1 = 0. D2-D1 = k1 - k1 (C2 G1 + C2 G2 + C1 G2)/(C2 (G1+G2))
    // = -C1 k1 G2 / (C2 (G1+G2)).
    const std::string expected = "\nSALLEN KEY\n\n" + qo_fo_box +
                                 "\nQo is:\n\n"
                                 "SQRT{ + C1*G2*G1}\n" +
                                 std::string(23, '-') +
                                 "\n"
                                 "( + G1 + G2)*SQRT{ + C2}\n"
                                 "\n(2*PI*fo)**2 is:\n\n"
                                 "( + G2*G1)\n" +
                                 std::string(10, '-') +
                                 "\n"
                                 "( + C1*C2)\n" +
                                 first_box +
                                 "\n+0 TIMES\n"
                                 "\n + 1\n"
                                 "\nThe denominator is:\n\n( + sC2*sC1*G2*G1)*( + 1)\n" +
                                 second_box +
                                 "\n-C1*k1*G2 TIMES\n"
                                 "\n + 1\n"
                                 "\nThe denominator is:\n\n( + C2)*( + G2 + G1)\n";
    EXPECT_EQ(a.report, expected);
}

TEST(Dod4Report, NoKTermsGiveZeroNumeratorsAndZeroErrors) {
    TempDir dir;
    const std::vector<std::string> values = {"G1 0.001", "G2 0.001", "sC1 1e-06", "sC2 1e-06"};
    auto a = analyse(dir, {"+sC1*sC2", "+sC2*G1", "+G2*G1"}, &values);
    EXPECT_EQ(first_pass(a.report).substr(0, 11), "\n+0 TIMES\n\n");
    EXPECT_EQ(second_pass(a.report).substr(0, 11), "\n+0 TIMES\n\n");
    EXPECT_NE(a.report.find(numeric_box + "\nDfo/fo =      0\n\nDQo/Qo =      0\n"),
              std::string::npos)
        << a.report;
}

TEST(Dod4Report, KTermsOnlyInS1) {
    // a2 = C1 C2, a1 = C2 G1, a0 = G1 G2; K1 = k1 C2 G1, so D2-D0 = 0 and
    // D2-D1 = -K1/a1 = -k1. With 1e-3 and 1e-6 values: fo = 1000/(2 PI), Qo = 1.
    TempDir dir;
    const std::vector<std::string> values = {"G1 0.001", "G2 0.001", "sC1 1e-06", "sC2 1e-06",
                                             "k1 1e-06"};
    auto a = analyse(dir, {"+sC1*sC2", "+sC2*G1*k1", "+sC2*G1", "+G2*G1"}, &values);
    EXPECT_EQ(first_pass(a.report).substr(0, 11), "\n+0 TIMES\n\n");
    EXPECT_EQ(second_pass(a.report), "\n-k1 TIMES\n\n + 1\n\nThe denominator is: \n\n + 1\n");
    EXPECT_DOUBLE_EQ(a.state.d2_d0, 0.0);
    EXPECT_DOUBLE_EQ(a.state.d2_d1, -1e-6);
    const double fo = 1000.0 / two_pi;
    expect_close(number_after(a.report, "\nfo = "), fo, 1e-5, "fo");
    expect_close(number_after(a.report, "\n = "), 1.0, 1e-5, "Qo");
    expect_close(number_after(a.report, "\nDfo/fo = "), fo * -1e-6 / 2.0, 1e-5, "Dfo/fo");
    expect_close(number_after(a.report, "\nDQo/Qo = "), fo * 1e-6 / 2.0, 1e-5, "DQo/Qo");
}

TEST(Dod4Report, WithoutCommonFactorNoTimesLine) {
    // N = G1 sC5 sC6 k1 - sC1 sC2 G3 k2 has no factor in all its terms.
    TempDir dir;
    auto a = analyse(dir, {"+sC1*sC2", "+sC5*sC6*k1", "+sC1*G1", "+G1", "+G3*k2"}, nullptr);
    EXPECT_EQ(first_pass(a.report).rfind("\n + sC6*sC5*k1*G1 - sC2*sC1*k2*G3\n", 0), 0u)
        << a.report;
    EXPECT_EQ(a.report.find("NUMERICAL"), std::string::npos);
    EXPECT_EQ(a.report.find("\n = "), std::string::npos);
    EXPECT_EQ(a.report.find("\nfo"), std::string::npos);
}

TEST(Dod4Evaluation, WorkedExample) {
    // fo 1000, Qo 0.5, D2-D1 1e-6, D2-D0 2e-6: Dfo/fo = 1000e-6 / 1 = 0.001,
    // DQo/Qo = 1000 * 0.5 * 2e-6 - 0.001 = 0.
    char* buf = nullptr;
    size_t len = 0;
    Dod4 d;
    d.report.reset(open_memstream(&buf, &len));
    d.fo_value = 1000.0;
    d.qo_value = 0.5;
    d.d2_d1 = 1e-6;
    d.d2_d0 = 2e-6;
    numerical_evaluation(d);
    d.report.reset();
    EXPECT_EQ(std::string(buf, len), numeric_box + "\nDfo/fo =  0.001\n\nDQo/Qo =      0\n");
    std::free(buf);
}

TEST(Dod4Evaluation, UnformedFoAndQoAreSaidSo) {
    // a0/a2 < 0: neither the Qo number nor fo can be formed.
    TempDir dir;
    const std::vector<std::string> values = {"G1 0.001", "G2 0.001", "sC1 1e-06", "sC2 1e-06",
                                             "k1 1e-06"};
    auto a = analyse(dir, {"+sC1*sC2", "+sC2*G1*k1", "+sC2*G1", "-G2*G1"}, &values);
    EXPECT_EQ(a.report.find("\nfo = "), std::string::npos);
    EXPECT_EQ(a.report.find("\n = "), std::string::npos);
    // k1 = 1e-06: the op amp's GBP is 1 MHz, named before the numbers.
    const std::string line =
        "\nGBP of XNOA1 =  1e+06 Hz\n"
        "\nfo and Qo could not be formed (negative value under the square root): "
        "Dfo/fo and DQo/Qo are not evaluated.\n";
    ASSERT_GE(a.report.size(), line.size());
    EXPECT_EQ(a.report.substr(a.report.size() - line.size() - numeric_box.size()),
              numeric_box + line);
}

// No s**1 term in the ideal equation (a1 = 0, a lossless loop): D1 has no
// denominator, so D2-D1 and Dfo/fo are said not to be formed instead of a
// ratio "+1 over +1". D2-D0 = K2/a2 - K0/a0 is still written.
TEST(Dod4Report, NoIdealS1TermLeavesD2MinusD1Unformed) {
    TempDir dir;
    auto a = analyse(dir, {"+sC1*sC2", "+sC2*G1*k1", "+G2*G1"}, nullptr);
    const std::string box_head = second_box.substr(0, second_box.find("\nThe numerator is:"));
    ASSERT_NE(a.report.find(box_head), std::string::npos) << a.report;
    EXPECT_EQ(
        a.report.substr(a.report.find(box_head) + box_head.size()),
        "\nD2-D1 and Dfo/fo are not formed: the ideal characteristic equation has no s**1 term.\n")
        << a.report;
    EXPECT_NE(a.report.find(first_box), std::string::npos);
}

TEST(Dod4Evaluation, ZeroCoefficientSwitchesNumbersOff) {
    // a1 evaluates to 0: no numbers anywhere, only the formulas.
    TempDir dir;
    const std::vector<std::string> values = {"G1 0.001", "G2 0.001", "sC1 1e-06", "sC2 1e-06",
                                             "k1 1e-06"};
    auto a = analyse(dir, {"+sC1*sC2", "+sC2*G1", "-sC2*G2", "+sC2*k1", "+G2*G1"}, &values);
    EXPECT_FALSE(a.state.have_values);
    EXPECT_EQ(a.report.find("\n = "), std::string::npos);
    EXPECT_EQ(a.report.find("NUMERICAL"), std::string::npos);
    EXPECT_NE(a.report.find(second_box), std::string::npos);
}

// The worked examples of the circuits, checked against the exact poles of
// the circuit with op amp gain 2 PI GBP / s, i.e. k(s) = s / (2 PI GBP).
TEST(Dod4Physics, SallenKeyAgreesWithThePolesOfTheRealCircuit) {
    const double G1 = 1e-4, G2 = 1e-4, C1 = 20e-9, C2 = 10e-9, gbp = 1e6;
    TempDir dir;
    const std::vector<std::string> values = {"G1 0.0001", "G2 0.0001", "sC1 2e-08", "sC2 1e-08",
                                             "k1 1e-06"};
    auto a = analyse(dir, sallen_key, &values);

    const double fo = std::sqrt(G1 * G2 / (C1 * C2)) / two_pi;
    const double qo = std::sqrt(C1 * C2 * G1 * G2) / (C2 * (G1 + G2));
    expect_close(number_after(a.report, "\nfo = "), fo, 1e-5, "fo");
    expect_close(number_after(a.report, "\n = "), qo, 1e-5, "Qo");

    auto det = [&](cplx s) {
        cplx k = s / (two_pi * gbp);
        return (1.0 + k) * (G1 + G2 + s * C1) * (G2 + s * C2) - G2 * ((1.0 + k) * G2 + s * C1);
    };
    FoQo real = of_pole(pole_near(det, ideal_pole(fo, qo)));
    const double dfo = number_after(a.report, "\nDfo/fo = ");
    const double dqo = number_after(a.report, "\nDQo/Qo = ");
    expect_close(dfo, (real.fo - fo) / fo, 0.02, "Dfo/fo");
    expect_close(dqo, (real.qo - qo) / qo, 0.02, "DQo/Qo");
}

TEST(Dod4Physics, MultipleFeedbackAgreesWithThePolesOfTheRealCircuit) {
    const double G1 = 1e-4, G2 = 1e-4, G3 = 1e-4, C1 = 40e-9, C2 = 10e-9, gbp = 1e6;
    TempDir dir;
    const std::vector<std::string> values = {"G1 0.0001", "G2 0.0001", "G3 0.0001",
                                             "sC1 4e-08", "sC2 1e-08", "k1 1e-06"};
    auto a = analyse(dir, multiple_feedback, &values);

    // Both differences are non-zero here: D2-D0 = -k1 G1/G2, D2-D1 = -k1 C1 G3/(C2 S).
    EXPECT_EQ(first_pass(a.report).rfind("\n-k1*G1 TIMES\n", 0), 0u) << a.report;
    EXPECT_EQ(second_pass(a.report).rfind("\n-C1*k1*G3 TIMES\n", 0), 0u) << a.report;

    const double fo = std::sqrt(G2 * G3 / (C1 * C2)) / two_pi;
    const double qo = std::sqrt(C1 * C2 * G2 * G3) / (C2 * (G1 + G2 + G3));
    expect_close(number_after(a.report, "\nfo = "), fo, 1e-5, "fo");
    expect_close(number_after(a.report, "\n = "), qo, 1e-5, "Qo");

    const double S = G1 + G2 + G3;
    auto det = [&](cplx s) {
        cplx k = s / (two_pi * gbp);
        return (S + s * C1) * (s * C2 + k * s * C2 + k * G3) + G2 * G3 - k * G3 * G3;
    };
    FoQo real = of_pole(pole_near(det, ideal_pole(fo, qo)));
    const double dfo = number_after(a.report, "\nDfo/fo = ");
    const double dqo = number_after(a.report, "\nDQo/Qo = ");
    EXPECT_GT(std::fabs(dqo), 1e-5);  // both errors are really there
    expect_close(dfo, (real.fo - fo) / fo, 0.02, "Dfo/fo");
    expect_close(dqo, (real.qo - qo) / qo, 0.02, "DQo/Qo");
}

TEST(Dod4Values, MissingValuesAreAskedOnceAndKeptUnderBothForms) {
    // C1 is met first without s (in a2), then as sC1 in the k terms; k1 is
    // asked as the GBP of XNOA1 and stored inverted.
    TempDir dir;
    const std::vector<std::string> values = {"G1 0.0001", "G2 0.0001", "sC2 1e-08"};
    Answers answers("20n\n1meg\n");
    testing::internal::CaptureStdout();
    auto a = analyse(dir, sallen_key, &values);
    std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(console,
              "\n\tWhat is the numerical value of C1 ? "
              "\n\tWhat is the GBP (in Hz) of XNOA1 ? ");
    const double fo = std::sqrt(1e-8 / (20e-9 * 10e-9)) / two_pi;
    const double qo = std::sqrt(20e-9 * 10e-9 * 1e-8) / (10e-9 * 2e-4);
    // D2-D1 = -k1 C1 G2 / (C2 (G1+G2)) = -1e-6
    expect_close(number_after(a.report, "\nDfo/fo = "), fo * -1e-6 / (2 * qo), 1e-5, "Dfo/fo");
    // The GBP answered during the stage is named in the report with the numbers.
    EXPECT_NE(
        a.report.find(
            "EVALUATION   *\n\t\t*****************************\n\nGBP of XNOA1 =  1e+06 Hz\n"),
        std::string::npos)
        << a.report;
}

TEST(Dod4Report, CommonFactorsPairedSumsAndTheOwnRatioLayoutByteForByte) {
    // a2 = C1 C2 (G1+G2), a1 = C1 G3 G4, a0 = G3 G4 (G5+G6); K2 = k1 C1 C2 G1,
    // K0 = k2 G3 G4 G5, no k term in s**1. Worked by hand:
    //  Qo = SQRT{C2 (G1+G2)(G5+G6)} / SQRT{C1 G3 G4} once C1 G3 G4 cancels
    //  between a0 a2 and a1**2; a0 a2 pairs into two binomials under the root.
    //  D2-D0 = k1 G1/(G1+G2) - k2 G5/(G5+G6): the common sC1 sC2 G3 G4
    //  cancels between numerator and denominator, the denominator pairs.
    //  D2-D1 = k1 G1/(G1+G2).
    TempDir dir;
    auto a = analyse(dir,
                     {"+sC1*sC2*G1", "+sC1*sC2*G2", "+sC1*sC2*G1*k1", "+sC1*G3*G4", "+G3*G4*G5",
                      "+G3*G4*G6", "+G3*G4*G5*k2"},
                     nullptr, 0, "RICH");
    ASSERT_EQ(a.outcome, Outcome::complete);
    const std::string expected = "\nRICH\n\n" + qo_fo_box +
                                 "\nQo is:\n\n"
                                 "SQRT{( + C2)*(G2+G1)*(G6+G5)}\n" +
                                 std::string(30, '-') +
                                 "\n"
                                 "SQRT{ + C1*G3*G4}\n"
                                 // the error stage's ratio: the rest of the numerator on its own
                                 // line, a blank line after the denominator
                                 "\n(2*PI*fo)**2 is:\n\n"
                                 "( + G3*G4)*(\n + G5 + G6)\n" +
                                 std::string(23, '-') +
                                 "\n"
                                 "( + C1*C2)*( + G1 + G2)\n\n" +
                                 first_box +
                                 "\n - k2*G5*G2 - k2*G5*G1 + k1*G6*G1 + k1*G5*G1\n"
                                 "\nThe denominator is: \n\n(G2+G1)*(G6+G5)\n" +
                                 second_box +
                                 "\n+k1*G1 TIMES\n"
                                 "\n + 1\n"
                                 "\nThe denominator is: \n\n + G2 + G1\n";
    EXPECT_EQ(a.report, expected);
}
