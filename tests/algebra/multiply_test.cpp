#include <gtest/gtest.h>

#include "algebra_test_util.h"

using namespace tarvel;
using namespace algebra_test;

TEST(AlgebraProduct, TermProductSignAndUnity) {
    struct Case {
        const char* t;
        const char* u;
        const char* out;
    } cases[] =
        {
            {"-1", "-GO", "+GO"},  {"+1", "-1", "-1"},       {"-1", "-1", "+1"},
            {"-A", "-B", "+A*B"},  {"+A", "-B*C", "-A*B*C"}, {"+GO", "-1", "-GO"},
            {"+10", "+GO", "+GO"},  // a body that starts with 1 counts as unity
        };
    for (const auto& c : cases) {
        std::string out = "junk";
        term_product(c.t, c.u, out);
        EXPECT_EQ(out, c.out) << c.t << " * " << c.u;
    }
}

// RAD2 walks the terms of the second operand outside and puts their bodies
// first; the filter and error stages walk the first operand outside.
TEST(AlgebraProduct, TermOrderOfBothVariants) {
    struct Case {
        const char* a;
        const char* b;
        const char* rad2;
        const char* variant;
    } cases[] = {
        {"+GO", "+0", "+0", "+0"},
        {"", "+GO", "+0", "+0"},
        {"-0", "+GO", "+0", "+0"},
        {"+GO", "+GPI", "+GPI*GO", "+GO*GPI"},
        {"+GO-GPI", "+sCMU+GM", "+sCMU*GO-sCMU*GPI+GM*GO-GM*GPI", "+GO*sCMU+GO*GM-GPI*sCMU-GPI*GM"},
        {"+GO", "-1", "-GO", "-GO"},
        {"+GO-GPI", "+1", "+GO-GPI", "+GO-GPI"},
        {"+GO-GPI", "-1", "-GO+GPI", "-GO+GPI"},
        {"+1", "+GO-GPI", "+GO-GPI", "+GO-GPI"},
        {"+A-B", "+1-C", "+A-B-C*A+C*B", "+A-A*C-B+B*C"},
        {"+GO+GO", "+G1", "+G1*GO+G1*GO", "+GO*G1+GO*G1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(multiply(rad2, c.a, c.b), c.rad2) << c.a << " * " << c.b;
        EXPECT_EQ(multiply(zuz3, c.a, c.b), c.variant) << c.a << " * " << c.b;
        EXPECT_EQ(multiply(dod4, c.a, c.b), c.variant) << c.a << " * " << c.b;
    }
}

// RAD2's unity path copies the first operand's text as it stands, while the
// variants form every product through the term product's unity rule.
TEST(AlgebraProduct, UnityPathCopiesTextUnchanged) {
    EXPECT_EQ(multiply(rad2, "+GO+0-1", "+1"), "+GO+0-1");
    EXPECT_EQ(multiply(rad2, "+GO+0-1", "-1"), "-GO-0+1");
    EXPECT_EQ(multiply(zuz3, "+GO+0-1", "-1"), "-GO-0+1");
    // a first operand without a leading sign is copied as it is by RAD2
    EXPECT_EQ(multiply(rad2, "GO+G1", "+1"), "GO+G1");
}

TEST(AlgebraProduct, FirstOrderTruncationInK) {
    struct Case {
        const char* a;
        const char* b;
        const char* truncated;
        const char* full;
    } cases[] = {
        {"+kA", "+kB", "", "+kB*kA"},
        {"+kA+G1", "+kB+G2", "+kB*G1+G2*kA+G2*G1", "+kB*kA+kB*G1+G2*kA+G2*G1"},
        {"+kA", "+1", "+kA", "+kA"},  // unity carries no k
        {"-kA*G1", "+sC1*kB-G2", "+G2*kA*G1", "-sC1*kB*kA*G1+G2*kA*G1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(multiply(rad2_err, c.a, c.b), c.truncated) << c.a << " * " << c.b;
        EXPECT_EQ(multiply(rad2, c.a, c.b), c.full) << c.a << " * " << c.b;
    }
    // The filter and error reports never truncate.
    EXPECT_EQ(multiply(dod4, "+kA", "+kB"), "+kA*kB");
    EXPECT_EQ(multiply(zuz3, "+kA", "+kB"), "+kA*kB");
}

TEST(AlgebraProduct, LengthLimitsAndTheirMessages) {
    const std::string t4080 = "+" + std::string(4079, 'A');
    const std::string t4079 = "+" + std::string(4078, 'B');
    const std::string t4081 = "+" + std::string(4080, 'C');
    auto rad2_msg = [](const char* tag) {
        return std::string("\n\nOut of memory. (RAD2 : ") + tag + ")\n";
    };
    // at: a term of the outer operand (RAD2: the second), bt: of the inner.
    // 4080 characters pass in either place.
    EXPECT_EQ(multiply(rad2, "+G1", t4080), "+" + t4080.substr(1) + "*G1");
    EXPECT_EQ(multiply(rad2, "+G1" + t4080, "+G2"), "+G2*G1+G2*" + t4080.substr(1));
    EXPECT_EQ(multiply(zuz3, t4080, "-G1"), "-" + t4080.substr(1) + "*G1");
    EXPECT_EQ(multiply(dod4, "+G1", t4080), "+G1*" + t4080.substr(1));
    EXPECT_EQ(fatal_text([&] { multiply(rad2, "+G1", t4081); }), rad2_msg("multiply,at"));
    EXPECT_EQ(fatal_text([&] { multiply(rad2, "+G1" + t4081, "+G2"); }), rad2_msg("multiply,bt"));
    EXPECT_EQ(fatal_text([&] { multiply(zuz3, t4081, "+G1"); }),
              "\n\nOut of Memory. (ZUZ3 : multiply,at)\n");
    EXPECT_EQ(fatal_text([&] { multiply(dod4, "+G1", "+G2" + t4081); }),
              "\n\nOut of Memory. (DOD4 : multiply,bt)\n");
    // Two terms of 8160 characters together are refused, 8159 pass.
    EXPECT_EQ(fatal_text([&] { multiply(rad2, t4080, t4080); }), rad2_msg("multiply,temp1"));
    EXPECT_EQ(fatal_text([&] { multiply(zuz3, t4080, "+G1" + t4080); }),
              "\n\nOut of Memory. (ZUZ3 : multiply,temp1)\n");
    std::string p;
    EXPECT_EQ(fatal_text([&] { p = multiply(rad2, t4080, t4079); }), "");
    EXPECT_EQ(p, "+" + t4079.substr(1) + "*" + t4080.substr(1));
    // The unity path copies the first operand whatever its terms' lengths.
    EXPECT_EQ(multiply(rad2, t4081, "+1"), t4081);
    // A skipped pair of k terms is never measured.
    const std::string k4080 = "+k" + std::string(4078, 'A');
    EXPECT_EQ(multiply(rad2_err, k4080, k4080), "");
}

// Products far longer than 64K characters are built in one piece.
TEST(AlgebraProduct, LongProducts) {
    std::string a, b;
    for (int i = 0; i < 400; ++i) a += "+G" + std::to_string(i);
    for (int i = 0; i < 300; ++i) b += "-sC" + std::to_string(i);
    std::string p = multiply(rad2, a, b);
    EXPECT_EQ(count_terms(p), 120000u);
    EXPECT_EQ(count_char(p, '-'), 120000u);
    EXPECT_EQ(p.substr(0, 18), "-sC0*G0-sC0*G1-sC0");
    EXPECT_EQ(p.substr(p.size() - 11), "-sC299*G399");
}
