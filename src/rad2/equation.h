// The equation parser of the solve dialogue: splits a typed equation one
// level at a time (sums, then products, then quotients) by a bracket-aware
// scan of the text. Parts are kept as text; the evaluator parses each again.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvel::rad2 {

struct EqNode {
    // '+' sum, '*' product, '/' quotient, '1' leaf, 'e' syntax error.
    char op = '1';
    // Every part but the first keeps the operator that preceded it (+V2, *V4).
    std::vector<std::string> parts;
    // A part (or the whole text) that was a group "-( ... )" stands for the
    // negated group: the text keeps the inside, the flag carries the minus.
    std::vector<bool> part_negated;
    bool negated = false;
};

// The tree's top node, or nullopt for a syntax error, whose cause goes to
// `reason` when one is given ("a bracket is not closed").
std::optional<EqNode> parse_equation(const std::string& text, std::string* reason = nullptr);

// One level: 1 splits at + and -, 2 at *, 3 at /. nullopt when the level
// does not split; a node with op 'e' for a syntax error, its one part
// saying why. `text` loses its
// blanks and enclosing brackets in place; `negated` flips for each "-( )"
// group removed from it.
std::optional<EqNode> split_pass(std::string& text, int level, bool& negated);

// Removes one pair of brackets enclosing the whole text (and an operator in
// front of them). Returns true when something was removed; `negated` flips
// when that operator was '-'.
bool strip_group(std::string& text, bool& negated);
// strip_group until nothing changes.
void strip_groups(std::string& text, bool& negated);

}  // namespace tarvel::rad2
