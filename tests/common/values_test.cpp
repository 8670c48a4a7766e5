// Numbers typed with a scale suffix, the value questions and the value of a
// term, in each stage's variant.
#include <gtest/gtest.h>

#include <cmath>

#include "common/fatal.h"
#include "support/scripted_console.h"
#include "common/values.h"
#include "dod4/dod4.h"
#include "rad2/rad2.h"
#include "zuz3/zuz3.h"

using tarvel::ask_value;
using tarvel::read_number;
using tarvel::term_value;
using tarvel::ValueOptions;
using tarvel::ValueTable;
using tarvel_test::ScriptedConsole;

// What each stage asks and keeps.
constexpr const ValueOptions& rad2_values = tarvel::rad2::value_options;
constexpr const ValueOptions& zuz3_values = tarvel::zuz3::value_options;
constexpr const ValueOptions& dod4_values = tarvel::dod4::value_options;

TEST(ReadNumber, ScaleSuffixes) {
    struct Case {
        const char* text;
        double want;
    } cases[] = {
        {"4.7k", 4700},    {"4.7K", 4700}, {"10MEG", 1e7}, {"10meg", 1e7}, {"10m", 0.01},
        {"2mil", 5.08e-5}, {"1e3k", 1e6},  {"10 k", 10},   {"3x", 3},      {"1megohm", 1e6},
        {"1mF", 1e-3},     {"2.2k", 2200}, {"1t", 1e12},   {"1G", 1e9},    {"1u", 1e-6},
        {"47n", 4.7e-8},   {"10p", 1e-11}, {"3f", 3e-15},  {"1Meg", 1e6},  {"25", 25},
        {"  7k", 7000},    {"", 0},        {"abc", 0},     {"-5k", -5000}, {"1mi", 1e-3},
        {"1me", 1e-3},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(read_number(c.text), c.want, std::fabs(c.want) * 1e-12) << c.text;
}

// A suffix shifts the decimal point: the value is the double nearest the
// number as written, the same as typing it with an exponent.
TEST(ReadNumber, SuffixIsExactDecimalShift) {
    const std::pair<const char*, double> cases[] = {
        {"4.7n", 4.7e-9},   {"19.97K", 19970}, {"130p", 1.3e-10}, {"2.2MEG", 2.2e6},
        {"1.1m", 1.1e-3},   {"3.3u", 3.3e-6},  {"6.8f", 6.8e-15}, {"1.5e-3k", 1.5},
        {"-4.7N", -4.7e-9}, {".47u", 4.7e-7},  {"7.5T", 7.5e12},  {"0.3G", 3e8},
    };
    for (auto [text, want] : cases) EXPECT_EQ(read_number(text), want) << text;
}

// An exponent past the range of long saturates in strtol; with a suffix on
// top it must still read as the overflow or underflow it is.
TEST(ReadNumber, HugeExponentWithSuffix) {
    EXPECT_EQ(read_number("1E99999999999999999999K"), HUGE_VAL);
    EXPECT_EQ(read_number("1E-99999999999999999999K"), 0.0);
    EXPECT_EQ(read_number("1E11111111111111011110K"), HUGE_VAL);
}

TEST(AskValue, QuestionsAndInversions) {
    struct Case {
        const char* name;
        const char* answers;
        ValueOptions options;
        const char* question;
        double stored;
    } cases[] = {
        {"CL", "2.2k\n", rad2_values, "\n\tWhat is the numerical value of CL ? ", 2200},
        {"GPI", "2.2k\n", rad2_values, "\n\tWhat is the numerical value of RPI ? ", 1 / 2200.0},
        {"GM", "0.04\n", rad2_values, "\n\tWhat is the numerical value of GM ? ", 0.04},
        {"k1", "1Meg\n", rad2_values, "\n\tWhat is the GBP (in Hz) of XNOA1 ? ", 1e-6},
        {"k1", "1Meg\n", dod4_values, "\n\tWhat is the GBP (in Hz) of XNOA1 ? ", 1e-6},
        // The filter stage has no gain-bandwidth question.
        {"k1", "5\n", zuz3_values, "\n\tWhat is the numerical value of k1 ? ", 5},
        {"sC1", "1n\n", rad2_values, "\n\tWhat is the numerical value of C1 ? ", 1e-9},
        {"G2", "10 k\n", rad2_values,
         "\n\tWhat is the numerical value of R2 ? \t10 k read as 10: a suffix follows the number "
         "without a blank\n",
         0.1},
    };
    for (const auto& c : cases) {
        ScriptedConsole console(c.answers);
        double v = ask_value(c.name, c.options);
        EXPECT_EQ(console.printed(), c.question) << c.name;
        EXPECT_NEAR(v, c.stored, c.stored * 1e-12) << c.name;
    }
}

// The SPICE reading stays (M is milli), but an answer with letters the
// suffixes do not use, or a blank inside, is followed by one line that
// says how it was read; answers read whole say nothing.
TEST(AskValue, AnswerReadOnlyInPartSaysHowItWasRead) {
    const std::pair<const char*, const char*> cases[] = {
        {"1MHz", "1MHz read as 0.001: M is milli, MEG is mega"},
        {"1 MHz", "1 MHz read as 1: a suffix follows the number without a blank"},
        {"  10kHz ", "10kHz read as 10000"},
        {"1MEGHz", "1MEGHz read as 1e+06"},
        {"1mF", "1mF read as 0.001: M is milli, MEG is mega"},
        {"1 Meg", "1 Meg read as 1: a suffix follows the number without a blank"},
        {"2.5 ", ""},
        {"1Meg", ""},
        {"1M", ""},
        {"4.7e6", ""},
        {"2mil", ""},
    };
    const std::string q = "\n\tWhat is the GBP (in Hz) of XNOA1 ? ";
    for (auto [answer, notice] : cases) {
        ScriptedConsole console(std::string(answer) + "\n");
        const double stored = ask_value("k1", dod4_values);
        EXPECT_EQ(console.printed(), q + (*notice ? "\t" + std::string(notice) + "\n" : ""))
            << answer;
        EXPECT_EQ(stored, 1 / read_number(answer)) << answer;
    }
}

TEST(AskValue, ZeroOrNoNumberIsAskedAgain) {
    ScriptedConsole console("0\nabc\n\n3x\n");
    EXPECT_EQ(ask_value("R1", rad2_values), 3.0);
    std::string q = "\n\tWhat is the numerical value of R1 ? ";
    EXPECT_EQ(console.printed(), q + q + q + q + "\t3x read as 3\n");
}

TEST(AskValue, ValuesThatAreNoFiniteNumberAreAskedAgain) {
    // 1e-320 ohms would be a conductance past the largest double.
    ScriptedConsole console("inf\nnan\n1e999\n-inf\n1e-320\n2k\n");
    EXPECT_EQ(ask_value("G1", rad2_values), 1.0 / 2000.0);
    std::string q = "\n\tWhat is the numerical value of R1 ? ";
    EXPECT_EQ(console.printed(), q + q + q + q + q + q);
}

TEST(AskValue, EndOfInputIsFatalForTheStage) {
    ScriptedConsole console("0\n");
    try {
        ask_value("R1", zuz3_values);
        FAIL() << "no fatal error";
    } catch (const tarvel::Fatal& f) {
        EXPECT_EQ(f.message, "\n\nEnd of input. (ZUZ3 : ask_value)\n");
    }
}

TEST(TermValue, ProductOfFactorsWithoutSign) {
    ValueTable table{{"sC1", 1e-9}, {"GM", 0.04}};
    ScriptedConsole console("");
    EXPECT_NEAR(term_value("-sC1*GM", table, rad2_values), 4e-11, 1e-24);
    EXPECT_EQ(term_value("+1", table, rad2_values), 1.0);
    // Gain-bandwidth symbols are left out of RAD2's and ZUZ3's values.
    EXPECT_NEAR(term_value("+k1*GM", table, rad2_values), 0.04, 1e-15);
    EXPECT_NEAR(term_value("+k1*GM", table, zuz3_values), 0.04, 1e-15);
    EXPECT_EQ(table.size(), 2u);
}

TEST(TermValue, MissingFactorIsAskedOnceAndAppended) {
    ValueTable table{{"GM", 0.04}};
    ScriptedConsole console("1k\n");
    EXPECT_NEAR(term_value("+GM*GO", table, rad2_values), 0.04e-3, 1e-18);
    EXPECT_NEAR(term_value("-GO*GO", table, rad2_values), 1e-6, 1e-18);  // not asked again
    EXPECT_EQ(console.printed(), "\n\tWhat is the numerical value of RO ? ");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[1].name, "GO");
    EXPECT_NEAR(table[1].value, 1e-3, 1e-18);
}

TEST(TermValue, ErrorStageKeepsKAndRecordsBothCapacitorNames) {
    ValueTable table;
    {
        ScriptedConsole console("1Meg\n2n\n");
        EXPECT_NEAR(term_value("+k1*sC2", table, dod4_values), 1e-6 * 2e-9, 1e-27);
    }
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].name, "k1");
    EXPECT_EQ(table[1].name, "sC2");
    EXPECT_EQ(table[2].name, "C2");
    EXPECT_EQ(table[2].value, table[1].value);
    ScriptedConsole again("");  // C2 and sC2 are both known now
    EXPECT_NEAR(term_value("+C2", table, dod4_values), 2e-9, 1e-24);
}
