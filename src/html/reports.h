// The filter and error reports as the page needs them: their numbers read
// back from the report files, whose layout is fixed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvel::html {

struct FilterFinding {
    std::string label;  // the function (equation) it belongs to
    std::string type;   // "LOW PASS", ... or empty for no standard form
    std::optional<double> gain, fo, qo, fz;
};

// Findings of a filter report (.fun), in the report's order. Each function
// gets the fo and Qo of the denominator block before it.
std::vector<FilterFinding> read_filter_report(const std::string& text);

struct ErrorFinding {
    bool second_order = false;
    std::optional<double> fo, qo, dfo, dqo;  // Dfo/fo and DQo/Qo
};

ErrorFinding read_error_report(const std::string& text);

}  // namespace tarvel::html
