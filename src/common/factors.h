// The terms of an expression and the factors of a term: a term begins with
// its sign and ends before the next '+' or '-'; its body (the text after the
// sign) is the factors joined by '*'. Every reader of values and
// coefficients walks them alike.
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>

namespace tarvel {

// Calls f(factor) for each factor of `body` in order, empty ones included
// (between two '*' or at an end). When f returns bool, false stops the walk
// and for_each_factor returns false.
template <class F>
bool for_each_factor(std::string_view body, F&& f) {
    std::size_t pos = 0;
    while (pos <= body.size()) {
        // Factors are names of a few bytes: a loop here, not a library search.
        std::size_t star = pos;
        while (star < body.size() && body[star] != '*') ++star;
        const std::string_view factor = body.substr(pos, star - pos);
        pos = star + 1;
        if constexpr (std::is_same_v<decltype(f(factor)), bool>) {
            if (!f(factor)) return false;
        } else {
            f(factor);
        }
    }
    return true;
}

// Calls f(term) for each term of `expr`, its sign included, in order; a
// text that does not begin with a sign starts with a term without one. When
// f returns bool, false stops the walk and for_each_term returns false.
template <class F>
bool for_each_term(std::string_view expr, F&& f) {
    std::size_t pos = 0;
    while (pos < expr.size()) {
        std::size_t end = expr.find_first_of("+-", pos + 1);
        if (end == std::string_view::npos) end = expr.size();
        const std::string_view term = expr.substr(pos, end - pos);
        pos = end;
        if constexpr (std::is_same_v<decltype(f(term)), bool>) {
            if (!f(term)) return false;
        } else {
            f(term);
        }
    }
    return true;
}

}  // namespace tarvel
