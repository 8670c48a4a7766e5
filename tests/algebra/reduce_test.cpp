#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "algebra_test_util.h"

using namespace tarvel;
using namespace algebra_test;

TEST(AlgebraOrder, FactorAndBodyComparisonsAreDescendingUnsignedBytes) {
    struct Case {
        const char* a;
        const char* b;
        int sign;  // of cmp_factor(a, b): negative when a is the greater
    } cases[] = {
        {"GPI", "GO", -1},                                   // 'P' above 'O'
        {"GO", "GPI", 1},  {"GO", "GO", 0}, {"G", "GO", 1},  // a prefix is the smaller string
        {"sC1", "GO", -1},                                   // lower case above upper case
        {"\xC3", "z", -1},                                   // bytes above 127 are the greatest
        {"A#", "A", -1},
    };
    for (const auto& c : cases) {
        int r = cmp_factor(c.a, c.b);
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
    EXPECT_EQ(cmp_body("+GO", "-GO"), 0);
    EXPECT_LT(cmp_body("-GPI", "+GO"), 0);
    EXPECT_GT(cmp_body("+GO*A", "-GO*B"), 0);

    EXPECT_EQ(is_opposite("+GO", "-GO"), 0);
    EXPECT_EQ(is_opposite("-GO*sC", "+GO*sC"), 0);
    EXPECT_EQ(is_opposite("+GO", "+GO"), 1);
    EXPECT_EQ(is_opposite("+GO", "-GPI"), 1);
    EXPECT_EQ(is_opposite("", "-GO"), 1);
    EXPECT_EQ(is_opposite("+GO", ""), 1);
}

TEST(AlgebraReduce, SorttermPutsFactorsInDescendingOrder) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"+GPI*sCMU", "+sCMU*GPI"}, {"-C*A*B", "-C*B*A"},         {"+GO", "+GO"},
        {"+A*A#", "+A#*A"},         {"+G1*kX*sC2", "+sC2*kX*G1"}, {"+GM*GM*GO", "+GO*GM*GM"},
    };
    for (const auto& c : cases) {
        for (const auto& ctx : {rad2, zuz3, dod4}) {
            std::string t = c.in;
            sortterm(ctx, t);
            EXPECT_EQ(t, c.out) << c.in;
        }
    }
    // Factors of any length sort in the filter and error stages too.
    std::string t = "+ABCDEFGHIJ*Z*ABCDEFGHIK";
    sortterm(zuz3, t);
    EXPECT_EQ(t, "+Z*ABCDEFGHIK*ABCDEFGHIJ");
}

TEST(AlgebraReduce, CanonicalFormTable) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", "+0"},
        {"+0", "+0"},
        {"-0", "+0"},
        {"0", "+0"},  // no sign character at all
        {"+GPI*sCMU", "+sCMU*GPI"},
        {"-GO", "-GO"},
        {"+GO-GO", "+0"},
        {"+GO-GO+GO-GO", "+0"},
        {"-GO+GO-GO", "-GO"},
        {"+GO+0", "+GO"},
        {"+0+0-0", "+0"},
        {"+GO+GO", "+GO+GO"},  // repeated terms stay separate
        {"+GO+GO-GO", "+GO"},
        {"+A-A-A+A+A-A-A", "-A"},
        {"-A-A-A+A", "-A-A"},
        {"+GO*GPI-GPI*GO", "+0"},  // bodies equal once the factors are sorted
        {"+GPI*sCMU-GO+GO+sCPI", "+sCPI+sCMU*GPI"},
        {"-GO-sC1*G2-GPI", "-sC1*G2-GPI-GO"},  // all negative stays negative
        {"+G1+sC1*sC2+G2*sC1-sC1*G2", "+sC2*sC1+G1"},
        // Bodies compare as joined text: '*' lies above '#', so B*A precedes
        // B# although the factor B alone sorts below B#.
        {"+B#+A*B", "+B*A+B#"},
        {"+A+\xC3", "+\xC3+A"},  // unsigned bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reduced(rad2, c.in), c.out) << "in: " << c.in;
        // A canonical string is a fixed point.
        EXPECT_EQ(reduced(rad2, reduced(rad2, c.in)), c.out) << "again: " << c.in;
    }
}

