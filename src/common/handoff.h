// The hand-off file: the one small text file through which the stages of a
// run tell each other what comes next.
//
//   layout A (VUV1 -> RAD2):  matrix file name "\n" indicator (no final newline)
//   layout B (RAD2 -> driver, ZUZ3, DOD4):
//       "1\n" request "\n"            filter request
//       "2\n" request "\n" "0\n"     error-analysis request (0 = merge flag)
//       then optionally  count "\n"  and  "name value\n" per value
//   layout C: the follow-on stage's report, written over the same name.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvel {

struct NamedValue {
    std::string name;  // factor name as it stands in terms: sC1, GPI, k1
    double value;      // the symbol's value (G: 1/R, k: 1/GBP)
};

// Layout A. Writers return false when the file cannot be opened; the caller
// prints its own stage's message.
bool handoff_write_matrix_name(const std::string& path, const std::string& matrix_name);
bool handoff_append_indicator(const std::string& path, int nonideal);

struct HandoffA {
    std::string matrix_name;  // first line without its newline
    int indicator = 0;        // 1 when the netlist holds an XNOA op amp
};
std::optional<HandoffA> handoff_read_a(const std::string& path);

// Layout B.
bool handoff_write_request(const std::string& path, int entry, const std::string& request_name);
bool handoff_append_values(const std::string& path, const std::vector<NamedValue>& values);

struct HandoffB {
    std::string entry;               // "1" or "2" as read from line 1
    std::string request_name;        // line 2 without its newline
    int merge_flag = 0;              // line 3 (error requests only)
    bool has_values = false;         // a value count followed
    std::vector<NamedValue> values;  // the entries that could be read
};
// Reads layout B; `with_merge_flag` reads line 3 (DOD4). nullopt when the
// file cannot be opened.
std::optional<HandoffB> handoff_read_b(const std::string& path, bool with_merge_flag);

// The driver's reading: the first two whitespace-delimited words; nullopt
// when the file cannot be opened. Missing words are empty.
std::optional<std::pair<std::string, std::string>> handoff_read_words(const std::string& path);

}  // namespace tarvel
