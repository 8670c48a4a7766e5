/*
 * Table-driven checks of the factor routines on small signed terms. They cover finding a whole
 * factor inside a term, removing one occurrence, dividing a factor out of every term, splitting
 * off a common factor with its sign, and cancelling shared factors between two terms or between a
 * numerator and a denominator. Each failure message names the inputs. The common-factor test also
 * multiplies both parts back together and compares reductions, so it checks the split itself as
 * well as the listed values. Cancellation runs under all three contexts and must give the same
 * result in each.
 */
#include <gtest/gtest.h>

#include "algebra_test_util.h"

using namespace tarvel;
using namespace algebra_test;

// findfactor returns the offset of the factor's first character. In "+sCMU*GPI", GPI starts at 6,
// after "+sCMU*". Only a whole factor matches: G is found at 5 in "+GPI*G", not inside GPI at 1,
// and "+GO" yields no_factor. With repeats, the first occurrence (1) is reported.
TEST(AlgebraFactor, FindAndRemoveWholeFactors) {
    EXPECT_EQ(findfactor("+sCMU*GPI", "GPI"), 6u);
    EXPECT_EQ(findfactor("+sCMU*GPI", "sCMU"), 1u);
    EXPECT_EQ(findfactor("+GPI*G", "G"), 5u);  // not the prefix of GPI
    EXPECT_EQ(findfactor("+GO", "G"), no_factor);
    EXPECT_EQ(findfactor("+GM*GM", "GM"), 1u);
    EXPECT_EQ(findfactor("", "GM"), no_factor);

    struct Case {
        const char* term;
        const char* f;
        const char* out;
    } cases[] = {
        {"+GM", "GM", "+1"},        {"-GM", "GM", "-1"},
        {"+GM*GO", "GM", "+GO"},    {"+GO*GM", "GM", "+GO"},
        {"-A*B*C", "B", "-A*C"},    {"+GM*GM", "GM", "+GM"},
        {"+GPI*G", "G", "+GPI"},    {"+1", "1", "+1"},
        {"+GO*G1", "GM", "+GO*G1"},  // an absent factor leaves the term alone
    };
    // remove_factor removes only one occurrence, so "+GM*GM" keeps one GM. Removing the last
    // factor leaves the sign with "1", and an absent factor leaves the term unchanged.
    for (const auto& c : cases) {
        std::string t = c.term;
        remove_factor(t, c.f);
        EXPECT_EQ(t, c.out) << c.term << " / " << c.f;
    }
}

TEST(AlgebraFactor, DivideFactorAndDivideOut) {
    std::string e = "+GM*GO-GPI*GM+GM";
    divide_factor(rad2, e, "GM");
    EXPECT_EQ(e, "+GO-GPI+1");

    struct Case {
        const char* f;
        const char* expr;
        bool divided;
        const char* after;
    } cases[] = {
        {"GM", "+GM*GO+GM", true, "+GO+1"},
        {"GM", "+GM*GO+GO", false, "+GM*GO+GO"},
        {"GM", "+GM*GO-1", false, "+GM*GO-1"},  // a unity term holds no factor
        {"1", "+1", false, "+1"},
        {"G", "+GM*G-G*GO", true, "+GM-GO"},
    };
    // divide_out returns true only when every term carries the factor. A single term without it,
    // including a unity term such as -1, leaves the whole expression untouched. Dividing by "1"
    // reports false.
    for (const auto& c : cases) {
        std::string x = c.expr;
        EXPECT_EQ(divide_out(rad2, c.f, x), c.divided) << c.f << " from " << c.expr;
        EXPECT_EQ(x, c.after) << c.f << " from " << c.expr;
    }
}

