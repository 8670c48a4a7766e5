#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/scripted_console.h"
#include "rad2/sorting.h"

using tarvel::AlgebraContext;
using tarvel::rad2::sort_terms;
using tarvel::rad2::var_power;
using tarvel_test::MemoryFile;

namespace {
const AlgebraContext ctx{tarvel::Stage::rad2, false};
const std::string rule = "\n************************************************\n\n";
}  // namespace

TEST(SortTerms, GroupsByDescendingPowerOfSAndRebuilds) {
    MemoryFile out;
    std::string expr = "+GM*GO+sC1*GO+sC1*sC2";
    sort_terms(ctx, out.get(), expr, false, "");
    EXPECT_EQ(expr, "+sC1*sC2+sC1*GO+GM*GO");
    EXPECT_EQ(out.text(),
              "\nTERMS SORTED ACCORDING TO POWERS OF s\n"
              "\ns**2 terms:\n\n + sC1*sC2\n"
              "\ns**1 terms:\n\n + sC1*GO\n"
              "\ns**0 terms:\n\n + GM*GO\n" +
                  rule);
}

TEST(SortTerms, SecondListingBySortVariable) {
    MemoryFile out;
    std::string expr = "+GM*GO+sC1*GO+sC1*sC2";
    sort_terms(ctx, out.get(), expr, true, "GM");
    const std::string text = out.text();
    const std::string second =
        "\nTERMS SORTED ACCORDING TO POWERS OF GM \n"
        "\nGM**1 terms:\n\n + GM*GO\n"
        "\nGM**0 terms:\n\n + sC1*GO + sC1*sC2\n" +  // the order of the input
        rule;
    ASSERT_GE(text.size(), second.size());
    EXPECT_EQ(text.substr(text.size() - second.size()), second);
}

TEST(SortTerms, KeepsTermOrderWithinAGroupAndHighPowers) {
    MemoryFile out;
    std::string twelve = "+";
    for (int i = 0; i < 12; ++i) twelve += (i ? "*sC" : "sC") + std::to_string(i);
    // A power above 40 is kept too: dropping the term would change the result.
    std::string many = "+";
    for (int i = 0; i < 45; ++i) many += (i ? "*sL" : "sL") + std::to_string(i);
    std::string expr = "-G2+G1+" + twelve.substr(1) + many;
    sort_terms(ctx, out.get(), expr, false, "");
    EXPECT_EQ(expr, many + twelve + "-G2+G1");
    const std::string text = out.text();
    EXPECT_LT(text.find("s**45 terms:"), text.find("s**12 terms:"));
    EXPECT_LT(text.find("s**12 terms:"), text.find("s**0 terms:"));
}

TEST(SortTerms, ExpressionWithoutSHasOnlyPowerZero) {
    MemoryFile out;
    std::string expr = "+GM*GO-GPI";
    sort_terms(ctx, out.get(), expr, false, "");
    EXPECT_EQ(expr, "+GM*GO-GPI");
    EXPECT_EQ(out.text(),
              "\nTERMS SORTED ACCORDING TO POWERS OF s\n\ns**0 terms:\n\n + GM*GO - GPI\n" + rule);
}

TEST(VarPower, CountsPlacesAndRuns) {
    struct Case {
        const char* term;
        const char* variable;
        int want;
    } cases[] = {
        {"+sC1*sC1*GM", "C1", 2},
        {"+GM*GPI", "G", 2},
        {"+GM*GO", "GM", 1},
        {"+sC1*GO", "GM", 0},
        // A run of two overlapping matches counts nothing; further matches of
        // the run change nothing.
        {"+AAA", "AA", 0},
        {"+AAAA", "AA", 0},
        // A alone, then a run of two.
        {"+A*AA", "A", 1},
        {"+GO", "GOLONGER", 0},
        {"+AB*AB", "AB", 2},
        {"+ABAB", "AB", 2},  // matches apart, each counts
        {"+A*A*A", "A", 3},
        {"+AAA*A", "A", 1},  // a run of three, then one alone
        {"+A", "", 0},
        {"", "", 1},  // every place matches an empty name
    };
    for (const auto& c : cases)
        EXPECT_EQ(var_power(c.term, c.variable), c.want) << c.term << " " << c.variable;
}

TEST(VarPower, AgreesWithASearchFromMatchToMatch) {
    // Random terms over a small alphabet (so that matches overlap and run)
    // against the plain rule: every place the name stands, found by the
    // library's search, runs of consecutive places counted as above.
    const auto plain = [](std::string_view term, std::string_view variable) {
        std::vector<std::size_t> places;
        for (std::size_t i = term.find(variable); i != std::string_view::npos;
             i = term.find(variable, i + 1))
            places.push_back(i);
        int count = 0;
        for (std::size_t k = 0; k < places.size();) {
            std::size_t end = k + 1;
            while (end < places.size() && places[end] == places[end - 1] + 1) ++end;
            count += end - k == 1 ? 1 : 0;
            k = end;
        }
        return count;
    };
    std::mt19937 rng(1712);
    const std::string letters = "AAB*G1s";
    for (int i = 0; i < 4000; ++i) {
        std::string term = "+", variable;
        for (unsigned n = rng() % 120; n > 0; --n) term += letters[rng() % letters.size()];
        for (unsigned n = 1 + rng() % (i % 50 == 0 ? 20 : 4); n > 0; --n)
            variable += letters[rng() % letters.size()];
        EXPECT_EQ(var_power(term, variable), plain(term, variable)) << term << " " << variable;
    }
}
