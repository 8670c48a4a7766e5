#include <gtest/gtest.h>

#include <map>

#include "rad2/evaluate.h"
#include "support/scripted_console.h"

using tarvel::AlgebraContext;
using tarvel::Rational;
using tarvel::rad2::EquationSource;
using tarvel::rad2::EvalMode;
using tarvel::rad2::EvalState;
using tarvel::rad2::evaluate_equation;
using tarvel::rad2::vdiff_form;

namespace {

const AlgebraContext ctx{tarvel::Stage::rad2, false};

// An eight-unknown circuit whose numerators are the single symbols N1 .. N8
// over the determinant D; the source counts how often each slot is asked for.
struct FakeSolver {
    std::string det = "+D";
    std::vector<std::string> nums;
    bool have_det = false;
    std::map<int, int> numerator_calls;
    int det_calls = 0;
    EquationSource source;
    FakeSolver() {
        for (int k = 1; k <= 8; ++k) {
            source.unknowns.push_back("V" + std::to_string(k));
            nums.push_back("+N" + std::to_string(k));
        }
        source.has_denominator = [this] { return have_det; };
        source.denominator = [this]() -> const std::string& {
            ++det_calls;
            have_det = true;
            return det;
        };
        source.numerator = [this](int k) -> const std::string& {
            ++numerator_calls[k];
            return nums[static_cast<size_t>(k)];
        };
    }
};

struct Outcome {
    bool has_result;
    std::string num, den, message;
};

Outcome run(FakeSolver& solver, std::string text, EvalMode mode) {
    EvalState state{ctx, solver.source, {}};
    tarvel_test::ScriptedConsole console("");
    auto r = evaluate_equation(text, mode, state);
    Outcome o{r.has_value(), "", "", state.message};
    if (r) {
        // Products may come back unreduced; compare canonical forms.
        o.num = r->num;
        o.den = r->den;
        tarvel::reduce(ctx, o.num);
        tarvel::reduce(ctx, o.den);
    }
    return o;
}

}  // namespace

TEST(EvaluateEquation, ComputeModeByCramersRule) {
    struct Case {
        const char* text;
        const char* num;
        const char* den;
    } cases[] = {
        {"V3", "+N3", "+D"},
        {"V2/V1", "+N2", "+N1"},
        {"V 2 / V 1", "+N2", "+N1"},
        {"2*V1", "+N1+N1", "+D"},
        {"-V1", "-N1", "+D"},
        {"V(2,3)", "-N3+N2", "+D"},
        {"v(2,3)", "-N3+N2", "+D"},
        {"V(4)", "+N4", "+D"},
        {"GM*V2", "+N2*GM", "+D"},
        {"gm*V2", "+N2*GM", "+D"},
        {"sC1*V2", "+sC1*N2", "+D"},
        {"-(V1+V2)", "-N2-N1", "+D"},
        {"V3-(V1+V2)", "+N3-N2-N1", "+D"},
        {"[V1+V2]/{V1}", "+N2+N1", "+N1"},
        {"3", "+1+1+1", "+1"},
        {"0*V1", "+0", "+D"},
        {"V1-V1", "+0", "+D"},
    };
    for (const auto& c : cases) {
        FakeSolver solver;
        Outcome o = run(solver, c.text, EvalMode::compute);
        ASSERT_TRUE(o.has_result) << c.text;
        EXPECT_EQ(o.num, c.num) << c.text;
        EXPECT_EQ(o.den, c.den) << c.text;
        EXPECT_EQ(o.message, "") << c.text;
    }
}

TEST(EvaluateEquation, ValidateModeLetsUnknownsStandForThemselves) {
    FakeSolver solver;
    Outcome o = run(solver, "V2/V1", EvalMode::validate);
    ASSERT_TRUE(o.has_result);
    EXPECT_EQ(o.num, "+V2");
    EXPECT_EQ(o.den, "+V1");
    o = run(solver, "2*V1+V(2,3)", EvalMode::validate);
    ASSERT_TRUE(o.has_result);
    EXPECT_EQ(o.num, "-V3+V2+V1+V1");
    // No determinant is ever formed while checking.
    EXPECT_EQ(solver.det_calls, 0);
    EXPECT_TRUE(solver.numerator_calls.empty());
}

TEST(EvaluateEquation, FailuresAndTheirMessages) {
    struct Case {
        const char* text;
        bool has_result;
        const char* message;
    } cases[] = {
        {"V9", false, "V9 doesn't exist"},
        {"v9+V1", false, "V9 doesn't exist"},
        {"V1/0", true, "Divided by 0 in [ V1/0 ]"},
        {"V1 / (V2-V2)", true, "Divided by 0 in [ V1/(V2-V2) ]"},
        // Where the cause is plain from the text, the message says it.
        {"2.5*V1", false,
         "2.5 is a decimal number: equations take whole numbers and their ratios (5/2)"},
        {"32768*V1", false, "32768 is too large: whole numbers in equations go up to 32767"},
        {"V1/0123456", false, "0123456 is too large: whole numbers in equations go up to 32767"},
        {"V1+*V2", false, "V1+*V2: two operators in a row: +*"},
        {"V1*(V2", false, "V1*(V2: a bracket is not closed"},
        {"(/V2)", false, "(/V2): an operator right after a bracket: (/"},
        {"V1*[V2/(V3+V4]", false, "V2/(V3+V4: a bracket is not closed"},  // inside [ ] a ( is plain
        {"V(2,3,4)", false, ""},
        {"V((2,3))", false, ""},
        {"X(2,3)", false, ""},
        {"V(2", false, "V(2: a bracket is not closed"},
        {"V1=V2", false, ""},
        {"V1+", false, ""},
        // The outer pair goes although a "(" inside "[ ]" stays open: the sum
        // is evaluated and meets V9 before the unbalanced group.
        {"(V9+[(])", false, "V9 doesn't exist"},
        {"", false, ""},
    };
    for (EvalMode mode : {EvalMode::validate, EvalMode::compute}) {
        for (const auto& c : cases) {
            FakeSolver solver;
            Outcome o = run(solver, c.text, mode);
            EXPECT_EQ(o.has_result, c.has_result) << c.text;
            EXPECT_EQ(o.message, c.message) << c.text;
        }
    }
}

