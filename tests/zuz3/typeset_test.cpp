// Typeset ratios and roots, compared byte for byte with layouts worked out
// by hand from the layout rules (common factors, pairing, unity cases,
// rule widths).
#include <gtest/gtest.h>

#include "report_capture.h"
#include "report/typeset.h"

using namespace tarvel;
using zuz3_test::Capture;

TEST(Zuz3Typeset, RuleIsCappedAt72) {
    struct Case {
        std::ptrdiff_t n;
        size_t dashes;
    } cases[] = {{0, 0}, {1, 1}, {20, 20}, {72, 72}, {73, 72}, {100, 72}};
    for (auto c : cases) {
        Capture cap;
        print_rule(cap.typeset(), c.n);
        EXPECT_EQ(cap.text(), std::string(c.dashes, '-') + "\n") << c.n;
    }
}

TEST(Zuz3Typeset, SplitCommon) {
    struct Case {
        const char* x;
        const char* cf;
        const char* rest;
    } cases[] = {
        {"+GM*GO+GM*GPI", "+GM", "+GO+GPI"},
        {"-GM*GO-GM*GPI", "-GM", "+GO+GPI"},  // all negative: the sign comes out too
        {"-GO-GPI", "-1", "+GO+GPI"},
        {"+GO+GPI", "", "+GO+GPI"},
        {"-G1", "-G1", "+1"},  // a single term moves out whole
        {"+1", "+1", "+1"},
    };
    for (auto c : cases) {
        Capture cap;
        std::string cf, x = c.x;
        split_common(cap.typeset(), cf, x);
        EXPECT_EQ(cf, c.cf) << c.x;
        EXPECT_EQ(x, c.rest) << c.x;
    }
}

TEST(Zuz3Typeset, PairFactor) {
    struct Case {
        const char* x;
        bool paired;
        const char* after;
    } cases[] = {
        {"+A*X+A*Y+B*X+B*Y", true, "X+Y)*(A+B"},
        {"+a*x+a*y+b*x+b*z", false, "+a*x+a*y+b*x+b*z"},  // remainders differ
        {"+A*X+A*Y+B*X-B*Y", false, "+A*X+A*Y+B*X-B*Y"},  // a "-" term
        {"+A*X+A*Y+B*X", false, "+A*X+A*Y+B*X"},          // three terms
        {"+A*X+B*Y+A*Z+B*W", false, "+A*X+B*Y+A*Z+B*W"},  // first pair shares nothing
        {"+A+A+B+B", true, "1+1)*(A+B"},                  // 2*(A+B)
    };
    for (auto c : cases) {
        Capture cap;
        std::string x = c.x;
        EXPECT_EQ(pair_factor(cap.typeset(), x), c.paired) << c.x;
        EXPECT_EQ(x, c.after) << c.x;
    }
}

TEST(Zuz3Typeset, ExtractSquare) {
    struct Case {
        const char* t;
        const char* out;
        const char* rest;
    } cases[] = {
        {"+a*a*b", "+a", "+b"},
        {"+a*a", "+a", "+1"},
        {"+a*b", "", "+a*b"},
        {"+C2*C2", "+C2", "+1"},
        {"+C1*C1*R1*R2*R2", "+C1*R2", "+R1"},
        {"+a*a*a", "+a", "+a"},
        {"+a*a*a*a", "+a*a", "+1"},
        // factors of any length, pairs not adjacent
        {"+LONGNAME1*X*LONGNAME1*X*X", "+LONGNAME1*X", "+X"},
        {"+CAPACITOR_IN_FEEDBACK*R9*CAPACITOR_IN_FEEDBACK", "+CAPACITOR_IN_FEEDBACK", "+R9"},
    };
    for (auto c : cases) {
        std::string t = c.t, out;
        extract_square(t, out);
        EXPECT_EQ(out, c.out) << c.t;
        EXPECT_EQ(t, c.rest) << c.t;
    }
}

