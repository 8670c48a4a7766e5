// The factors of a term: its body (the text after the sign) is the factors
// joined by '*'. Every reader of values and coefficients walks them alike.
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
        std::size_t star = body.find('*', pos);
        if (star == std::string_view::npos) star = body.size();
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

}  // namespace tarvel
