// Symbolic determinants of RAD2's admittance matrix.
//
// fast_determinant gives exactly the string of the transversal expansion
// followed by reduce (expand_det_reference, rad2.h), which forms every
// product as text: factors are interned as small integers, terms collected
// with integer coefficients, minors memoised by row set while the matrix is
// expanded column by column (Laplace), and the canonical text is written
// once at the end.
//
// Entries are expression strings as loaded: y[row][col], "+0" for zero.
// With error_analysis set, products of two or more k-bearing terms are
// dropped (first-order truncation in k), as is every transversal that meets
// two entries made only of k terms.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel {

using SymMatrix = std::vector<std::vector<std::string>>;

struct FastDetOptions {
    // Working-memory budget in bytes; 0 takes three quarters of the
    // machine's physical memory. Beyond it the run ends with RAD2's
    // "Out of memory" message instead of thrashing.
    std::size_t memory_limit = 0;
    // Start with 128-bit coefficients (normally taken only after 64-bit
    // ones overflowed).
    bool wide_coefficients = false;
};

struct FastDetStats {
    std::size_t terms = 0;        // terms of the result, repeated copies counted
    std::size_t bodies = 0;       // distinct bodies of the result
    std::size_t characters = 0;   // length of the result
    std::size_t minors = 0;       // memoised minors formed
    std::size_t products = 0;     // term products formed
    std::size_t peak_bytes = 0;   // highest working memory the engine held
    bool wide_coefficients = false;  // 64-bit coefficients overflowed; 128-bit used
};

std::string fast_determinant(const SymMatrix& y, bool error_analysis);
std::string fast_determinant(const SymMatrix& y, bool error_analysis, const FastDetOptions& options,
                             FastDetStats* stats);

}  // namespace tarvel
