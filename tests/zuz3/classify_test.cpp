// Classification of the functions of a filter request and the report that
// follows from it. Expected reports are worked out by hand from the layout
// rules; the circuit is a second-order low-pass denominator
// a2 = C1*C2*R1*R2, a1 = C2*R2, a0 = 1.
#include <gtest/gtest.h>

#include "report_capture.h"

using namespace tarvel;
using namespace tarvel::zuz3;
using namespace zuz3_test;

namespace {

const std::vector<std::string> den_terms = {"+sC1*sC2*R1*R2", "+sC2*R2", "+1"};

// Qo = SQRT(C1*R1) / SQRT(C2*R2) after cancelling C2*R2 against the root,
// Wo**2 = 1 / (C1*C2*R1*R2).
const std::string qo_wo_block =
    "\nQo is:\n\nSQRT{ + C1*R1}\n--------------------\nSQRT{ + C2*R2}\n"
    "\nWo**2 is: \n\n( + 1)\n--------------\n( + C1*C2*R1*R2)\n";

const std::string first_den = "SECOND ORDER FILTER PARAMETERS:\n" + qo_wo_block + rule_line;

std::string request_with(const std::vector<std::string>& numerator,
                         const std::string& name = "V(3)") {
    return head() + record("Denominator", den_terms) + record(name, numerator) + ".END\n.END2\n";
}

const std::string report_head = "\nFILTER TEST\n\n";

}  // namespace

TEST(Zuz3Classify, LowPassReportIsExact) {
    std::string got = filter_report(request_with({"+1"}, "V(3)/V(1)"));
    EXPECT_EQ(got, report_head + first_den +
                       "\nThere exists a LOW PASS filter for : V(3)/V(1)\n"
                       "\nLOW PASS GAIN (Hlp) is: \n\n( + 1)\n------\n + 1\n" +
                       rule_line);
}

TEST(Zuz3Classify, EveryCaseOfTheTable) {
    const std::string unity_gain = "( + 1)\n------\n + 1\n";
    struct Case {
        const char* what;
        std::vector<std::string> numerator;
        std::string block;
    } cases[] = {
        {"low pass",
         {"+1"},
         "\nThere exists a LOW PASS filter for : V(3)\n\nLOW PASS GAIN (Hlp) is: \n\n" +
             unity_gain},
        {"high pass",
         {"+sC1*sC2*R1*R2"},
         "\nThere exists a HIGH PASS filter for : V(3)\n\nHIGH PASS GAIN (Hhp) is:\n\n" +
             unity_gain},
        // gain -R1/R2 after C2 cancels
        {"band pass",
         {"-sC2*R1"},
         "\nThere exists a BAND PASS filter for : V(3)\n\nBAND PASS GAIN (Hbp) is:\n\n"
         "( - R1)\n-------\n( + R2)\n"},
        {"band stop, equal signs",
         {"+1", "+sC1*sC2*R1*R2"},
         "\nThere exists a BAND STOP filter for : V(3)\n\nBAND STOP GAIN (Hbs) is: \n\n" +
             unity_gain +
             "\nBAND STOP FREQUENCY (Wz**2) is: \n\n( + 1)\n--------------\n( + C1*C2*R1*R2)\n"},
        {"band stop, both negative",
         {"-1", "-sC1*sC2*R1*R2"},
         "\nThere exists a BAND STOP filter for : V(3)\n\nBAND STOP GAIN (Hbs) is: \n\n"
         "( - 1)\n------\n + 1\n"
         "\nBAND STOP FREQUENCY (Wz**2) is: \n\n( + 1)\n--------------\n( + C1*C2*R1*R2)\n"},
        {"s**0 and s**2 of opposite signs", {"+1", "-sC1*sC2*R1*R2"}, no_form("V(3)")},
        {"all pass, first form",
         {"+sC1*sC2*R1*R2", "-sC2*R2", "+1"},
         "\nThere exists an ALL PASS filter for : V(3)\n\nALL PASS GAIN (Hap) is: \n\n"
         " + 1\n--------------\n + 1\n"},
        {"all pass, second form (inverting)",
         {"-sC1*sC2*R1*R2", "+sC2*R2", "-1"},
         "\nThere exists an ALL PASS filter for : V(3)\n\nALL PASS GAIN (Hap) is:\n\n"
         " - 1\n--------------\n + 1\n"},
        // every coefficient pair is twice its own: the ratios agree at 2
        {"all pass of gain 2, first form",
         {"+sC1*sC2*R1*R2", "+sC1*sC2*R1*R2", "-sC2*R2", "-sC2*R2", "+1", "+1"},
         "\nThere exists an ALL PASS filter for : V(3)\n\nALL PASS GAIN (Hap) is: \n\n"
         " + 2*1\n--------------\n + 1\n"},
        {"twice the denominator is a constant, not a filter",
         {"+sC1*sC2*R1*R2", "+sC1*sC2*R1*R2", "+sC2*R2", "+sC2*R2", "+1", "+1"},
         no_form("V(3)")},
        {"the denominator itself", den_terms, no_form("V(3)")},
        {"zero numerator", {"+0"}, no_form("V(3)")},
        {"s**0 and s**1 only", {"+1", "+sC2*R2"}, no_form("V(3)")},
        {"s**1 and s**2 only", {"+sC2*R2", "+sC1*sC2*R1*R2"}, no_form("V(3)")},
        {"a term in s**3", {"+1", "+sC1*sC2*sC3*R1"}, no_form("V(3)")},
        {"a term in s**3 first", {"+sC1*sC2*sC3*R1", "+1"}, no_form("V(3)")},
    };
    for (const auto& c : cases) {
        std::string got = filter_report(request_with(c.numerator));
        EXPECT_EQ(got, report_head + first_den + c.block + rule_line) << c.what;
    }
}

