// Numeric parameters of the filter report: Qo, fo, gains and the band-stop
// zero, compared with the textbook formulas evaluated plainly here.
#include <gtest/gtest.h>

#include <cmath>

#include "report_capture.h"

using namespace tarvel;
using namespace tarvel::zuz3;
using namespace zuz3_test;

namespace {

const double pi = 3.14159265358979323846;

std::string g6(const char* format, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, format, v);
    return buf;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1))
        ++n;
    return n;
}

// a2 = C1*C2, a1 = C3, a0 = 1 with C1 = C2 = 1, C3 = 1.414
const std::vector<std::string> unit_den = {"+sC1*sC2", "+sC3", "+1"};
std::vector<NamedValue> unit_values() { return {{"C1", 1.0}, {"C2", 1.0}, {"C3", 1.414}}; }

}  // namespace

TEST(Zuz3Numbers, UnitDenominatorReportIsExact) {
    std::string request =
        head() + record("Denominator", unit_den) + record("V(2)", {"+1"}) + ".END\n.END2\n";
    std::string got = filter_report(request, unit_values(), true);
    EXPECT_EQ(got,
              "\nFILTER TEST\n\n"
              "SECOND ORDER FILTER PARAMETERS:\n"
              "\nQo is:\n\nSQRT{ + C1*C2}\n--------------------\n( + C3)\n"
              "\n = 0.707214\n"
              "\nWo**2 is: \n\n( + 1)\n--------\n( + C1*C2)\n"
              "\nfo = 0.159155Hz\n" +
                  rule_line +
                  "\nThere exists a LOW PASS filter for : V(2)\n"
                  "\nLOW PASS GAIN (Hlp) is: \n\n( + 1)\n------\n + 1\n"
                  "\n =      1\n" +
                  rule_line);
}

// Unity-gain Sallen-Key low pass in conductances: the denominator of
// V(out)/V(in) is s^2 C1 C2 + s C2 (G1 + G2) + G1 G2, so
// fo = SQRT(G1 G2 / (C1 C2)) / 2 pi and Qo = SQRT(C1 C2 G1 G2) / (C2 (G1 + G2)).
TEST(Zuz3Numbers, SallenKeyAgainstTextbook) {
    const double R1 = 10e3, R2 = 22e3, C1 = 22e-9, C2 = 4.7e-9;
    const double G1 = 1 / R1, G2 = 1 / R2;
    std::vector<NamedValue> values = {{"C1", C1}, {"C2", C2}, {"G1", G1}, {"G2", G2}};
    const std::vector<std::string> den = {"+sC1*sC2", "+sC2*G1", "+sC2*G2", "+G1*G2"};
    struct Case {
        const char* what;
        std::vector<std::string> numerator;
        std::string first_line;
        double gain;
    } cases[] = {
        {"low pass", {"+G1*G2"}, "There exists a LOW PASS filter for : V(3)", 1.0},
        {"high pass", {"+sC1*sC2"}, "There exists a HIGH PASS filter for : V(3)", 1.0},
        {"band pass", {"+sC2*G1"}, "There exists a BAND PASS filter for : V(3)", G1 / (G1 + G2)},
        {"band stop", {"+sC1*sC2", "+G1*G2"}, "There exists a BAND STOP filter for : V(3)", 1.0},
    };
    const double fo = std::sqrt(1 / (R1 * R2 * C1 * C2)) / (2 * pi);
    const double qo = std::sqrt(R1 * R2 * C1 * C2) / (C2 * (R1 + R2));
    for (const auto& c : cases) {
        std::string request =
            head() + record("Denominator", den) + record("V(3)", c.numerator) + ".END\n.END2\n";
        std::string got = filter_report(request, values, true);
        EXPECT_TRUE(has(got, g6("\n = %6g\n", qo) + "\nWo**2")) << c.what << got;
        EXPECT_TRUE(has(got, g6("\nfo = %6gHz\n", fo))) << c.what << got;
        EXPECT_TRUE(has(got, c.first_line)) << c.what << got;
        EXPECT_TRUE(has(got, g6("\n = %6g\n", c.gain) + rule_line) ||
                    has(got, g6("\n = %6g\n", c.gain) + "\nBAND STOP FREQUENCY"))
            << c.what << got;
        if (std::string(c.what) == "band stop") {
            EXPECT_TRUE(has(got, g6("\nfz = %6gHz\n", fo) + rule_line)) << got;
        }
    }
}

