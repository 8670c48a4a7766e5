/*
 * Writes and reads the small text files that pass data between stages. File A holds a matrix name
 * line, then an integer indicator appended after it. File B holds an entry line and a request
 * name, for entry 2 a "0" line, then a count and one "name value" line per value. Each write opens
 * the file, writes the whole text and closes it, and the readers return nullopt only when the file
 * cannot be opened.
 */
#include "common/handoff.h"
#include "common/number_text.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tarvel {

namespace {

bool write_text(const std::string& path, const char* mode, const std::string& text) {
    FILE* f = std::fopen(path.c_str(), mode);
    if (!f) return false;
    // fclose runs even after a short write, and success needs both a full write and a clean close.
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = (std::fclose(f) == 0) && ok;
    return ok;
}

bool read_line(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    // Files with CRLF line ends read the same as LF ones.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

}  // namespace

bool handoff_write_matrix_name(const std::string& path, const std::string& matrix_name) {
    return write_text(path, "w", matrix_name);
}

bool handoff_append_indicator(const std::string& path, int nonideal) {
    // The leading newline puts the indicator on its own line only when the matrix name was written
    // first.
    return write_text(path, "a", "\n" + std::to_string(nonideal));
}

std::optional<HandoffA> handoff_read_a(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    HandoffA a;
    read_line(in, a.matrix_name);
    // A missing or non-numeric indicator reads as 0.
    if (!(in >> a.indicator)) a.indicator = 0;
    return a;
}

bool handoff_write_request(const std::string& path, int entry, const std::string& request_name) {
    std::string text = std::to_string(entry) + "\n" + request_name + "\n";
    // handoff_read_b reads this line as the merge flag when asked for one.
    if (entry == 2) text += "0\n";
    return write_text(path, "w", text);
}

bool handoff_append_values(const std::string& path, const std::vector<NamedValue>& values) {
    std::string text;
    char buf[64];
    // The count line comes first, ahead of the name and value lines.
    std::snprintf(buf, sizeof buf, "%d\n", static_cast<int>(values.size()));
    text += buf;
    for (const auto& v : values) {
        text += v.name;
        text += ' ';
        text += value_text(v.value);
        text += '\n';
    }
    return write_text(path, "a", text);
}

std::optional<HandoffB> handoff_read_b(const std::string& path, bool with_merge_flag) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    HandoffB b;
    read_line(in, b.entry);
    read_line(in, b.request_name);
    if (with_merge_flag && !(in >> b.merge_flag)) {
        b.merge_flag = 0;
        // Clearing the failure lets the count be read from the same place.
        in.clear();
    }
    long count = 0;
    // With no readable count has_values stays false; a count of 0 sets it with no values.
    if (in >> count) {
        b.has_values = true;
        for (long i = 0; i < count; ++i) {
            // Converted as "%lf" would: inf and nan are numbers too.
            NamedValue v;
            std::string word;
            // Reading stops at the first missing pair or non-numeric value, keeping what was read,
            // so values may be fewer than the count.
            if (!(in >> v.name >> word)) break;
            char* end = nullptr;
            v.value = std::strtod(word.c_str(), &end);
            if (end == word.c_str()) break;
            b.values.push_back(std::move(v));
        }
    }
    return b;
}

std::optional<std::pair<std::string, std::string>> handoff_read_words(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::pair<std::string, std::string> words;
    in >> words.first >> words.second;
    return words;
}

}  // namespace tarvel