TEST(Zuz3Classify, BandStopSigns) {
    struct Case {
        const char *b0, *b2;
        bool same;
    } cases[] = {
        {"+1", "+A", true},  {"-1", "-A", true},    {"+1", "-A", false},
        {"-1", "+A", false}, {"+1-B", "+A", false}, {"+1+B", "+A+C", true},
    };
    for (auto c : cases) EXPECT_EQ(band_stop_signs(c.b0, c.b2), c.same) << c.b0 << " " << c.b2;
}

TEST(Zuz3Classify, IsMultiple) {
    AlgebraContext ctx = report_algebra(Stage::zuz3);
    struct Case {
        const char *x, *y;
        long want;
    } cases[] = {
        {"+A", "+A", -1},        {"+A+A", "+A", 2},
        {"+A", "+A+A", -2},      {"+B+A+B+A+A+B", "+A+B", 3},  // order does not matter
        {"+A+A+B", "+A+B", 0},                                 // same length ratio, not a multiple
        {"+A+B+C+D", "+A+B", 0}, {"-A", "+A", 0},
        {"+AB", "+A", 0},  // longer by characters, not by copies
    };
    for (auto c : cases) {
        std::string x = c.x, y = c.y;
        EXPECT_EQ(is_multiple(ctx, x, y), c.want) << c.x << " / " << c.y;
    }
}

// The multiplier is not limited in size: 300 copies are found exactly, and
// a sum one term short of them is not taken for a multiple.
TEST(Zuz3Classify, IsMultipleOfAnySize) {
    AlgebraContext ctx = report_algebra(Stage::zuz3);
    std::string x, y = "+C1*R1";
    for (int i = 0; i < 300; ++i) x += "+C1*R1";
    std::string x2 = x, y2 = y;
    EXPECT_EQ(is_multiple(ctx, x2, y2), 300);
    std::string shorter = x.substr(6) + "+G1*R1";
    std::string y3 = y;
    EXPECT_EQ(is_multiple(ctx, shorter, y3), 0);
}

TEST(Zuz3Classify, SameRatio) {
    EXPECT_TRUE(same_ratio(-1, -1, -1));
    EXPECT_TRUE(same_ratio(2, 2, 2));
    EXPECT_FALSE(same_ratio(0, 0, 0));
    EXPECT_FALSE(same_ratio(1, 1, 2));
    EXPECT_FALSE(same_ratio(2, -2, 2));
}

TEST(Zuz3Classify, FirstSectionDenominatorWithoutS2) {
    std::string request = head() + record("Denominator", {"+sC2*R2", "+1"}) +
                          record("V(3)", {"+1"}) + record("V(4)", {"+sC2*R2"}) + ".END\n" +
                          record("V(5)/V(1)", den_terms) + record("V(5)/V(1)", {"+1"}) + ".END2\n";
    EXPECT_EQ(filter_report(request),
              report_head + rule_line + no_form("Denominator") + rule_line + no_form("V(3)") +
                  rule_line + no_form("V(4)") + rule_line +
                  "\nSECOND ORDER FILTER PARAMETERS FOR : V(5)/V(1)\n" + qo_wo_block +
                  "\nThere exists a LOW PASS filter for : V(5)/V(1)\n"
                  "\nLOW PASS GAIN (Hlp) is: \n\n( + 1)\n------\n + 1\n" +
                  rule_line);
}