// Series RLC band pass across R: V(R)/V(in) = s R C / (s^2 L C + s R C + 1);
// fo = 1 / (2 pi SQRT(L C)), Qo = SQRT(L / C) / R, gain 1.
TEST(Zuz3Numbers, SeriesRlcBandPass) {
    const double R = 50, L = 1e-3, C = 100e-9;
    std::vector<NamedValue> values = {{"R1", R}, {"L1", L}, {"C1", C}};
    std::string request = head() + record("Denominator", {"+sC1*sL1", "+sC1*R1", "+1"}) +
                          record("V(R)", {"+sC1*R1"}) + ".END\n.END2\n";
    std::string got = filter_report(request, values, true);
    EXPECT_TRUE(has(got, g6("\n = %6g\n", std::sqrt(L / C) / R))) << got;
    EXPECT_TRUE(has(got, g6("\nfo = %6gHz\n", 1 / (2 * pi * std::sqrt(L * C))))) << got;
    EXPECT_TRUE(has(got, "There exists a BAND PASS filter for : V(R)")) << got;
    EXPECT_TRUE(has(got, "\nBAND PASS GAIN (Hbp) is:\n\n( + 1)\n------\n + 1\n\n =      1\n"))
        << got;
}

TEST(Zuz3Numbers, DivideByZeroAndNegativeRoots) {
    struct Case {
        const char* what;
        std::vector<std::string> den;
        std::vector<NamedValue> values;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"a1 evaluates to 0",
         {"+sC1*sC2", "+sC3", "-sC4", "+1"},
         {{"C1", 1}, {"C2", 1}, {"C3", 2}, {"C4", 2}},
         {"\n = DIVIDE BY ZERO\n\nWo**2", "\nfo = 0.159155Hz\n", "\n =      1\n"},
         {}},
        {"a2 evaluates to 0",
         {"+sC1*sC2", "-sC3*sC4", "+sC3", "+1"},
         {{"C1", 1}, {"C2", 1}, {"C3", 1}, {"C4", 1}},
         {"\n = DIVIDE BY ZERO\n\nWo**2", "\nfo = DIVIDE BY ZERO\n"},
         {}},
        {"negative Wo**2: no Qo and no fo line",
         {"+sC1*sC2", "+sC3", "-1"},
         {{"C1", 1}, {"C2", 1}, {"C3", 1}},
         {"( + C3)\n\nWo**2 is",
          "\nLOW PASS GAIN (Hlp) is: \n\n( + 1)\n------\n - 1\n\n =     -1\n"},
         {"fo ="}},
    };
    for (const auto& c : cases) {
        std::string request =
            head() + record("Denominator", c.den) + record("V(2)", {"+1"}) + ".END\n.END2\n";
        std::string got = filter_report(request, c.values, true);
        for (const auto& p : c.present) EXPECT_TRUE(has(got, p)) << c.what << ": " << p << got;
        for (const auto& a : c.absent) EXPECT_FALSE(has(got, a)) << c.what << ": " << a << got;
    }
}

// A zero a0 switches the numbers off for good: not even a later denominator
// with sound values gets numeric lines.
TEST(Zuz3Numbers, ZeroA0SwitchesNumbersOff) {
    std::vector<NamedValue> values = {{"C1", 1}, {"C2", 1}, {"C3", 1.414}, {"R5", 3}, {"R6", 3}};
    std::string request = head() + record("Denominator", {"+sC1*sC2", "+sC3", "+R5", "-R6"}) +
                          record("V(2)", {"+R5"}) + ".END\n" + record("V(4)/V(2)", unit_den) +
                          record("V(4)/V(2)", {"+1"}) + ".END2\n";
    std::string got = filter_report(request, values, true);
    EXPECT_FALSE(has(got, " = ")) << got;
    EXPECT_FALSE(has(got, "fo =")) << got;
    EXPECT_TRUE(has(got, "There exists a LOW PASS filter for : V(2)")) << got;
    EXPECT_TRUE(has(got, "There exists a LOW PASS filter for : V(4)/V(2)")) << got;

    // The same second-section pair alone does get its numbers.
    std::string alone = head() + record("Denominator", {"+sC1*sC2", "+sC3", "+1"}) + ".END\n" +
                        record("V(4)/V(2)", unit_den) + record("V(4)/V(2)", {"+1"}) + ".END2\n";
    std::string with = filter_report(alone, values, true);
    EXPECT_EQ(occurrences(with, "\nfo = 0.159155Hz\n"), 2u) << with;
    EXPECT_EQ(occurrences(with, "\n = 0.707214\n"), 2u) << with;
}