TEST(AlgebraFactor, CommonFactorAndItsSign) {
    struct Case {
        const char* expr;
        const char* common;
        const char* rest;
    } cases[] = {
        {"+GM*GO+GM*GPI", "+GM", "+GO+GPI"},
        {"-GM*GO-GM*GPI", "-GM", "+GO+GPI"},
        {"-GO-GPI", "-1", "+GO+GPI"},
        {"+GO+GPI", "", "+GO+GPI"},
        {"+GM*GO+1", "", "+GM*GO+1"},
        {"+GM*GO-1", "", "+GM*GO-1"},
        {"+GM*GM*GO+GM*GM", "+GM*GM", "+GO+1"},
        {"-GM*GO+GM*GPI", "+GM", "-GO+GPI"},  // mixed signs: nothing negated
        {"+GM*GO-GM", "+GM", "+GO-1"},
        {"-sC1*GM", "-sC1*GM", "+1"},
        {"+sC1*G2*G3-G2*sC1", "+sC1*G2", "+G3-1"},
    };
    // out starts as "junk", so the empty expected values show it is overwritten. Only when every
    // term is negative does the sign move into the common part: "-GO-GPI" gives "-1" and
    // "+GO+GPI".
    for (const auto& c : cases) {
        std::string x = c.expr, out = "junk";
        common_factor(rad2, x, out);
        EXPECT_EQ(out, c.common) << c.expr;
        EXPECT_EQ(x, c.rest) << c.expr;
        // The product of the two parts is the old expression.
        std::string cf = out.empty() ? "+1" : out;
        // An empty common factor stands for one, so "+1" is used as the multiplier. Comparing
        // reduced forms ignores term order.
        EXPECT_EQ(reduced(rad2, multiply(rad2, x, cf)), reduced(rad2, c.expr)) << c.expr;
    }
}

TEST(AlgebraFactor, CancelPair) {
    struct Case {
        const char* x;
        const char* y;
        const char* x_after;
        const char* y_after;
    } cases[] = {
        {"+GM*GO", "+GM*GPI", "+GO", "+GPI"},
        {"-GM", "-GO", "+GM", "+GO"},  // two negative signs cancel
        {"-GM", "+GM", "-1", "+1"},
        {"+GM*GM", "+GM", "+GM", "+1"},
        {"+A*B", "+B*C*D", "+A", "+C*D"},
        {"+B*C*D", "+D*A", "+B*C", "+A"},  // walks the shorter one
        {"+A*A*B", "+A*C*A", "+B", "+C"},
        {"+1", "+GO", "+1", "+GO"},
    };
    // Shared factors cancel one occurrence per match, and a minus on both sides cancels too. A
    // side that loses all its factors becomes its sign with 1, as in -GM over +GM giving -1 over
    // +1.
    for (const auto& c : cases) {
        std::string x = c.x, y = c.y;
        cancel_pair(x, y);
        EXPECT_EQ(x, c.x_after) << c.x << " / " << c.y;
        EXPECT_EQ(y, c.y_after) << c.x << " / " << c.y;
    }
}

TEST(AlgebraFactor, CancelCommon) {
    struct Case {
        const char* num;
        const char* den;
        const char* num_after;
        const char* den_after;
    } cases[] = {
        {"+GM*GO", "+GM*GPI", "+GO", "+GPI"},
        {"+GM*GO+GM*GPI", "+GO+GPI", "+GM", "+1"},  // equal cofactors become +1
        {"+0", "+GM*GO", "+0", "+GM*GO"},
        {"+GM*GO", "+0", "+GM*GO", "+0"},
        {"", "+GO", "", "+GO"},
        {"+sC1*GM*GO+sC1*GM*G2", "-GM*sC2", "+sC1*GO+sC1*G2", "-sC2"},
        {"-GM*GO", "-GM*GPI", "+GO", "+GPI"},
        // Cofactors equal only up to sign are left as they are.
        {"-GPI+GO", "+GPI-GO", "-GPI+GO", "+GPI-GO"},
        // A single term loses its factors into the common product, so the
        // opposite pair +GO over -GO comes out as +1 over -1.
        {"+GO", "-GO", "+1", "-1"},
    };
    // A zero or empty side leaves both sides as they are. In the second case, the numerator splits
    // into +GM times +GO+GPI and the denominator has no common factor. The equal cofactors become
    // +1, which leaves +GM over +1.
    for (const auto& c : cases) {
        for (const auto& ctx : {rad2, zuz3, dod4}) {
            std::string n = c.num, d = c.den;
            cancel_common(ctx, n, d);
            EXPECT_EQ(n, c.num_after) << c.num << " over " << c.den;
            EXPECT_EQ(d, c.den_after) << c.num << " over " << c.den;
        }
    }
}