// With the circuit's symbols known, a leaf that is neither an unknown, a
// number nor a symbol is refused by the name the user typed, and the
// evaluator says so (the dialogue then asks for the equation again). A
// symbol typed in another case takes the circuit's own spelling.
TEST(EvaluateEquation, NamesThatAreNoUnknownOrSymbolAreRefused) {
    struct Case {
        const char* text;
        const char* message;  // "" for an accepted equation
        const char* num;
    } cases[] = {
        {"VOUT", "VOUT is no unknown or symbol of this circuit", ""},
        {"V2/V1x", "V1x is no unknown or symbol of this circuit", ""},
        {"V(out)", "V(out) is no unknown or symbol of this circuit", ""},
        {"Vl", "Vl is no unknown or symbol of this circuit", ""},
        {"-gm2*V3", "gm2 is no unknown or symbol of this circuit", ""},
        {"G1*(V1+Vo)", "Vo is no unknown or symbol of this circuit", ""},
        {"gm*V2", "", "+V2*GM"},
        {"k1*V2", "", "+k1*V2"},
        {"sC1*V2", "", "+sC1*V2"},
        {"s*V2", "", "+s*V2"},
        {"V9", "V9 doesn't exist", ""},
    };
    for (EvalMode mode : {EvalMode::validate, EvalMode::compute}) {
        for (const auto& c : cases) {
            FakeSolver solver;
            solver.source.symbols = {
                {"GM", "GM"}, {"K1", "k1"}, {"sC1", "sC1"}, {"G1", "G1"}, {"s", "s"}};
            EvalState state{ctx, solver.source, {}};
            std::string text = c.text;
            std::optional<Rational> r;
            {
                tarvel_test::ScriptedConsole console("");
                r = evaluate_equation(text, mode, state);
            }
            EXPECT_EQ(state.message, c.message) << c.text;
            EXPECT_EQ(state.unknown_name,
                      std::string(c.message).find("is no unknown") != std::string::npos)
                << c.text;
            EXPECT_EQ(r.has_value(), *c.message == '\0') << c.text;
            if (r && mode == EvalMode::validate) {
                tarvel::reduce(ctx, r->num);
                EXPECT_EQ(r->num, c.num) << c.text;
            }
        }
    }
}

TEST(EvaluateEquation, ComputeFormsTheDeterminantFirstAndAsksSlotsPerUse) {
    FakeSolver solver;
    EvalState state{ctx, solver.source, {}};
    std::string text = "V3+V3";
    tarvel_test::ScriptedConsole console("");
    auto r = evaluate_equation(text, EvalMode::compute, state);
    EXPECT_EQ(console.printed(), "\nProcessing: Denominator...Done\n");
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->num, "+N3+N3");
    // The evaluator asks the solver for slot 3 at each use; the solver's
    // result table forms it only once.
    EXPECT_EQ(solver.numerator_calls[2], 2);
    EXPECT_TRUE(solver.have_det);
    EXPECT_EQ(text, "V3+V3");
}

TEST(VdiffForm, Rewrites) {
    struct Case {
        const char* in;
        const char* out;  // nullptr: not a node-voltage difference
    } cases[] = {
        {"V(2,3)", "V2-V3"},   {"V(4)", "V4"},      {"V(2,3", nullptr},  {"V(2.5)", nullptr},
        {"V(1,2,3)", nullptr}, {"V((2))", nullptr}, {"W(2,3)", nullptr}, {"V[2,3]", nullptr},
        {"V)2(", nullptr},     {"V2,3", "V2-V3"},
    };
    for (const auto& c : cases) {
        auto r = vdiff_form(c.in);
        if (c.out) {
            ASSERT_TRUE(r.has_value()) << c.in;
            EXPECT_EQ(*r, c.out) << c.in;
        } else {
            EXPECT_FALSE(r.has_value()) << c.in;
        }
    }
}

TEST(EvaluateEquation, ArbitraryTextNeverBreaksTheCheck) {
    // Short random texts over the characters the parser cares about: every
    // one is either refused or gives well-formed expression strings.
    const std::string alphabet = "V1239()[]{}+-*/^,.= sGk";
    unsigned state = 12345;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        return (state >> 16) & 0x7fff;
    };
    for (int i = 0; i < 1500; ++i) {
        std::string text;
        const size_t len = 1 + next() % 12;
        for (size_t j = 0; j < len; ++j) text += alphabet[next() % alphabet.size()];
        for (EvalMode mode : {EvalMode::validate, EvalMode::compute}) {
            FakeSolver solver;
            Outcome o;
            ASSERT_NO_THROW(o = run(solver, text, mode)) << text;
            if (!o.has_result) continue;
            ASSERT_FALSE(o.num.empty()) << text;
            ASSERT_FALSE(o.den.empty()) << text;
            EXPECT_TRUE(o.num[0] == '+' || o.num[0] == '-') << text << " -> " << o.num;
            EXPECT_TRUE(o.den[0] == '+' || o.den[0] == '-') << text << " -> " << o.den;
        }
    }
}
