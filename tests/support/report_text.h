// Numbers read back from a written report.
#pragma once

#include <cmath>
#include <cstdlib>
#include <string>

namespace tarvel_test {

// The number that follows `label` (its first occurrence), or NaN.
inline double number_after(const std::string& text, const std::string& label) {
    auto at = text.find(label);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(text.c_str() + at + label.size(), nullptr);
}

// The number that follows `marker`, first met after the first `after`; NaN
// when either is missing.
inline double number_after(const std::string& text, const std::string& after,
                           const std::string& marker) {
    auto from = text.find(after);
    if (from == std::string::npos) return std::nan("");
    auto at = text.find(marker, from);
    if (at == std::string::npos) return std::nan("");
    return std::strtod(text.c_str() + at + marker.size(), nullptr);
}

}  // namespace tarvel_test
