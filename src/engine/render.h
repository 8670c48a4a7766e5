// Rendering: the collected determinant as canonical text. Both term forms
// bring their terms into final order and hand them to write_terms, which
// measures the text, checks it against the memory budget and writes it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/run.h"

namespace tarvel::engine {

// The body of a term from its ascending ids; "1" for none.
std::string body_text(const FactorTable& ft, std::span<const std::uint32_t> ids);

// The lone factor "0": a zero term, never written.
inline bool is_zero_term(const FactorTable& ft, std::span<const std::uint32_t> ids) {
    return ids.size() == 1 && ids[0] == ft.zero_id;
}

// Each factor's name with the "*" that follows it in a body, as one 8-byte
// word where that fits (a name of up to 7 characters): a factor is then
// written with one store and the text pointer moved by its length, in
// place of a copy of a few bytes of unknown length.
struct FactorWords {
    std::vector<std::uint64_t> word;   // name and "*", zero-padded; 0 when it does not fit
    std::vector<std::uint32_t> width;  // length of the name and its "*"
    explicit FactorWords(const FactorTable& ft) : word(ft.names.size()), width(ft.names.size()) {
        for (std::size_t id = 0; id < ft.names.size(); ++id) {
            const std::string& name = ft.names[id];
            width[id] = static_cast<std::uint32_t>(name.size() + 1);
            if (name.size() > 7) continue;
            char bytes[8] = {};
            std::memcpy(bytes, name.data(), name.size());
            bytes[name.size()] = '*';
            std::memcpy(&word[id], bytes, 8);
        }
    }
};

// What write_terms adds up per factor for the terms' facts: its value, and
// a tally whose sum over a term's factors gives the term's 's' characters
// (bits 0-23), its factors holding a 'k' (bits 24-47) and its factors
// without a value (from bit 48), in one addition per factor. A term is at
// most a few thousand characters, and a name at least one.
struct FactorFacts {
    static constexpr std::uint64_t k_unit = std::uint64_t{1} << 24;
    static constexpr std::uint64_t unknown_unit = std::uint64_t{1} << 48;
    std::vector<double> value;  // factor_value of the name; 0 when it has none or none is asked
    std::vector<std::uint64_t> tally;
    std::vector<std::uint32_t> count;  // factor_count of the name; 0 when none is asked
    std::uint16_t unity_count = 0;     // factor_count("1"), for the term without factors
    FactorFacts(const FactorTable& ft,
                const std::function<std::optional<double>(std::string_view)>* factor_value,
                const std::function<std::uint16_t(std::string_view)>* factor_count)
        : value(ft.names.size()), tally(ft.names.size()), count(ft.names.size()) {
        if (factor_count) unity_count = (*factor_count)("1");
        for (std::size_t id = 0; id < ft.names.size(); ++id) {
            const std::string& name = ft.names[id];
            if (factor_count) count[id] = (*factor_count)(name);
            const std::optional<double> v =
                factor_value ? (*factor_value)(name) : std::optional<double>();
            value[id] = v.value_or(0.0);
            tally[id] =
                std::min<std::uint64_t>(std::count(name.begin(), name.end(), 's'), k_unit - 1) +
                (name.find('k') != std::string::npos ? k_unit : 0) + (v ? 0 : unknown_unit);
        }
    }
};

// A term's fact stored for each of its copies (at least one): a loop, not a
// fill, as almost every term stands once.
template <class T, class Coef>
inline void put_copies(T* v, std::size_t at, Coef copies, T fact) {
    T* p = v + at;
    *p = fact;
    for (Coef k = copies; k > 1; --k) *++p = fact;
}

// Writes `count` terms: ids_of(i, f) hands term i's factor ids to f
// (ascending, while f returns true) and coef_of(i) is its coefficient
// (never 0); the term is written as |coef| copies of the signed body.
// negate_all flips every sign. Fills the statistics' bodies, terms and
// characters, and the run's facts when it asks for them; "+0" when nothing
// is left.
template <class Coef, class IdsOf, class CoefOf>
std::string write_terms(EngineRun& run, std::size_t count, IdsOf ids_of, CoefOf coef_of,
                        bool negate_all) {
    const FactorTable& ft = run.factors;
    const FactorWords fw(ft);
    std::size_t total = 0, copies = 0;
    const Coef ceiling = static_cast<Coef>(run.memory_limit);
    for (std::size_t i = 0; i < count; ++i) {
        // sign, the names and a "*" between two: one byte per name beside it;
        // "+1" for no name
        std::size_t len = 0;
        ids_of(i, [&](std::uint32_t id) {
            len += fw.width[id];
            return true;
        });
        if (len == 0) len = 2;
        const Coef m = coef_abs<Coef>(coef_of(i));
        if (m > ceiling) EngineRun::out_of_memory();
        const std::size_t times = static_cast<std::size_t>(m);
        if (__builtin_mul_overflow(times, len, &len) || __builtin_add_overflow(total, len, &total))
            EngineRun::out_of_memory();
        copies += times;
    }
    if (total == 0) return "+0";
    // The facts are a convenience: a text that fits the budget without them
    // is written without them, as it was before they existed.
    TermFacts* facts = run.facts;
    const std::size_t fact_bytes = 2 * sizeof(std::uint16_t) +
                                   (run.factor_value ? sizeof(double) + sizeof(std::uint8_t) : 0) +
                                   (run.factor_count ? sizeof(std::uint16_t) : 0);
    std::size_t with_facts = 0;
    if (facts && (__builtin_mul_overflow(copies, fact_bytes, &with_facts) ||
                  __builtin_add_overflow(with_facts, total, &with_facts) || !run.fits(with_facts)))
        facts = nullptr;
    const bool values = facts && run.factor_value;
    const bool counts = facts && run.factor_count;
    run.check_memory(facts ? with_facts : total);
    std::optional<FactorFacts> ff;
    if (facts) {
        ff.emplace(ft, run.factor_value, run.factor_count);
        // sized at once: the writing loop stores by index
        facts->s_powers.resize(copies);
        facts->lengths.resize(copies);
        if (counts) facts->counts.resize(copies);
        if (values) {
            facts->values.resize(copies);
            facts->with_k.resize(copies);
        }
    }
    // Eight bytes beyond the text take the spill of the last word stored.
    std::string text;
    text.reserve(total + 8);
    advise_huge_pages(text.data(), total);
    text.resize(total + 8);
    // What the loops read and write, as plain pointers in locals: the text
    // is stored through a char pointer, which may alias any memory, and
    // each store made the compiler load the tables' addresses again from
    // their vectors.
    const std::uint64_t* const word = fw.word.data();
    const std::uint32_t* const width = fw.width.data();
    const std::uint64_t* const tally_of = ff ? ff->tally.data() : nullptr;
    const std::uint32_t* const count_of = ff ? ff->count.data() : nullptr;
    const double* const value_of = ff ? ff->value.data() : nullptr;
    const std::uint16_t unity_count = ff ? ff->unity_count : 0;
    std::uint16_t* const s_powers = facts ? facts->s_powers.data() : nullptr;
    std::uint16_t* const lengths = facts ? facts->lengths.data() : nullptr;
    std::uint16_t* const term_counts = counts ? facts->counts.data() : nullptr;
    double* const term_values = values ? facts->values.data() : nullptr;
    std::uint8_t* const term_with_k = values ? facts->with_k.data() : nullptr;
    // A loop for text alone, one for text with powers and lengths, and one
    // with values too, so that a run pays only for what it asked.
    const auto write = [&]<bool Facts, bool Values>() {
        char* w = text.data();
        bool all_known = true;
        std::size_t at = 0;  // facts of the next term written
        for (std::size_t i = 0; i < count; ++i) {
            const Coef c = coef_of(i);
            const bool negative = (c < 0) != negate_all;
            char* first = w;
            *w++ = negative ? '-' : '+';
            double value = 1.0;
            std::uint64_t tally = 0;
            std::uint32_t var_count = 0;  // of factor_count
            ids_of(i, [&w, &tally, &var_count, &value, &ft, word, width, tally_of, count_of,
                       value_of](std::uint32_t id) {
                // what a loop without facts or values leaves unused
                if constexpr (!Facts) (void)tally, (void)var_count, (void)tally_of, (void)count_of;
                if constexpr (!Values) (void)value, (void)value_of;
                if (word[id]) {
                    std::memcpy(w, &word[id], 8);
                } else {
                    const std::string& name = ft.names[id];
                    std::memcpy(w, name.data(), name.size());
                    w[name.size()] = '*';
                }
                w += width[id];
                if constexpr (Facts) {
                    tally += tally_of[id];
                    var_count += count_of[id];
                }
                if constexpr (Values) value *= value_of[id];
                return true;
            });
            if (w == first + 1) {
                *w++ = '1';
                if constexpr (Facts) var_count = unity_count;
            } else {
                --w;  // no "*" after the last name
            }
            const std::size_t one = static_cast<std::size_t>(w - first);
            const Coef m = coef_abs<Coef>(c);
            for (Coef k = m; k > 1; --k) {
                std::memcpy(w, first, one);
                w += one;
            }
            if constexpr (Facts) {
                const auto power = static_cast<std::uint16_t>(
                    std::min<std::uint64_t>(tally & (FactorFacts::k_unit - 1), UINT16_MAX));
                const auto length =
                    static_cast<std::uint16_t>(std::min<std::size_t>(one, UINT16_MAX));
                put_copies(s_powers, at, m, power);
                put_copies(lengths, at, m, length);
                if (term_counts)
                    put_copies(term_counts, at, m,
                               static_cast<std::uint16_t>(std::min<std::uint32_t>(var_count, UINT16_MAX)));
            }
            if constexpr (Values) {
                all_known &= tally < FactorFacts::unknown_unit;
                const std::uint8_t with_k =
                    (tally & (FactorFacts::unknown_unit - FactorFacts::k_unit)) != 0;
                put_copies(term_values, at, m, value);
                put_copies(term_with_k, at, m, with_k);
            }
            at += static_cast<std::size_t>(m);
        }
        // a factor without a value: no values at all, and their room given back
        if (Values && !all_known) {
            facts->values = std::vector<double>();
            facts->with_k = std::vector<std::uint8_t>();
        }
    };
    if (values) write.template operator()<true, true>();
    else if (facts) write.template operator()<true, false>();
    else write.template operator()<false, false>();
    text.resize(total);
    run.stats.bodies = count;
    run.stats.terms = copies;
    run.stats.characters = total;
    return text;
}

}  // namespace tarvel::engine
