#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "algebra_test_util.h"

using namespace tarvel;
using namespace algebra_test;

TEST(AlgebraScan, GettermWalksTermsWithTheirSigns) {
    struct Case {
        const char* expr;
        std::size_t pos;
        std::size_t next;
        const char* term;
    } cases[] = {
        {"", 0, 0, ""},
        {"+GO-GPI", 0, 3, "+GO"},
        {"+GO-GPI", 3, 7, "-GPI"},
        {"+GO-GPI", 7, 7, ""},
        {"-sC1*GO+G2-G3", 0, 7, "-sC1*GO"},
        {"-sC1*GO+G2-G3", 7, 10, "+G2"},
        {"GO+GPI", 0, 2, "GO"},  // no leading sign: up to the first sign
        {"+", 0, 1, "+"},
        {"+-", 0, 1, "+"},
    };
    for (const auto& c : cases) {
        std::string out = "junk";
        EXPECT_EQ(getterm(rad2, c.expr, c.pos, out), c.next) << c.expr << " at " << c.pos;
        EXPECT_EQ(out, c.term) << c.expr << " at " << c.pos;
    }
}

TEST(AlgebraScan, GetfactorWalksFactorsWithoutSignOrStar) {
    struct Case {
        const char* term;
        std::size_t pos;
        std::size_t next;
        const char* factor;
    } cases[] = {
        {"+sCMU*GPI", 0, 5, "sCMU"}, {"+sCMU*GPI", 5, 9, "GPI"}, {"+sCMU*GPI", 9, 9, ""},
        {"-GO", 0, 3, "GO"},         {"+1", 0, 2, "1"},          {"", 0, 0, ""},
        {"+A**B", 2, 3, ""},  // an empty factor between two stars
    };
    for (const auto& c : cases) {
        std::string out = "junk";
        EXPECT_EQ(getfactor(c.term, c.pos, out), c.next) << c.term << " at " << c.pos;
        EXPECT_EQ(out, c.factor) << c.term << " at " << c.pos;
    }
}

TEST(AlgebraScan, CountCharAgreesWithAByteLoopOnAnyBytes) {
    // Every byte value as the one counted, in strings of every length up to
    // three words and at every offset, bytes from the whole range (a match
    // beside 0x00, 0x7f, 0x80 and 0xff, or eight in a word, is where a
    // word-wise count slips).
    std::mt19937 rng(99);
    const char alphabet[] = {'\0', '\x7f', '\x80', '\xff', 's', 'r', 't', '*', '+', '-'};
    for (int c = 0; c < 256; ++c)
        for (std::size_t n = 0; n <= 24; ++n) {
            std::string text(n + 3, ' ');
            for (char& b : text)
                b = rng() % 3 ? alphabet[rng() % sizeof alphabet] : static_cast<char>(rng());
            if (n >= 8 && c % 2 == 0)
                std::fill(text.begin(), text.begin() + 8, static_cast<char>(c));
            for (std::size_t off = 0; off < 3; ++off) {
                const std::string_view v = std::string_view(text).substr(off, n);
                std::size_t expected = 0;
                for (char b : v) expected += b == static_cast<char>(c);
                ASSERT_EQ(count_char(v, static_cast<char>(c)), expected) << "c " << c << " n " << n;
            }
        }
}

TEST(AlgebraScan, CountsStripAndNegate) {
    EXPECT_EQ(count_char("+sCPI*sCMU*GO", 's'), 2u);  // the power of s
    EXPECT_EQ(count_char("", '+'), 0u);
    EXPECT_EQ(count_terms("+A-B*C+D"), 3u);
    EXPECT_EQ(count_terms(""), 0u);
    EXPECT_EQ(count_terms("GO"), 0u);

    std::string s = "+sC1*GO-sC2";
    strip_char(s, 's');
    EXPECT_EQ(s, "+C1*GO-C2");
    strip_char(s, '*');
    EXPECT_EQ(s, "+C1GO-C2");

    std::string e = "+GO-GPI*sC1+G2";
    negate(e);
    EXPECT_EQ(e, "-GO+GPI*sC1-G2");
    negate(e);
    EXPECT_EQ(e, "+GO-GPI*sC1+G2");
}

TEST(AlgebraScan, ZeroAndUnityTests) {
    struct Case {
        const char* s;
        bool zero;
        bool not_one;
    } cases[] = {
        {"", true, false},     {"+0", true, true},     {"-0", true, true},    {"+00", false, true},
        {"+0+0", false, true}, {"+GO+0", false, true}, {"0", false, true},    {"+1", false, false},
        {"-1", false, false},  {"+10", false, true},   {"+1+1", false, true}, {"+GO", false, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_zero(c.s), c.zero) << c.s;
        EXPECT_EQ(not_unity(c.s), c.not_one) << c.s;
    }
}

// A term of 4080 characters passes; one more character stops the stage with
// the tag of the branch that measured it.
TEST(AlgebraScan, GettermLengthLimitNamesItsBranch) {
    struct Case {
        const char* tail;  // what follows the long term
        const char* tag;
    } cases[] = {
        {"", "getterm,1"},   {"+B-C", "getterm,2"}, {"-B+C", "getterm,3"},
        {"+B", "getterm,4"}, {"-B", "getterm,5"},
    };
    for (const auto& c : cases) {
        std::string ok = "+" + std::string(4079, 'A');
        std::string out;
        EXPECT_EQ(fatal_text([&] { getterm(rad2, ok + c.tail, 0, out); }), "") << c.tag;
        EXPECT_EQ(out, ok);
        std::string over = "+" + std::string(4080, 'A') + c.tail;
        EXPECT_EQ(fatal_text([&] { getterm(rad2, over, 0, out); }),
                  std::string("\n\nOut of memory. (RAD2 : ") + c.tag + ")\n");
        EXPECT_EQ(fatal_text([&] { getterm(dod4, over, 0, out); }),
                  std::string("\n\nOut of memory. (DOD4 : ") + c.tag + ")\n");
    }
    // The limit applies to the term, not to where it starts.
    std::string later = "+G1-" + std::string(4080, 'A');
    std::string out;
    EXPECT_EQ(fatal_text([&] { getterm(zuz3, later, 3, out); }),
              "\n\nOut of memory. (ZUZ3 : getterm,1)\n");
}