// The filter and error stages keep zero terms that stand inside a longer sum.
TEST(AlgebraReduce, FilterAndErrorVariantsKeepZeroTerms) {
    struct Case {
        const char* in;
        const char* rad2;
        const char* variant;
    } cases[] = {
        {"+GO+0", "+GO", "+GO+0"},
        {"+GO+0+sC", "+sC+GO", "+sC+GO+0"},
        {"+GO-0", "+GO", "+GO-0"},
        {"+0+0", "+0", "+0+0"},
        {"+0-0", "+0", "+0"},
        {"-0", "+0", "+0"},
        {"", "+0", "+0"},
        {"+GO-GO", "+0", "+0"},
        {"+GPI*sCMU-GO+GO+sCPI", "+sCPI+sCMU*GPI", "+sCPI+sCMU*GPI"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(reduced(rad2, c.in), c.rad2) << c.in;
        EXPECT_EQ(reduced(rad2_err, c.in), c.rad2) << c.in;
        EXPECT_EQ(reduced(zuz3, c.in), c.variant) << c.in;
        EXPECT_EQ(reduced(dod4, c.in), c.variant) << c.in;
    }
}

TEST(AlgebraReduce, TermLengthLimit) {
    const std::string ok = "+" + std::string(4079, 'A');
    const std::string over = "+" + std::string(4080, 'A');
    EXPECT_EQ(reduced(rad2, ok + "-" + ok.substr(1)), "+0");
    EXPECT_EQ(fatal_text([&] { reduced(rad2, "+G1" + over + "-G2"); }),
              "\n\nOut of memory. (RAD2 : reduce,term)\n");
    EXPECT_EQ(fatal_text([&] { reduced(zuz3, over); }), "\n\nOut of memory. (ZUZ3 : reduce)\n");
    EXPECT_EQ(fatal_text([&] { reduced(dod4, "-G1" + over); }),
              "\n\nOut of memory. (DOD4 : reduce)\n");
}

// Strings far beyond 64K reduce, and cancellation meets terms
// that stand far apart in the input.
TEST(AlgebraReduce, LongStringsBeyondSixteenBits) {
    std::string s;
    for (int i = 0; i < 50000; ++i) s += "+G1*sC1";
    s += "+G2";
    for (int i = 0; i < 50000; ++i) s += "-sC1*G1";
    ASSERT_GT(s.size(), 700000u);
    EXPECT_EQ(reduced(rad2, s), "+G2");

    std::string many;
    for (int i = 0; i < 70000; ++i) many += "+GO";
    std::string r = reduced(rad2, many + "-GO");
    EXPECT_EQ(count_terms(r), 69999u);
    EXPECT_EQ(r, many.substr(3));
}

// Terms without a partner are the worst case of a forward search for the
// opposite term; 100000 of them must still reduce in moments, not hours.
TEST(AlgebraReduce, UnpairedTermsStaySubquadratic) {
    std::vector<std::string> bodies;
    for (int i = 0; i < 100000; ++i) bodies.push_back("G" + std::to_string(i) + "*sC1");
    std::shuffle(bodies.begin(), bodies.end(), std::mt19937(7));
    std::string s;
    for (const auto& b : bodies) s += "-" + b;
    reduce(rad2, s);  // its time is in bench/worst_case_bench

    std::vector<std::string> canonical;
    for (const auto& b : bodies) canonical.push_back("sC1*" + b.substr(0, b.size() - 4));
    std::sort(canonical.begin(), canonical.end(), std::greater<>());
    std::string want;
    for (const auto& b : canonical) want += "-" + b;
    EXPECT_EQ(s, want);
}

TEST(AlgebraSums, AddExprAndSubtract) {
    EXPECT_EQ(add_expr(rad2, "+GO", "-GO"), "+0");
    EXPECT_EQ(add_expr(rad2, "+0", "+GPI"), "+GPI");
    EXPECT_EQ(add_expr(rad2, "+GO", "+GO"), "+GO+GO");
    EXPECT_EQ(add_expr(rad2, "", ""), "+0");
    EXPECT_EQ(add_expr(rad2, "+GO*sC1+G2", "-sC1*GO+sC3"), "+sC3+G2");
    EXPECT_EQ(add_expr(zuz3, "+GO", "+0"), "+GO+0");

    struct Case {
        const char* a;
        const char* b;
        const char* diff;
        const char* b_after;
    } cases[] = {
        {"+GO", "+0", "+GO", "+0"},       {"+0", "+GO", "-GO", "-GO"},
        {"+GO", "+GO", "+GO-GO", "-GO"},  // not reduced
        {"+0", "-0", "+0", "-0"},         {"", "", "+0", ""},
        {"+A", "-B+C", "+A+B-C", "+B-C"},
    };
    for (const auto& c : cases) {
        std::string b = c.b;
        EXPECT_EQ(subtract(rad2, c.a, b), c.diff) << c.a << " - " << c.b;
        EXPECT_EQ(b, c.b_after) << c.a << " - " << c.b;
    }
}
