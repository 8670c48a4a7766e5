// Rendering: the collected determinant as canonical text. Both term forms
// bring their terms into final order and hand them to write_terms, which
// measures the text, checks it against the memory budget and writes it.
#pragma once

#include <cstdint>
#include <cstring>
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

// Writes `count` terms: ids_of(i, f) hands term i's factor ids to f
// (ascending, while f returns true) and coef_of(i) is its coefficient
// (never 0); the term is written as |coef| copies of the signed body.
// negate_all flips every sign. Fills the statistics' bodies, terms and
// characters; "+0" when nothing is left.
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
    run.check_memory(total);
    // Eight bytes beyond the text take the spill of the last word stored.
    std::string text;
    text.reserve(total + 8);
    advise_huge_pages(text.data(), total);
    text.resize(total + 8);
    char* w = text.data();
    for (std::size_t i = 0; i < count; ++i) {
        const Coef c = coef_of(i);
        const bool negative = (c < 0) != negate_all;
        char* first = w;
        *w++ = negative ? '-' : '+';
        ids_of(i, [&](std::uint32_t id) {
            if (fw.word[id]) {
                std::memcpy(w, &fw.word[id], 8);
            } else {
                const std::string& name = ft.names[id];
                std::memcpy(w, name.data(), name.size());
                w[name.size()] = '*';
            }
            w += fw.width[id];
            return true;
        });
        if (w == first + 1) *w++ = '1';
        else --w;  // no "*" after the last name
        const std::size_t one = static_cast<std::size_t>(w - first);
        for (Coef m = coef_abs<Coef>(c); m > 1; --m) {
            std::memcpy(w, first, one);
            w += one;
        }
    }
    text.resize(total);
    run.stats.bodies = count;
    run.stats.terms = copies;
    run.stats.characters = total;
    return text;
}

}  // namespace tarvel::engine
