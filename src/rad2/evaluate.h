// Evaluation of a parsed equation into a rational expression by Cramer's
// rule: an unknown Vk stands for its numerator over the circuit determinant.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "algebra/algebra.h"

namespace tarvel::rad2 {

enum class EvalMode { validate, compute };

// What the evaluator needs from the solver. The determinant callbacks form a
// result once and hand back the stored string afterwards.
struct EquationSource {
    std::vector<std::string> unknowns;                // V1 .. Vn, without signs
    std::map<std::string, std::string> node_numbers;  // upper-case node name -> its number
    // The circuit's symbols as a typed leaf reads after folding (upper case
    // but a leading s) -> as the matrix spells them. A leaf that is neither
    // an unknown, a number nor one of these is refused; an empty table
    // takes every leaf as a symbol.
    std::map<std::string, std::string> symbols;
    std::function<bool()> has_denominator;             // slot 0 filled?
    std::function<const std::string&()> denominator;   // slot 0, formed on demand
    std::function<const std::string&(int)> numerator;  // slot k + 1 for unknown k (0-based)
    bool canonical =
        false;  // the determinants come from the engine, canonical (not from a data file)
};

struct EvalState {
    const AlgebraContext& alg;
    EquationSource& source;
    std::string message;        // first failure with a text of its own; the caller empties it
    bool too_long = false;      // a product passed alg.max_length; the rest is skipped
    bool unknown_name = false;  // a leaf named nothing of this circuit
    bool lone_unknown = false;  // the result is one unknown's determinants as they came
    int unknown = -1;           // the last unknown met (0-based)
};

// A result whose sides may still be the solver's stored determinants.
struct SharedRational {
    SharedText num;
    SharedText den;
};

// How a typed leaf is compared with the circuit's symbols: upper case, but
// for an s in the first place (the complex frequency of sC1).
std::string fold_leaf(std::string leaf);

// The message for a leaf that names nothing of this circuit.
std::string no_such_name(const std::string& typed);

// Longest product text the check of a typed equation builds. Unknowns stand
// for themselves there, so only whole numbers make it long (30000*30000 is
// 9e8 unit terms), and the computed result is at least as long again.
inline constexpr std::size_t max_checked_length = std::size_t{1} << 20;

// Removes the blanks of `text` in place and evaluates it. nullopt when it
// cannot be evaluated; a result with a message (division by zero) counts as
// failed for the caller. In compute mode the circuit determinant is formed
// first when it is missing.
//
// A product longer than the context allows (max_checked_length in validate
// mode) leaves "Too many terms in [ %s ]" instead of ending the stage: the
// check refuses the equation (nullopt), the computation returns a result
// with the message, so the run goes on with the next equation.
std::optional<Rational> evaluate_equation(std::string& text, EvalMode mode, EvalState& state);

// For an equation that is one unknown alone (no sign, no operation): its
// determinants formed as evaluate_equation forms them, handed back as the
// stored texts instead of copies. nullopt for any other equation, before
// anything is formed.
std::optional<SharedRational> lone_unknown(const std::string& text, EvalState& state);

// Node-voltage difference V(a,b) -> "Va-Vb", V(a) -> "Va"; nullopt when the
// text is no such form.
std::optional<std::string> vdiff_form(const std::string& part);

}  // namespace tarvel::rad2