TEST(Zuz3Numbers, BandStopZero) {
    // C4 typed as -1 makes b2 of V(2) evaluate to 0: its gain is 0 and fz
    // divides by zero. V(3) has Wz**2 = G9 / (C1*C2) = 4.
    std::vector<NamedValue> values = {{"C1", 1},  {"C2", 1}, {"C3", 1},
                                      {"C4", -1}, {"C5", 1}, {"G9", 4}};
    std::string request = head() + record("Denominator", {"+sC1*sC2", "+sC5", "+1"}) +
                          record("V(2)", {"+sC1*sC2", "+sC3*sC4", "+1"}) +
                          record("V(3)", {"+G9", "+sC1*sC2"}) + ".END\n.END2\n";
    std::string got = filter_report(request, values, true);
    EXPECT_TRUE(has(got, "There exists a BAND STOP filter for : V(2)")) << got;
    EXPECT_TRUE(has(got, "\n =      0\n\nBAND STOP FREQUENCY")) << got;
    EXPECT_TRUE(has(got, "\nfz = DIVIDE BY ZERO\n" + rule_line)) << got;
    EXPECT_TRUE(has(got, "There exists a BAND STOP filter for : V(3)")) << got;
    EXPECT_TRUE(has(got, g6("\nfz = %6gHz\n", 2 / (2 * pi)) + rule_line)) << got;
}

TEST(Zuz3Numbers, MissingValuesAreAskedOnlyWithValues) {
    std::string request =
        head() + record("Denominator", unit_den) + record("V(2)", {"+1"}) + ".END\n.END2\n";
    {
        Answers answers("1.414\n");
        std::vector<NamedValue> values = {{"C1", 1.0}, {"C2", 1.0}};
        testing::internal::CaptureStdout();
        std::string got = filter_report(request, values, true);
        std::string asked = testing::internal::GetCapturedStdout();
        EXPECT_EQ(asked, "\n\tWhat is the numerical value of C3 ? ");
        EXPECT_TRUE(has(got, "\n = 0.707214\n")) << got;
    }
    {
        Answers answers("");  // nothing to answer with: must not be asked
        testing::internal::CaptureStdout();
        std::string got = filter_report(request, {}, false);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_FALSE(has(got, " = ")) << got;
    }
}

TEST(Zuz3Numbers, ValueOf) {
    Zuz3 z;
    z.value_table = {{"C1", 2.0}, {"G1", 0.5}, {"k1", 1e-6}};
    struct Case {
        const char* x;
        double want;
    } cases[] = {
        {"", 0.0},           {"+0", 0.0},     {"-0", 0.0},     {"+1", 1.0},
        {"-1", -1.0},        {"+C1*G1", 1.0}, {"+C1-G1", 1.5}, {"+C1+C1", 4.0},
        {"-C1*G1*G1", -0.5}, {"+k1*C1", 2.0},  // k symbols carry no value here
    };
    for (auto c : cases) EXPECT_DOUBLE_EQ(value_of(z, c.x), c.want) << c.x;
}

