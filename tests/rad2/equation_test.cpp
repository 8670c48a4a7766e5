#include <gtest/gtest.h>

#include "rad2/equation.h"

using tarvel::rad2::EqNode;
using tarvel::rad2::parse_equation;

namespace {

// A node written as "op:part|part" with "~" before a negated part, and a
// leading "~" for a negated node, for compact tables.
std::string show(const std::optional<EqNode>& node) {
    if (!node) return "error";
    std::string s;
    if (node->negated) s += "~";
    s += node->op;
    s += ":";
    for (size_t i = 0; i < node->parts.size(); ++i) {
        if (i) s += "|";
        if (node->part_negated[i]) s += "~";
        s += node->parts[i];
    }
    return s;
}

}  // namespace

TEST(ParseEquation, TopLevelTrees) {
    struct Case {
        const char* text;
        const char* tree;
    } cases[] = {
        {"V3", "1:V3"},
        {"V1+V2-V3", "+:V1|+V2|-V3"},
        {"-V1+V2", "+:-V1|+V2"},
        {"(V1+V2)*V3", "*:V1+V2|*V3"},
        {"[V1+V2]", "+:V1|+V2"},
        {"{V1+V2}", "+:V1|+V2"},
        {"(V1+V2)", "+:V1|+V2"},
        {"((V1))", "1:V1"},
        {"V(3,5)", "1:V(3,5)"},
        {"V 1 + V 2", "+:V1|+V2"},
        {"V2/V1", "/:V2|/V1"},
        {"a*b/c", "*:a|*b/c"},
        {"a/b*c", "*:a/b|*c"},
        {"a/b/c", "/:a|/b|/c"},
        {"V1*(V2+V3)", "*:V1|V2+V3"},
        {"V1/[V4]", "/:V1|V4"},
        {"(V1)+(V2)", "+:V1|V2"},  // the "+" goes with the group's brackets
        {"(V1+V2)/(V3-V4)", "/:V1+V2|V3-V4"},
        // Brackets of another kind are plain characters inside a bracket:
        // the "(" pair encloses "+[V2", so nothing splits here.
        {"(V1+[V2)]", "1:(V1+[V2)]"},
        {"[V(2,3)+V1]*2", "*:V(2,3)+V1|*2"},
        // A group with a minus in front stands for the negated group.
        {"-(V1+V2)", "~+:V1|+V2"},
        {"-(V1)", "~1:V1"},
        {"V3-(V1+V2)", "+:V3|~V1+V2"},
        {"-(-(V1))", "1:V1"},
        {"-(V1)*V2", "*:~V1|*V2"},
        {"2*V1", "*:2|*V1"},
        {"GM*V2", "*:GM|*V2"},
        // Brackets closed in excess stay in the part for the evaluator.
        {"V1)", "1:V1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(show(parse_equation(c.text)), c.tree) << c.text;
}

TEST(ParseEquation, SyntaxErrors) {
    for (const char* text : {"V1*(V2", "V1+*V2", "(/V2)", "V1*-V2", "V1--V2", "(*V1)", "V1^^2",
                             "(^V1)", "((V1)", "[V1", "{V1+V2", "V1//V2", "V1+-(V2)"})
        EXPECT_FALSE(parse_equation(text).has_value()) << text;
}

TEST(ParseEquation, InputTextIsNotChanged) {
    std::string text = " ( V1 + V2 ) ";
    auto node = parse_equation(text);
    EXPECT_EQ(show(node), "+:V1|+V2");
    EXPECT_EQ(text, " ( V1 + V2 ) ");
}

TEST(StripGroup, RemovesOnlyEnclosingPairs) {
    struct Case {
        const char* in;
        const char* out;
        bool negated;
    } cases[] = {
        {"*(V2+V3)", "V2+V3", false},
        {"/[V4]", "V4", false},
        {"((V1))", "V1", false},
        {"(a)+(b)", "(a)+(b)", false},
        {"-(V1+V2)", "V1+V2", true},
        {"+{V1}", "V1", false},
        {"(V1]", "(V1]", false},
        {"V(2,3)", "V(2,3)", false},
        {"( V1 )", "V1", false},
        {"()", "", false},
        // The last character closes the first bracket's kind and no earlier
        // one brings the depth to 0: the pair goes even if the inside stays
        // unbalanced ("(V1" is then refused by the scan).
        {"((V1)", "(V1", false},
        {"(V9+[(])", "V9+[(]", false},
    };
    for (const auto& c : cases) {
        std::string text = c.in;
        bool negated = false;
        tarvel::rad2::strip_groups(text, negated);
        EXPECT_EQ(text, c.out) << c.in;
        EXPECT_EQ(negated, c.negated) << c.in;
    }
}
