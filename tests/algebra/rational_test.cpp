#include <gtest/gtest.h>

#include "algebra_test_util.h"

using namespace tarvel;
using namespace algebra_test;

namespace {
// Canonical sums without common parts; -X is X with its signs exchanged.
const std::string X = "+GPI+GO";
const std::string Y = "+sC1+G1";
const std::string Z = "+GM";
const std::string W = "+sC2";
std::string neg(std::string s) {
    negate(s);
    return s;
}
}  // namespace

TEST(AlgebraRational, MulRationNineCasesInOrder) {
    struct Case {
        int number;
        Rational a, b;
        const char* num;
        const char* den;
    } cases[] = {
        {1, {X, Y}, {Y, X}, "+1", "+1"},
        {2, {X, Y}, {neg(Y), X}, "-1", "+1"},
        {3, {X, Y}, {Z, X}, "+GM", "+sC1+G1"},
        {4, {X, Y}, {Y, neg(X)}, "-1", "+1"},  // before case 7 would give X over -X
        {5, {X, Y}, {neg(Y), neg(X)}, "+1", "+1"},
        {6, {X, Y}, {Z, neg(X)}, "-GM", "+sC1+G1"},
        {7, {X, Y}, {Y, W}, "+GPI+GO", "+sC2"},
        {8, {X, Y}, {neg(Y), W}, "-GPI-GO", "+sC2"},
        // no common part: the products, unreduced (second operand's body first)
        {9, {X, Y}, {Z, W}, "+GM*GPI+GM*GO", "+sC2*sC1+sC2*G1"},
    };
    for (auto& c : cases) {
        Rational a = c.a, b = c.b;
        Rational r = mul_ration(rad2, &a, &b);
        EXPECT_EQ(r.num, c.num) << "case " << c.number;
        EXPECT_EQ(r.den, c.den) << "case " << c.number;
        // No argument is left negated.
        EXPECT_EQ(a.num, c.a.num) << "case " << c.number;
        EXPECT_EQ(a.den, c.a.den) << "case " << c.number;
        EXPECT_EQ(b.num, c.b.num) << "case " << c.number;
        EXPECT_EQ(b.den, c.b.den) << "case " << c.number;
    }
}

TEST(AlgebraRational, MulRationReducesItsArgumentsFirst) {
    // The same sums written out of canonical order still cancel.
    Rational a{"+GO+GPI", "+G1*H+sC1-G1*H"};
    Rational b{"+sC1", "+GPI+GO"};
    Rational r = mul_ration(rad2, &a, &b);
    EXPECT_EQ(r.num, "+1");
    EXPECT_EQ(r.den, "+1");
    EXPECT_EQ(a.num, "+GPI+GO");
    EXPECT_EQ(a.den, "+sC1");
    EXPECT_EQ(b.den, "+GPI+GO");

    Rational z{"+0", "+1"};
    EXPECT_EQ(mul_ration(rad2, nullptr, &z).num, "+0");
    Rational q = mul_ration(rad2, &a, nullptr);
    EXPECT_EQ(q.num, "+0");
    EXPECT_EQ(q.den, "+1");
}

TEST(AlgebraRational, AddRation) {
    {
        Rational a{X, Y}, b{Z, Y};
        Rational r = add_ration(rad2, &a, &b);
        EXPECT_EQ(r.num, "+GPI+GO+GM");
        EXPECT_EQ(r.den, Y);
    }
    {
        // X/Y + Z/W = (Y*Z + X*W) / (Y*W): the sum reduced, the product not.
        Rational a{X, Y}, b{Z, W};
        Rational r = add_ration(rad2, &a, &b);
        EXPECT_EQ(r.num, "+sC2*GPI+sC2*GO+sC1*GM+GM*G1");
        EXPECT_EQ(r.den, "+sC2*sC1+sC2*G1");
    }
    {
        // Denominators equal only after reduction are recognised, and are
        // left reduced.
        Rational a{"+GO", "+G1+sC1"}, b{"-GO", "+sC1+G1"};
        Rational r = add_ration(rad2, &a, &b);
        EXPECT_EQ(r.num, "+0");
        EXPECT_EQ(r.den, "+sC1+G1");
        EXPECT_EQ(a.den, "+sC1+G1");
    }
    {
        // One record absent: a plain copy of the other, not reduced.
        Rational b{"+GO+GPI", "+G1+sC1"};
        Rational r = add_ration(rad2, nullptr, &b);
        EXPECT_EQ(r.num, b.num);
        EXPECT_EQ(r.den, b.den);
        r = add_ration(rad2, &b, nullptr);
        EXPECT_EQ(r.den, "+G1+sC1");
        r = add_ration(rad2, nullptr, nullptr);
        EXPECT_EQ(r.num, "+0");
        EXPECT_EQ(r.den, "+1");
    }
}

TEST(AlgebraRational, DivRation) {
    {
        Rational a{X, Y}, b{X, Y};
        Rational r = div_ration(rad2, &a, &b);
        EXPECT_EQ(r.num, "+1");
        EXPECT_EQ(r.den, "+1");
        EXPECT_EQ(b.num, X);  // exchanged back
        EXPECT_EQ(b.den, Y);
    }
    {
        // (X/Y) / (Z/W) = X*W / (Y*Z)
        Rational a{X, Y}, b{Z, W};
        Rational r = div_ration(rad2, &a, &b);
        EXPECT_EQ(r.num, "+sC2*GPI+sC2*GO");
        EXPECT_EQ(r.den, "+GM*sC1+GM*G1");
        EXPECT_EQ(b.num, Z);
        EXPECT_EQ(b.den, W);
    }
    {
        // A zero divisor or a zero denominator gives the marker +1 over +0.
        Rational a{X, Y}, b{"+0", Z};
        Rational r = div_ration(rad2, &a, &b);
        EXPECT_EQ(r.num, "+1");
        EXPECT_EQ(r.den, "+0");
        Rational c{X, "+0"}, d{Z, W};
        r = div_ration(rad2, &c, &d);
        EXPECT_EQ(r.num, "+1");
        EXPECT_EQ(r.den, "+0");
        Rational e{X, Y}, f{"", Z};
        EXPECT_EQ(div_ration(rad2, &e, &f).den, "+0");
    }
    {
        Rational b{Z, W};
        Rational r = div_ration(rad2, nullptr, &b);
        EXPECT_EQ(r.num, "+0");
        EXPECT_EQ(r.den, "+1");
        Rational a{X, Y};
        EXPECT_EQ(fatal_text([&] { div_ration(rad2, &a, nullptr); }),
                  "\n\nDivide by zero. (RAD2 : div_ration)\n");
    }
    {
        // A record divided by itself is one.
        Rational a{"+GO+GPI", Y};
        Rational r = div_ration(rad2, &a, &a);
        EXPECT_EQ(r.num, "+1");
        EXPECT_EQ(r.den, "+1");
        EXPECT_EQ(a.num, X);
        EXPECT_EQ(a.den, Y);
    }
}