TEST(Zuz3Classify, FirstSectionDenominatorOfThirdOrder) {
    std::string request = head() + record("Denominator", {"+sC1*sC2*sC3", "+sC1*sC2*R1*R2", "+1"}) +
                          record("V(3)", {"+1"}) + ".END\n.END2\n";
    EXPECT_EQ(filter_report(request), report_head + rule_line + no_form("Denominator") + rule_line +
                                          no_form("V(3)") + rule_line);
}

TEST(Zuz3Classify, SecondSectionPairs) {
    std::string request =
        head() + record("Denominator", den_terms) + ".END\n" +
        // third order: its numerator is skipped without a word
        record("V(6)/V(1)", {"+sC1*sC2*sC3", "+1"}) + record("V(6)/V(1)", {"+1"}) +
        // no s**0 term: the same
        record("V(7)/V(1)", {"+sC1*sC2*R1*R2", "+sC2*R2"}) + record("V(7)/V(1)", {"+1"}) +
        record("V(8)/V(1)", den_terms) + record("V(8)/V(1)", {"+sC1*sC2*R1*R2"}) + ".END2\n";
    EXPECT_EQ(filter_report(request),
              report_head + first_den + no_form("V(6)/V(1)") + rule_line + no_form("V(7)/V(1)") +
                  rule_line + "\nSECOND ORDER FILTER PARAMETERS FOR : V(8)/V(1)\n" + qo_wo_block +
                  "\nThere exists a HIGH PASS filter for : V(8)/V(1)\n"
                  "\nHIGH PASS GAIN (Hhp) is:\n\n( + 1)\n------\n + 1\n" +
                  rule_line);
}

TEST(Zuz3Classify, MissingS1TermBecomesZero) {
    // a1 absent: the square of the zero term leaves the root, so Qo's
    // denominator line is the zero itself
    std::string request = head() + record("Denominator", {"+sC1*sL1", "+1"}) +
                          record("V(2)", {"+1"}) + ".END\n.END2\n";
    std::string got = filter_report(request);
    EXPECT_NE(got.find("\nQo is:\n\nSQRT{ + C1*L1}\n--------------------\n( + 0)\n\nWo**2"),
              std::string::npos)
        << got;
    EXPECT_NE(got.find("There exists a LOW PASS filter for : V(2)"), std::string::npos) << got;
}

// A request cut short (no end markers, fewer terms than announced) ends
// the analysis where the text ends instead of reading past it for ever.
TEST(Zuz3Classify, TruncatedRequestEnds) {
    const std::string low_pass =
        "\nThere exists a LOW PASS filter for : V(3)\n\nLOW PASS GAIN (Hlp) is: \n\n( + "
        "1)\n------\n + 1\n";
    struct Case {
        const char* what;
        std::string request;
        std::string report;
    } cases[] = {
        {"no markers", head() + record("Denominator", den_terms) + record("V(3)", {"+1"}),
         report_head + first_den + low_pass + rule_line},
        {"no second marker", head() + record("Denominator", den_terms) + ".END\n",
         report_head + first_den},
        {"denominator without numerator",
         head() + record("Denominator", den_terms) + ".END\n" + record("V(5)", den_terms),
         report_head + first_den + "\nSECOND ORDER FILTER PARAMETERS FOR : V(5)\n" + qo_wo_block},
        {"count larger than the terms", head() + "Denominator:\n9\n+1\n",
         report_head + rule_line + no_form("Denominator") + rule_line},
        {"a .END2 in place of .END", head() + record("Denominator", den_terms) + ".END2\n",
         report_head + first_den},
        {"empty file", "", "\n\n"},
        {"head only", head(), report_head},
    };
    for (const auto& c : cases) EXPECT_EQ(filter_report(c.request), c.report) << c.what;
}

// An all pass whose every coefficient pair cancels to the same single terms
// G3 over G4: no pair is an integer multiple, so it takes the second form.
TEST(Zuz3Classify, AllPassSecondFormWithAGain) {
    std::string request = head() + record("Denominator", {"+sC1*sC2*G4", "+sC2*G4*G5", "+G4*G6"}) +
                          record("V(3)", {"+sC1*sC2*G3", "-sC2*G3*G5", "+G3*G6"}) +
                          record("V(4)", {"+sC1*sC2*G3", "+sC2*G3*G5", "+G3*G6"}) + ".END\n.END2\n";
    std::string got = filter_report(request);
    const std::string all_pass =
        "\nThere exists an ALL PASS filter for : V(3)\n\nALL PASS GAIN (Hap) is:\n\n"
        " + G3\n--------------\n + G4\n" +
        rule_line;
    // V(4) is G3/G4 times the denominator: no standard form
    EXPECT_EQ(got.substr(got.size() - all_pass.size() - no_form("V(4)").size() - rule_line.size()),
              all_pass + no_form("V(4)") + rule_line)
        << got;
}
