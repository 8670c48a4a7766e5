// The engine's state for one determinant, shared by its parts: the factor
// table, the entries as interned terms, the column order, the memory count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/determinant.h"

namespace tarvel::engine {

// Marks a term carries through the expansion; a product of two terms whose
// marks meet is dropped (first-order truncation in k).
constexpr std::uint8_t mark_k_term = 1;       // the term holds a k factor (error analysis only)
constexpr std::uint8_t mark_all_k_entry = 2;  // the term came from an entry made only of k terms

inline std::uint64_t mix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

// Added to a term's hash for the all-k-entry mark, so marked and unmarked
// copies of one body collect apart.
inline const std::uint64_t all_k_entry_hash = mix64(0xfeedfacecafef00dULL);

// Factor names interned once; ids follow descending byte order of the names,
// so a term whose ids ascend lists its factors as the canonical form does.
struct FactorTable {
    std::vector<std::string> names;
    std::vector<std::uint8_t> has_k;
    // The name is a proper prefix of another that continues with a byte
    // below "*" (or is such a longer name): joined bodies then order
    // differently from the factor lists.
    std::vector<std::uint8_t> prefix_clash;
    std::vector<std::uint64_t> random;  // per-id hash summands
    std::size_t zero_id = SIZE_MAX;     // the factor "0", whose lone term is a zero term
};

struct EntryTerm {
    std::vector<std::uint32_t> ids;  // ascending
    long long coef = 0;
    std::uint8_t marks = 0;
    std::uint64_t hash = 0;
};

struct Entry {
    std::vector<EntryTerm> terms;  // equal bodies collected; empty when they cancel
};

// Thrown when a coefficient leaves its integer type; the expansion is then
// repeated with wider ones.
struct CoefOverflow {};

// A term's factors packed into machine words: the id i is written as the
// code top - i in `bits` bits, codes in descending order (ids ascending),
// first code in the most significant bits of word 0, 0 after the last.
// Comparing the words as unsigned integers compares the factor lists.
struct Packing {
    unsigned bits = 0;
    unsigned per_word = 0;
    std::uint64_t mask = 0;
    std::uint32_t top = 0;
};

struct EngineRun {
    std::size_t n = 0;
    bool error_analysis = false;
    // Some entry's k count matches its term count by accident: transversals
    // through two such entries are tracked with mark_all_k_entry.
    bool track_all_k_entries = false;
    FactorTable factors;
    std::vector<std::vector<Entry>> entries;  // [row][col]
    std::vector<std::size_t> order;           // columns in expansion order
    std::size_t memory_limit = 0;
    std::size_t live_bytes = 0;  // finished minors held
    Packing packing;
    bool count_only = false;
    // the facts of each written term, when asked for (FastDetOptions)
    const std::function<std::optional<double>(std::string_view)>* factor_value = nullptr;
    const std::function<std::uint16_t(std::string_view)>* factor_count = nullptr;
    TermFacts* facts = nullptr;
    FastDetStats stats;

    // Whether `extra` bytes beside the finished minors stay within the
    // budget (no sum that could wrap).
    bool fits(std::size_t extra) const {
        return extra <= memory_limit && live_bytes <= memory_limit - extra;
    }
    // Records `extra` bytes in use beside the finished minors; beyond the
    // budget the run ends with the out-of-memory message.
    void check_memory(std::size_t extra) {
        const std::size_t now = live_bytes + extra;
        if (now > stats.peak_bytes) stats.peak_bytes = now;
        if (!fits(extra)) out_of_memory();
    }
    [[noreturn]] static void out_of_memory();
};

template <class Coef>
Coef checked_mul(Coef a, Coef b) {
    Coef r;
    if (__builtin_mul_overflow(a, b, &r)) throw CoefOverflow{};
    return r;
}

template <class Coef>
void checked_add(Coef& into, Coef c) {
    if (__builtin_add_overflow(into, c, &into)) throw CoefOverflow{};
}

template <class Coef>
Coef coef_abs(Coef c) {
    return c < 0 ? -c : c;
}

// ---- entries and column order (entries.cpp)

// Some entry holds a term whose body starts with "1" and goes on ("10",
// "1*G1"): the reference then multiplies in an order of its own, which the
// memoised expansion cannot follow.
bool has_number_body(const SymMatrix& y);
// Interns the factors of y and fills run.factors and run.entries.
void read_entries(EngineRun& run, const SymMatrix& y);
// Columns in an order that keeps few rows half used.
std::vector<std::size_t> column_order(const EngineRun& run);
// Sign of the permutation in which the columns are expanded.
bool column_order_odd(const EngineRun& run);
// Words a packed term needs (and run.packing set), or SIZE_MAX when the
// names need the byte-wise order of the id lists.
std::size_t packed_words(EngineRun& run);

// Large buffers are filled once and read front to back: huge pages spare
// most page faults and TLB misses.
void advise_huge_pages(void* data, std::size_t bytes);

}  // namespace tarvel::engine
