// The expansion kept as a graph instead of flattened.
//
// The minors the engine memoises by row set, and the entry terms that join
// a minor of j columns to one of j + 1, form a directed acyclic graph: a
// path from the empty minor to the whole determinant picks one term of one
// entry per column, and its product is one product of the flat sum. Sizes,
// numeric coefficients and the dominant terms are read from the graph by
// dynamic programming over its levels, without forming the flat sum, so
// they cost the graph's size (minors times joining entry terms, times the
// degree in s for the coefficients) rather than the number of products.
#pragma once

#include <gmpxx.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/determinant.h"

namespace tarvel {

namespace engine {
struct GraphData;
}

struct DeterminantSize {
    mpz_class products;    // products of the flat sum before cancellation
    mpz_class characters;  // length of their text written out one after another
};

// Value of one factor (its sign not applied); may ask the user.
using FactorValue = std::function<double(std::string_view factor)>;

// The partial products a threshold approximation must look at would not
// fit the memory budget (a threshold far too small for the circuit).
struct SearchTooLarge {};

class DeterminantGraph {
public:
    // Builds the graph of y's expansion (y[row][col] as for fast_determinant).
    DeterminantGraph(const SymMatrix& y, bool error_analysis);
    ~DeterminantGraph();
    DeterminantGraph(const DeterminantGraph&) = delete;
    DeterminantGraph& operator=(const DeterminantGraph&) = delete;

    // False when the graph cannot stand for the expansion (entries the
    // reference multiplies in an order of its own); then use the flat one.
    bool usable() const;
    std::size_t minors() const;  // nodes of the graph
    std::size_t edges() const;   // entry terms joining them

    DeterminantSize size() const;

    // The exact coefficient of every power of s (index = power), from the
    // values of the factors; a factor's power of s is the number of "s" in
    // its name. Sums are carried with `bits` bits of mantissa, enough for
    // the products of all columns and their spread, so nothing cancels away.
    std::vector<mpf_class> coefficients(const FactorValue& value, unsigned bits = 4096) const;

    // The threshold approximation, as the flat rule keeps it: within each
    // power of s, terms with a k factor apart from the others, every term
    // (after equal products are combined and cancelling ones removed) whose
    // magnitude is at least t times the group's largest. Terms come
    // best-first from the graph, so only those near the kept ones are ever
    // formed. Returns the canonical text; `kept` (if given) receives the
    // kept terms counted with their copies and the kept sum per power of s.
    // Throws SearchTooLarge when the search would pass the memory budget.
    struct Kept {
        mpz_class terms;
        std::vector<mpf_class> sums;  // index = power of s
    };
    std::string approximate(double t, const FactorValue& value, Kept* kept = nullptr) const;

private:
    std::unique_ptr<engine::GraphData> data_;
};

// "3.1e+15": a large count to `digits` significant digits.
std::string rough_count(const mpz_class& n, int digits = 2);

// The flat text of a result of this size would not fit the engine's memory
// budget: it is not expanded, and only what the graph gives is reported.
bool too_large_to_write(const DeterminantSize& size);

}  // namespace tarvel
