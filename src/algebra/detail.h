// Helpers shared by the algebra's source files; not part of its interface.
#pragma once

#include <new>
#include <string_view>

#include "algebra/algebra.h"
#include "common/fatal.h"

namespace tarvel::algebra_detail {

[[noreturn]] inline void oom(const AlgebraContext& ctx, std::string_view tag) {
    out_of_memory(stage_name(ctx.stage), tag);
}

// Runs body, turning a failed allocation into the stage's message.
template <class Body>
auto mem_guard(const AlgebraContext& ctx, std::string_view tag, Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        oom(ctx, tag);
    }
}

// The canonical form by splitting, sorting and cancelling every term, whatever
// the input; reduce calls it only for text that is not canonical already.
void reduce_by_sorting(const AlgebraContext& ctx, std::string& expr);

// common_factor one factor of the reference term at a time, each tried
// against every term: the plain form, kept for the input the one-pass form
// does not take.
void common_factor_stepwise(const AlgebraContext& ctx, std::string& expr, std::string& out);

inline bool is_sign(char c) { return c == '+' || c == '-'; }

// The body of a term: everything after its sign.
inline std::string_view body_of(std::string_view term) {
    return term.empty() ? term : term.substr(1);
}

// True when y is x with every '+' and '-' exchanged.
inline bool equals_negated(std::string_view x, std::string_view y) {
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i) {
        char a = x[i], b = y[i];
        if (a == '+') a = '-';
        else if (a == '-') a = '+';
        if (a != b) return false;
    }
    return true;
}

}  // namespace tarvel::algebra_detail