TEST(Zuz3Typeset, PrintRatioLayouts) {
    const std::string long_sum = "+A01+A02+A03+A04+A05+A06+A07+A08+A09+A10+A11+A12+A13+A14+A15";
    struct Case {
        const char* what;
        std::string x, y;
        std::string want;
    } cases[] = {
        {"two single terms, no common factor", "+1", "+C1*C2*R1*R2",
         "H\n( + 1)\n--------------\n( + C1*C2*R1*R2)\n"},
        {"unity over unity", "+1", "+1", "H\n( + 1)\n------\n + 1\n"},
        {"equal single terms cancel to 1", "+C1*C2*R1*R2", "+C1*C2*R1*R2",
         "H\n( + 1)\n------\n + 1\n"},
        {"common factor G1 cancelled", "+G1*G2+G1*G3", "+G1*G4",
         "H\n( + G2 + G3)\n------------\n( + G4)\n"},
        {"sign of the numerator's factor goes in front", "-G1", "+G1", "H\n( - 1)\n------\n + 1\n"},
        {"equal remainders leave the factors alone", "+G1*G2+G1*G3", "+G4*G2+G4*G3",
         "H\n( + G1)\n-------\n( + G4)\n"},
        {"factor and sum on both lines", "+G1*G2+G1*G3", "+C1*R1+C1*R2+C1*R3",
         "H\n( + G1)*( + G2 + G3)\n--------------------\n( + C1)*( + R1 + R2 + R3)\n"},
        {"paired numerator", "+A*X+A*Y+B*X+B*Y", "+C", "H\n(X+Y)*(A+B)\n-----------\n( + C)\n"},
        {"paired denominator sized by its rewritten length", "+1", "+A*X+A*Y+B*X+B*Y",
         "H\n( + 1)\n---------\n(X+Y)*(A+B)\n"},
        {"denominator wider than the numerator", "+G1", "+G2+G3+G4",
         "H\n( + G1)\n---------\n + G2 + G3 + G4\n"},
        {"all-negative denominator keeps its signs below the rule", "+G1", "-G2-G3",
         "H\n( + G1)\n-------\n - G2 - G3\n"},
        {"a long sum wraps and the rule stops at 72", long_sum, "+B",
         "H\n( + A01 + A02 + A03 + A04 + A05 + A06 + A07 + A08\n"
         " + A09 + A10 + A11 + A12 + A13 + A14 + A15)\n" +
             std::string(72, '-') + "\n( + B)\n"},
    };
    for (const auto& c : cases) {
        Capture cap;
        print_ratio(cap.typeset(), c.x, c.y, "H");
        EXPECT_EQ(cap.text(), c.want) << c.what;
    }
}

// The error stage writes its own ratio layout with the same routine.
TEST(Zuz3Typeset, PrintRatioErrorStageVariant) {
    Capture cap;
    print_ratio(cap.typeset(Stage::dod4), "+G1*G2+G1*G3", "+C1*R1+C1*R2+C1*R3", "H");
    EXPECT_EQ(cap.text(),
              "\nH\n( + G1)*(\n + G2 + G3)\n--------------------\n( + C1)*( + R1 + R2 + R3)\n\n");
}

TEST(Zuz3Typeset, PrintSqrt) {
    struct Case {
        const char *o, *a, *b;
        std::string want;
        size_t width;
    } cases[] = {
        {"+1", "+1", "+1", "1\n", 0},
        {"", "", "+1", "1\n", 0},
        {"+G1", "+1", "+1", "( + G1)\n", 0},
        {"", "+C1*R1", "+1", "SQRT{ + C1*R1}\n", 8},
        {"+C1*R2", "+R1", "+1", "( + C1*R2)*SQRT{ + R1}\n", 5},
        {"", "+1", "+G1+G2", "SQRT{ + G1 + G2}\n", 10},
        {"", "+1", "+A*X+A*Y+B*X+B*Y", "SQRT{(X+Y)*(A+B)}\n", 9},
        {"", "+1", "+A*X+A*Y+B*X+B*Z", "SQRT{( + A*X + A*Y + B*X + B*Z)}\n", 24},
        {"+R1", "+C1", "+G1+G2", "( + R1)*SQRT{( + C1)*( + G1 + G2)}\n", 15},
        {"", "+C1", "+A*X+A*Y+B*X+B*Y", "SQRT{( + C1)*(X+Y)*(A+B)}\n", 14},
    };
    for (const auto& c : cases) {
        Capture cap;
        size_t w = print_sqrt(cap.typeset(), c.o, c.a, c.b);
        EXPECT_EQ(cap.text(), c.want) << c.o << " " << c.a << " " << c.b;
        EXPECT_EQ(w, c.width) << c.o << " " << c.a << " " << c.b;
    }
}

