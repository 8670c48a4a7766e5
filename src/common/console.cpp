/*
 * Reads answers line by line from a console stream that tests can swap in, and builds every prompt
 * on that. read_console_line gathers one line, ask_line flushes stdout first and turns end of
 * input into the stage's fatal error, and each prompt loops until an answer is acceptable. The
 * file-name helpers treat a dot as an extension only when it comes after the last "/" or "\".
 */
#include "common/console.h"

#include <cctype>
#include <cstdio>

#include "common/fatal.h"
#include "common/help.h"
#include "common/platform.h"

namespace tarvel {

namespace {
// Null means stdin, so set_console_input(nullptr) goes back to the real console.
FILE* g_input = nullptr;
}

FILE* console_input() { return g_input ? g_input : stdin; }

void set_console_input(FILE* in) { g_input = in; }

bool read_console_line(std::string& line) {
    line.clear();
    FILE* in = console_input();
    int c;
    // Tells a blank line (true, empty line) apart from end of input (false); a last line with no
    // newline is still returned.
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n') break;
        line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

std::string ask_line(std::string_view stage, std::string_view tag) {
    // Output written with printf or fwrite may still be buffered, so the prompt is flushed to be
    // seen before the wait.
    std::fflush(stdout);
    std::string line;
    if (!read_console_line(line)) end_of_input(stage, tag);
    return line;
}

size_t last_separator(std::string_view name) { return name.find_last_of("/\\"); }

bool has_extension(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return false;
    size_t sep = last_separator(name);
    // For "dir.v2/amp" the dot is at 3 and the separator at 6, so there is no extension and ".cir"
    // would be appended.
    if (sep != std::string_view::npos && sep > dot) return false;
    return !(dot + 1 < name.size() && (name[dot + 1] == '\\' || name[dot + 1] == '/'));
}

std::string complete_name(std::string_view answer, std::string_view ext) {
    std::string name(answer);
    if (!has_extension(answer)) name += ext;
    return name;
}

std::string strip_extension(std::string_view name) {
    size_t dot = name.rfind('.');
    size_t sep = last_separator(name);
    // "dir.d/amp" comes back whole; "dir/amp.cir" loses ".cir".
    if (dot == std::string_view::npos || (sep != std::string_view::npos && sep > dot))
        return std::string(name);
    return std::string(name.substr(0, dot));
}

std::string input_file_prompt(std::string_view prompt, std::string_view ext, bool remove_spaces,
                              std::string_view stage, std::string_view tag) {
    std::string answer;
    for (;;) {
        std::fwrite(prompt.data(), 1, prompt.size(), stdout);
        answer = ask_line(stage, tag);
        // A "?" anywhere in the answer shows help and asks again.
        if (answer.find('?') == std::string::npos) break;
        show_help(answer, help::input_file);
    }
    // Spaces are removed before the extension test, so with ext ".cir", "my amp" becomes
    // "myamp.cir".
    if (remove_spaces) std::erase(answer, ' ');
    return complete_name(answer, ext);
}

std::string output_file_prompt(const char* format, const std::string& proposal,
                               std::string_view stage, std::string_view tag,
                               const NameRefusal& refuse) {
    for (;;) {
        std::printf(format, proposal.c_str());
        const std::string answer = ask_line(stage, tag);
        if (!answer.empty() && answer[0] == '?') show_help(answer, help::output_file);
        // A "?" answer has already shown help here; since '?' is not alphanumeric, the question is
        // asked again.
        if (!answer.empty() && !std::isalnum(static_cast<unsigned char>(answer[0]))) continue;
        std::string name = answer.empty() ? proposal : answer;
        // With no refuse function, every name is accepted.
        const std::string why = refuse ? refuse(name) : std::string();
        if (why.empty()) return name;
        std::fputs(why.c_str(), stdout);
    }
}

bool yes_no(const std::string& question, std::string_view help, std::string_view stage,
            std::string_view tag) {
    // After "?", a blank line shows the help again; after "x", it just asks again.
    char answer = '\0';  // an empty line keeps the previous attempt's character
    for (;;) {
        std::printf("%s? (y/n) : ", question.c_str());
        std::string line = ask_line(stage, tag);
        size_t first = line.find_first_not_of(" \t");
        if (first != std::string::npos)
            answer = static_cast<char>(std::tolower(static_cast<unsigned char>(line[first])));
        if (answer == '?') show_help(line, help);
        if (answer == 'y') return true;
        if (answer == 'n') return false;
    }
}

}  // namespace tarvel
