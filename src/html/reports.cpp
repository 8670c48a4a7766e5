/*
 * Reads the numbers back out of the text of filter and error reports, one line at a time, by
 * matching each line's start against fixed headings. Some values sit on a " = " line below their
 * heading, so each reader keeps a small state saying what that line holds. read_filter_report also
 * carries the latest fo and Qo forward into each finding it creates. Values come from strtod, so a
 * value that is not a number leaves its field empty.
 */
#include "html/reports.h"

#include <cstdlib>
#include <sstream>
#include <string_view>

namespace tarvel::html {

namespace {

bool starts(std::string_view line, std::string_view head) {
    // substr clamps to the line's length, so a line shorter than head just compares unequal.
    return line.substr(0, head.size()) == head;
}

// The number after `head` ("fo = 1591.55Hz", " =    0.5"); nullopt for
// DIVIDE BY ZERO and the like.
std::optional<double> number_after(std::string_view line, std::string_view head) {
    // Copied because strtod needs a null-terminated buffer, which a string_view does not promise;
    // strtod also skips leading blanks, so " =    0.5" gives 0.5.
    std::string rest(line.substr(head.size()));
    const char* p = rest.c_str();
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // Nothing was consumed, as for "DIVIDE BY ZERO", so the field stays empty.
    if (end == p) return std::nullopt;
    return v;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

}  // namespace

std::vector<FilterFinding> read_filter_report(const std::string& text) {
    std::vector<FilterFinding> found;
    std::optional<double> fo, qo;
    // What the next " = value" line holds.
    enum class Next { none, qo, gain } next = Next::none;
    for (const std::string& line : lines_of(text)) {
        if (starts(line, "SECOND ORDER FILTER PARAMETERS")) {
            // A new parameter block clears fo and Qo, so a function under a block without them
            // does not inherit the previous block's values.
            fo.reset();
            qo.reset();
            next = Next::none;
        } else if (starts(line, "Qo is:")) {
            next = Next::qo;
        } else if (starts(line, " = ")) {
            if (next == Next::qo) qo = number_after(line, " = ");
            // The gain goes to the most recent finding, so its heading has to come after that
            // "There exists" line; a gain seen before any finding is dropped.
            if (next == Next::gain && !found.empty()) found.back().gain = number_after(line, " = ");
            next = Next::none;
        } else if (starts(line, "fo = ")) {
            fo = number_after(line, "fo = ");
        } else if (starts(line, "fz = ")) {
            if (!found.empty()) found.back().fz = number_after(line, "fz = ");
        } else if (starts(line, "There exists ")) {
            const size_t for_at = line.find(" for : ");
            if (for_at == std::string::npos) continue;
            FilterFinding f;
            f.label = line.substr(for_at + 7);
            // 13 is the length of "There exists " and 7 of " for : ". For "There exists a LOW PASS
            // filter for : V3/V1" the label is "V3/V1" and, with the article removed, the type is
            // "LOW PASS".
            std::string_view what = std::string_view(line).substr(13, for_at - 13);
            if (starts(what, "a ")) what.remove_prefix(2);
            else if (starts(what, "an ")) what.remove_prefix(3);
            const size_t filter_at = what.find(" filter");
            // A "no standard ..." line, or one without " filter", leaves the type empty.
            if (!starts(what, "no standard") && filter_at != std::string_view::npos)
                f.type = std::string(what.substr(0, filter_at));
            f.fo = fo;
            f.qo = qo;
            found.push_back(f);
        } else if (line.find("GAIN (H") != std::string::npos) {
            next = Next::gain;
        }
    }
    return found;
}

ErrorFinding read_error_report(const std::string& text) {
    ErrorFinding e;
    bool qo_next = false;
    for (const std::string& line : lines_of(text)) {
        if (starts(line, "Qo is:")) {
            qo_next = true;
            // The heading alone marks a second-order report, even when the value below it does not
            // parse.
            e.second_order = true;
        } else if (qo_next && starts(line, " = ")) {
            e.qo = number_after(line, " = ");
            qo_next = false;
        } else if (starts(line, "fo = ")) {
            e.fo = number_after(line, "fo = ");
        } else if (starts(line, "Dfo/fo = ")) {
            e.dfo = number_after(line, "Dfo/fo = ");
        } else if (starts(line, "DQo/Qo = ")) {
            e.dqo = number_after(line, "DQo/Qo = ");
        }
    }
    return e;
}

}  // namespace tarvel::html
