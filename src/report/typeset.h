// Typeset formulas of the filter and error reports: ratios written as a
// numerator line, a rule of dashes and a denominator line, common factors
// pulled out in front of the remaining sum, square roots as "SQRT{...}".
//
// ZUZ3 and DOD4 share these routines; the error report spaces its ratios out
// (Typeset::spaced_ratio).
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "algebra/algebra.h"
#include "report/report.h"

namespace tarvel {

// Where and in which forms the formulas are written.
struct Typeset {
    std::FILE* out = nullptr;  // the running stage's report file
    AlgebraContext ctx = report_algebra(Stage::zuz3);
    // A ratio starts with a blank line; where a common factor stands before
    // a sum ("(cf)*("), the numerator's sum starts a line of its own and the
    // denominator is followed by a blank line.
    bool spaced_ratio = false;
};

// min(n, 72) dashes and a newline.
void print_rule(const Typeset& ts, std::ptrdiff_t n);

// cf receives the common factor term of x ("-..." when every term of x is
// negative, "-1" when only the sign is common, "" when nothing is); x keeps
// the remaining sum. A single term moves whole into cf and x becomes "+1".
void split_common(const Typeset& ts, std::string& cf, std::string& x);

// For a sum of exactly four positive terms +a*x+a*y+b*x+b*y: rewrites x as
// "x+y)*(a+b" (to be written inside a pair of parentheses) and returns true;
// otherwise leaves x unchanged and returns false.
bool pair_factor(const Typeset& ts, std::string& x);

// Writes x, rewritten as a product of two binomials when it is one; returns
// the printed width. `own_parens` adds "(" ")" around a rewritten sum.
std::size_t print_paired(const Typeset& ts, std::string& x, bool own_parens);

// Moves every pair of equal factors of the single term t into out (one copy
// per pair); t keeps the rest ("+1" when nothing is left). out is "" when no
// pair was found.
void extract_square(std::string& t, std::string& out);

// Writes heading, then x / y typeset.
void print_ratio(const Typeset& ts, std::string_view x, std::string_view y,
                 std::string_view heading);

// Writes (o)*SQRT{(a)*(b)} with the simplified forms for unity parts and a
// newline; returns the width written inside the braces.
std::size_t print_sqrt(const Typeset& ts, std::string_view o, std::string_view a,
                       std::string_view b);

// Numeric values of a denominator's coefficients, when values are at hand.
struct DenValues {
    double a0 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// The Qo block: "\nQo is:\n\n", the typeset SQRT(a0 a2) / a1 and, with
// values, its number (or DIVIDE BY ZERO). Returns the number when written.
std::optional<double> print_qo(const Typeset& ts, std::string_view a2, std::string_view a1,
                               std::string_view a0, const DenValues* values);

}  // namespace tarvel
