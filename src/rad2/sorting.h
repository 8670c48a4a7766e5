// Results reported by powers of s (and, on request, of another symbol).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/algebra.h"
#include "common/values.h"

namespace tarvel::rad2 {

// Writes the terms of `expr` grouped by descending power of s to `out` and
// rebuilds `expr` in that order; with `by_variable` it lists them a second
// time grouped by powers of `variable`. Every power found is listed.
void sort_terms(const AlgebraContext& ctx, std::FILE* out, std::string& expr, bool by_variable,
                std::string_view variable);

// A result as the report reads it: its text as stored, whether it stands
// negated (every sign flipped), and, when they are known already, the value
// (sign not applied), the power of s, the length and the power of the sort
// variable (var_power) of each term in text order (lengths only beside
// powers).
struct ReportedText {
    std::string_view text;
    bool negated = false;
    const std::vector<double>* term_values = nullptr;
    const std::vector<std::uint16_t>* term_s_powers = nullptr;
    const std::vector<std::uint16_t>* term_lengths = nullptr;
    const std::vector<std::uint16_t>* term_var_powers = nullptr;
};

// What sort_terms and then print_numeric write, without rebuilding expr:
// the terms are grouped by an index of their positions in the text, printed
// from there, and summed per power of s on the way (with `values`; null for
// no numeric section). The report of a result of any size.
void report_sorted(const AlgebraContext& ctx, std::FILE* out, std::string_view expr,
                   bool by_variable, std::string_view variable, ValueTable* values);
void report_sorted(const AlgebraContext& ctx, std::FILE* out, const ReportedText& expr,
                   bool by_variable, std::string_view variable, ValueTable* values);

// Occurrences of `variable` in `term`; a run of overlapping matches counts
// once for a single match, and not at all for two or more.
int var_power(std::string_view term, std::string_view variable);

// The rule that closes each result in the determinant file.
void write_rule(std::FILE* out);

// The value of an expression grouped by powers of s, written to the
// determinant file; nothing for zero and unity.
void print_numeric(FILE* out, std::string_view expr, ValueTable& table);

}  // namespace tarvel::rad2
