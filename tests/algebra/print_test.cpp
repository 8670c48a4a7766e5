#include <gtest/gtest.h>

#include "algebra_test_util.h"

using namespace tarvel;
using namespace algebra_test;

namespace {
std::string printed(const AlgebraContext& ctx, const std::string& expr,
                    std::size_t* width = nullptr) {
    return captured([&](std::FILE* out) {
        std::size_t w = print_expr(ctx, out, expr);
        if (width) *width = w;
    });
}
// n distinct terms "+A01..." of exactly len characters each
std::string terms(int n, std::size_t len) {
    std::string s;
    for (int i = 0; i < n; ++i) {
        std::string t = "+" + std::string(1, static_cast<char>('A' + i));
        t += std::string(len - t.size(), 'x');
        s += t;
    }
    return s;
}
}  // namespace

TEST(AlgebraPrint, RepeatedTermsShowTheirCount) {
    EXPECT_EQ(printed(rad2, "+GPI+GO+GO"), "\n + GPI +  2*GO\n");
    EXPECT_EQ(printed(rad2, "-1"), "\n - 1\n");
    EXPECT_EQ(printed(rad2, "+GO+GO+GO-GPI-GPI-sC"), "\n +  3*GO -  2*GPI - sC\n");
    std::string twelve;
    for (int i = 0; i < 12; ++i) twelve += "-G1";
    EXPECT_EQ(printed(rad2, twelve), "\n - 12*G1\n");
    // Only adjacent copies are grouped.
    EXPECT_EQ(printed(rad2, "+GO-G1+GO"), "\n + GO - G1 + GO\n");
    EXPECT_EQ(printed(rad2, ""), "\n\n");
}

// The filter and error reports write no newlines around the expression and
// the count without padding. Every form returns the width: term length + 2
// per group, the newlines and the count not included.
TEST(AlgebraPrint, ReturnsTheWidthOfTheTerms) {
    std::size_t w = 0;
    EXPECT_EQ(printed(zuz3, "+GPI+GO+GO", &w), " + GPI + 2*GO");
    EXPECT_EQ(w, 11u);
    EXPECT_EQ(printed(dod4, "-1", &w), " - 1");
    EXPECT_EQ(w, 4u);
    EXPECT_EQ(printed(dod4, "", &w), "");
    EXPECT_EQ(w, 0u);
    EXPECT_EQ(printed(rad2, "+GO+GO-G1", &w), "\n +  2*GO - G1\n");
    EXPECT_EQ(w, 10u);  // (3 + 2) + (3 + 2)
}

TEST(AlgebraPrint, WrapsBeforeColumn72) {
    // Terms of 13 characters are 18 columns wide: four fill 72 exactly.
    const std::string four = terms(4, 13);
    const std::string line = " + Axxxxxxxxxxx + Bxxxxxxxxxxx + Cxxxxxxxxxxx + Dxxxxxxxxxxx";
    EXPECT_EQ(printed(rad2, four), "\n" + line + "\n");
    EXPECT_EQ(printed(rad2, terms(5, 13)), "\n" + line + "\n + Exxxxxxxxxxx\n");
    EXPECT_EQ(printed(zuz3, terms(5, 13)), line + "\n + Exxxxxxxxxxx");
    // Terms of 14 characters are 19 wide: the fourth would reach 76.
    EXPECT_EQ(printed(rad2, terms(4, 14)),
              "\n + Axxxxxxxxxxxx + Bxxxxxxxxxxxx + Cxxxxxxxxxxxx\n + Dxxxxxxxxxxxx\n");
    // The count text takes no part in the width.
    std::string counted = "+Axxxxxxxxxxx+Axxxxxxxxxxx" + terms(4, 13).substr(13);
    EXPECT_EQ(printed(rad2, counted),
              "\n +  2*Axxxxxxxxxxx + Bxxxxxxxxxxx + Cxxxxxxxxxxx + Dxxxxxxxxxxx\n");
}

TEST(AlgebraPrint, SingleOverlongTermStandsOnItsOwnLine) {
    const std::string big = "-" + std::string(79, 'Q');
    // Even at column 0 the term is too wide, so the break comes first.
    EXPECT_EQ(printed(rad2, big), "\n\n - " + std::string(79, 'Q') + "\n");
    EXPECT_EQ(printed(rad2, "+GO" + big + "+G1"),
              "\n + GO\n - " + std::string(79, 'Q') + "\n + G1\n");
    std::size_t w = 0;
    EXPECT_EQ(printed(zuz3, big, &w), "\n - " + std::string(79, 'Q'));
    EXPECT_EQ(w, 82u);
}

TEST(AlgebraPrint, PrintTermCarriesTheColumn) {
    std::size_t col = 0;
    std::string text = captured([&](std::FILE* out) { col = print_term(rad2, out, "+GO", 3, 60); });
    EXPECT_EQ(text, " +  4*GO");
    EXPECT_EQ(col, 68u);
    text = captured([&](std::FILE* out) { col = print_term(dod4, out, "+GPI", 9, 64); });
    EXPECT_EQ(text, "\n + 10*GPI");
    EXPECT_EQ(col, 9u);
    text = captured([&](std::FILE* out) { col = print_term(rad2, out, "", 2, 40); });
    EXPECT_EQ(text, "");
    EXPECT_EQ(col, 40u);
}
