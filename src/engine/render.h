// Rendering: the collected determinant as canonical text. Both term forms
// bring their terms into final order and hand them to write_terms, which
// measures the text, checks it against the memory budget and writes it.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/run.h"

namespace tarvel::engine {

// The body of a term from its ascending ids; "1" for none.
std::string body_text(const FactorTable& ft, const std::vector<std::uint32_t>& ids);

// The lone factor "0": a zero term, never written.
inline bool is_zero_term(const FactorTable& ft, const std::vector<std::uint32_t>& ids) {
    return ids.size() == 1 && ids[0] == ft.zero_id;
}

// Writes `count` terms: term i has the factors ids_of(i, ids) fills and the
// coefficient coef_of(i) (never 0), written as |coef| copies of the signed
// body. negate_all flips every sign. Fills the statistics' bodies, terms and
// characters; "+0" when nothing is left.
template <class Coef, class IdsOf, class CoefOf>
std::string write_terms(EngineRun& run, std::size_t count, IdsOf ids_of, CoefOf coef_of,
                        bool negate_all) {
    const FactorTable& ft = run.factors;
    std::vector<std::uint32_t> ids;
    std::size_t total = 0, copies = 0;
    const Coef ceiling = static_cast<Coef>(run.memory_limit);
    for (std::size_t i = 0; i < count; ++i) {
        ids_of(i, ids);
        std::size_t len = 1;
        if (ids.empty()) len += 1;
        else {
            len += ids.size() - 1;
            for (auto id : ids) len += ft.names[id].size();
        }
        const Coef m = coef_abs<Coef>(coef_of(i));
        if (m > ceiling) EngineRun::out_of_memory();
        const std::size_t times = static_cast<std::size_t>(m);
        if (__builtin_mul_overflow(times, len, &len) || __builtin_add_overflow(total, len, &total))
            EngineRun::out_of_memory();
        copies += times;
    }
    if (total == 0) return "+0";
    run.check_memory(total);
    std::string text;
    text.reserve(total);
    advise_huge_pages(text.data(), total);
    text.resize(total);
    char* w = text.data();
    for (std::size_t i = 0; i < count; ++i) {
        ids_of(i, ids);
        const Coef c = coef_of(i);
        const bool negative = (c < 0) != negate_all;
        char* first = w;
        *w++ = negative ? '-' : '+';
        if (ids.empty()) *w++ = '1';
        else
            for (std::size_t x = 0; x < ids.size(); ++x) {
                if (x) *w++ = '*';
                const std::string& name = ft.names[ids[x]];
                std::memcpy(w, name.data(), name.size());
                w += name.size();
            }
        const std::size_t one = static_cast<std::size_t>(w - first);
        for (Coef m = coef_abs<Coef>(c); m > 1; --m) {
            std::memcpy(w, first, one);
            w += one;
        }
    }
    run.stats.bodies = count;
    run.stats.terms = copies;
    run.stats.characters = total;
    return text;
}

}  // namespace tarvel::engine
