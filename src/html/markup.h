// Text, MathML and number forms of the page.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::html {

std::string escape(std::string_view text);

// printf into a string, with the C formatting functions.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// A number with %.6g; a value with an SI prefix ("10 nF"), and a frequency
// in that form ("1.59155 kHz").
std::string num(double v);
std::string si(double v, const char* unit);
std::string hz(double f);

// One symbol of a term as MathML: its first letter with the rest as a
// subscript (G1 -> G sub 1, GPI -> G sub PI).
std::string mathml_symbol(std::string_view name);

// The terms of one power of s: body without its s factors, and how many
// times (with sign) it stands in the expression.
struct Group {
    int power = 0;
    std::vector<std::pair<std::string, long>> terms;
};
// Groups by descending power of s; equal terms are counted together.
std::vector<Group> group_by_s(std::string_view expr);
std::size_t term_count(const std::vector<Group>& groups);

// The expression as an MathML row, grouped by powers of s: (sum) s^p + ...
// At most `limit` terms are written; the rest stands as an ellipsis.
std::string mathml_polynomial(const std::vector<Group>& groups, std::size_t limit);

// A display formula num / den (den "+1" gives the numerator alone).
std::string mathml_fraction(std::string_view num, std::string_view den, std::size_t limit);

}  // namespace tarvel::html
