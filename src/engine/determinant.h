// Symbolic determinants of RAD2's admittance matrix.
//
// The reference (engine/reference.h) visits every transversal of the
// matrix, forms each product as text and reduces the joined sum once:
// time and memory grow with the number of products, n! for a full matrix,
// and each product costs a text multiplication.
//
// fast_determinant gives exactly the reference's string by another road.
// Factors are interned as small integers, ordered so that a sorted id list
// is the canonical factor order; an entry is a list of such terms with
// integer coefficients. The matrix is expanded by Laplace column by column
// in a greedy order that keeps few rows half used; a minor is the
// determinant of the first j columns against one set of j rows and is
// formed once, from the minors of j - 1 columns, and kept collected in
// canonical order. Terms packed in one to eight machine words let a new
// minor be a k-way merge of sorted streams (minor times one entry term);
// longer terms or names that clash as prefixes take id lists and a hash
// table. The text is written once at the end. Cost: the sum over minors of
// (terms of the minor times terms of the entries that join it), bounded by
// the number of row sets the column order leaves open, times the
// collected (not the flat) size of the minors; memory is the two live
// levels of minors plus the result text.
//
// Entries are expression strings as loaded: y[row][col], "+0" for zero.
// With error_analysis set, products of two or more k-bearing terms are
// dropped (first-order truncation in k), as is every transversal that meets
// two entries made only of k terms.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

// y[row][col]
using SymMatrix = std::vector<std::vector<std::string>>;

// What the engine knows of each term it writes, in text order (a term with
// copies stands once per copy), so that a reader of powers of s or values
// need not walk the text again: powers and lengths always, values and k
// only when the values were asked for and known (else empty).
struct TermFacts {
    std::vector<std::uint16_t> s_powers;  // the 's' characters of the term
    std::vector<std::uint16_t> lengths;   // its bytes, sign included (UINT16_MAX: at least that)
    std::vector<double> values;           // product of the factors' values, sign not applied
    std::vector<std::uint8_t> with_k;     // 1 when a 'k' stands in the term
    std::vector<std::uint16_t> counts;    // factor_count summed over the term's factors
    std::size_t size() const { return lengths.size(); }
    bool has_values() const {
        return !lengths.empty() && s_powers.size() == lengths.size() &&
               values.size() == lengths.size() && with_k.size() == lengths.size();
    }
    void clear() {
        s_powers.clear();
        lengths.clear();
        values.clear();
        with_k.clear();
        counts.clear();
    }
};

struct FastDetOptions {
    // Working-memory budget in bytes; 0 takes a quarter of the machine's
    // memory, at most half of what is free when the expansion starts.
    // Beyond it the run ends with RAD2's "Out of memory" message instead of
    // thrashing.
    std::size_t memory_limit = 0;
    // Start with 128-bit coefficients (normally taken only after 64-bit
    // ones overflowed).
    bool wide_coefficients = false;
    // Terms packed into machine words when they fit (the usual path); off,
    // every term is a list of factor ids.
    bool packed_terms = true;
    // Only measure the determinant: fill the statistics' terms, bodies and
    // characters while the last minor streams out, and return "" (a
    // result far too large to hold can still be counted exactly).
    bool count_only = false;
    // When set, `facts` receives each term's power of s and length; with
    // factor_value also its value, the product of factor_value of its
    // factors taken left to right from 1.0 (the order a reader of the text
    // multiplies them in, so the doubles are the same), and whether it holds
    // a k. A factor without a value (nullopt) leaves the values out. A
    // result the engine does not write itself has no facts, nor one whose
    // text fits the memory budget only without them.
    std::function<std::optional<double>(std::string_view name)> factor_value;
    // With `facts`, when set: each term's sum of factor_count over its
    // factors (factor_count("1") for the term without any), clipped to
    // 16 bits, in `facts->counts`. The report's count of a variable in a
    // term, where no match of it can reach across a "*".
    std::function<std::uint16_t(std::string_view name)> factor_count;
    TermFacts* facts = nullptr;
};

struct FastDetStats {
    std::size_t terms = 0;           // terms of the result, repeated copies counted
    std::size_t bodies = 0;          // distinct bodies of the result
    std::size_t characters = 0;      // length of the result
    std::size_t minors = 0;          // memoised minors formed
    std::size_t products = 0;        // term products formed
    std::size_t peak_bytes = 0;      // highest working memory the engine held
    bool wide_coefficients = false;  // 64-bit coefficients overflowed; 128-bit used
};

std::string fast_determinant(const SymMatrix& y, bool error_analysis);
std::string fast_determinant(const SymMatrix& y, bool error_analysis, const FastDetOptions& options,
                             FastDetStats* stats);

}  // namespace tarvel