// Qo = SQRT(a0 a2) / a1, checked against the formulas derived by hand.
TEST(Zuz3Typeset, PrintQoSymbolic) {
    struct Case {
        const char* what;
        const char *a2, *a1, *a0;
        std::string want;
    } cases[] = {
        // Sallen-Key unity gain: Q = SQRT(C1 C2 R1 R2) / (C2 (R1 + R2))
        {"common factor of a1 cancels against the root", "+C1*C2*R1*R2", "+C2*R1+C2*R2", "+1",
         "\nQo is:\n\nSQRT{ + C1*R1*R2}\n-----------------------\n( + R1 + R2)*SQRT{ + C2}\n"},
        {"single-term a1", "+C1*C2*R1*R2", "+C2*R2", "+1",
         "\nQo is:\n\nSQRT{ + C1*R1}\n--------------------\nSQRT{ + C2*R2}\n"},
        // Q = C1 R2 SQRT(R1) / C2: the squares leave the roots
        {"squares moved out", "+C1*C1*R1", "+C2", "+R2*R2",
         "\nQo is:\n\n( + C1*R2)*SQRT{ + R1}\n-----------------\n( + C2)\n"},
        // every coefficient negative: the signs cancel and Qo stays positive
        {"all-negative denominator", "-C1", "-G1-G2", "-G3",
         "\nQo is:\n\nSQRT{ + C1*G3}\n--------------------\n( + G1 + G2)*1\n"},
        // series RLC: a2 = L C, a1 = R C, a0 = 1 -> Q = SQRT(L / C) / R
        {"series RLC", "+C1*L1", "+C1*R1", "+1",
         "\nQo is:\n\nSQRT{ + L1}\n-----------------\n( + R1)*SQRT{ + C1}\n"},
        // a0 a2 = (A+B)(C+D) has no common factor: a1 stays whole outside
        // the root and the root of its square is 1
        {"product without a common factor", "+A+B", "+E", "+C+D",
         "\nQo is:\n\nSQRT{(B+A)*(D+C)}\n---------------------\n( + E)*1\n"},
    };
    for (const auto& c : cases) {
        Capture cap;
        auto q = print_qo(cap.typeset(), c.a2, c.a1, c.a0, nullptr);
        EXPECT_EQ(cap.text(), c.want) << c.what;
        EXPECT_FALSE(q.has_value());
    }
}

TEST(Zuz3Typeset, PrintQoNumbers) {
    struct Case {
        DenValues v;
        std::string tail;  // what follows the symbolic part
        bool has_number;
    } cases[] = {
        {{1.0, 1.414, 1.0}, "\n = 0.707214\n", true},
        {{1.0, 0.0, 1.0}, "\n = DIVIDE BY ZERO\n", false},
        {{1.0, 1.0, 0.0}, "\n = DIVIDE BY ZERO\n", false},
        {{-1.0, 1.0, 1.0}, "", false},  // negative under the root: no line
        {{4.0, 0.5, 1.0}, "\n =      4\n", true},
    };
    for (const auto& c : cases) {
        Capture sym, cap;
        print_qo(sym.typeset(), "+A2", "+A1", "+A0", nullptr);
        auto q = print_qo(cap.typeset(), "+A2", "+A1", "+A0", &c.v);
        EXPECT_EQ(cap.text(), sym.text() + c.tail);
        EXPECT_EQ(q.has_value(), c.has_number);
    }
}