// A gain whose denominator coefficient evaluates to 0 prints DIVIDE BY ZERO
// in place of its number; the band-stop zero still divides b0 by b2.
TEST(Zuz3Numbers, GainsDividingByZero) {
    // a2 = C1*C2 - C3*C4 = 0, a1 = C5 = 1, a0 = 1
    const std::vector<std::string> zero_a2 = {"+sC1*sC2", "-sC3*sC4", "+sC5", "+1"};
    // a1 = C3 - C4 = 0
    const std::vector<std::string> zero_a1 = {"+sC1*sC2", "+sC3", "-sC4", "+1"};
    std::vector<NamedValue> values = {{"C1", 1}, {"C2", 1}, {"C3", 1},
                                      {"C4", 1}, {"C5", 1}, {"G6", 4}};
    struct Case {
        const char* what;
        std::vector<std::string> den, numerator;
        std::string tail;  // the report from the numerator's first line on
    } cases[] = {
        {"high pass over a zero a2",
         zero_a2,
         {"+sC1*sC2"},
         "\nThere exists a HIGH PASS filter for : V(2)\n\nHIGH PASS GAIN (Hhp) is:\n\n"
         "( + C1*C2)\n------------\n + C1*C2 - C3*C4\n\n = DIVIDE BY ZERO\n" +
             rule_line},
        // Wz**2 = G6 / (C1*C2) = 4: fz = 2 / (2 pi)
        {"band stop over a zero a2",
         zero_a2,
         {"+sC1*sC2", "+G6"},
         "\nThere exists a BAND STOP filter for : V(2)\n\nBAND STOP GAIN (Hbs) is: \n\n"
         "( + C1*C2)\n------------\n + C1*C2 - C3*C4\n\n = DIVIDE BY ZERO\n"
         "\nBAND STOP FREQUENCY (Wz**2) is: \n\n( + G6)\n--------\n( + C1*C2)\n"
         "\nfz = 0.31831Hz\n" +
             rule_line},
        {"band pass over a zero a1",
         zero_a1,
         {"+sC3"},
         "\nThere exists a BAND PASS filter for : V(2)\n\nBAND PASS GAIN (Hbp) is:\n\n"
         "( + C3)\n-------\n + C3 - C4\n\n = DIVIDE BY ZERO\n" +
             rule_line},
    };
    for (const auto& c : cases) {
        std::string request =
            head() + record("Denominator", c.den) + record("V(2)", c.numerator) + ".END\n.END2\n";
        std::string got = filter_report(request, values, true);
        ASSERT_GE(got.size(), c.tail.size()) << c.what;
        EXPECT_EQ(got.substr(got.size() - c.tail.size()), c.tail) << c.what << got;
    }
}

// A band stop whose Wz**2 evaluates negative has its gain but no fz line.
TEST(Zuz3Numbers, NegativeBandStopZeroHasNoFrequency) {
    std::vector<NamedValue> values = {{"C1", 1},  {"C2", 1}, {"C3", 1.414},
                                      {"C5", -1}, {"C6", 1}, {"G6", 4}};
    std::string request = head() + record("Denominator", unit_den) +
                          record("V(2)", {"+sC5*sC6", "+G6"}) + ".END\n.END2\n";
    std::string got = filter_report(request, values, true);
    const std::string tail =
        "\nThere exists a BAND STOP filter for : V(2)\n\nBAND STOP GAIN (Hbs) is: \n\n"
        "( + C5*C6)\n----------\n( + C1*C2)\n\n =     -1\n"
        "\nBAND STOP FREQUENCY (Wz**2) is: \n\n( + G6)\n--------\n( + C5*C6)\n" +
        rule_line;
    ASSERT_GE(got.size(), tail.size());
    EXPECT_EQ(got.substr(got.size() - tail.size()), tail) << got;
}

// Missing values are asked for in the order the report needs them: the
// denominator's a0, a1, a2, then the gain's numerator. Distinct answers make
// any other order give other numbers.
TEST(Zuz3Numbers, ValuesAreAskedInTheReportsOrder) {
    // a2 = C1*C2, a1 = C3, a0 = G4, low pass b0 = G5
    std::string request = head() + record("Denominator", {"+sC1*sC2", "+sC3", "+G4"}) +
                          record("V(2)", {"+G5"}) + ".END\n.END2\n";
    // R4 = 0.25 (G4 = 4), C3 = 2, C1 = 1, C2 = 4, R5 = 0.125 (G5 = 8):
    // Qo = SQRT(4 * 4) / 2 = 2, fo = SQRT(4 / 4) / (2 pi), gain = 8 / 4 = 2
    Answers answers("0.25\n2\n1\n4\n0.125\n");
    testing::internal::CaptureStdout();
    std::string got = filter_report(request, {}, true);
    std::string asked = testing::internal::GetCapturedStdout();
    EXPECT_EQ(asked,
              "\n\tWhat is the numerical value of R4 ? "
              "\n\tWhat is the numerical value of C3 ? "
              "\n\tWhat is the numerical value of C1 ? "
              "\n\tWhat is the numerical value of C2 ? "
              "\n\tWhat is the numerical value of R5 ? ");
    EXPECT_TRUE(has(got, "\n =      2\n\nWo**2 is: ")) << got;
    EXPECT_TRUE(has(got, "\nfo = 0.159155Hz\n")) << got;
    EXPECT_TRUE(has(got, "\nLOW PASS GAIN (Hlp) is: \n\n( + G5)\n-------\n( + G4)\n\n =      2\n"))
        << got;
}
