// Fatal errors of every stage. A routine that meets a condition it cannot
// recover from throws Fatal with the exact console text; the stage entry
// catches it, prints the text, runs the stage's abort path and returns
// status 1, with which the program ends. Routines never return a failure to
// their callers.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace tarvel {

struct Fatal : std::exception {
    std::string message;  // printed verbatim on the console, newlines included
    explicit Fatal(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }
};

// "\n\nOut of memory. (VUV1 : mem_check)\n"
[[noreturn]] void out_of_memory(std::string_view stage, std::string_view tag);

// "\n\nCan not open file: amp.cir (VUV1 : setup)\n"
[[noreturn]] void cannot_open(std::string_view name, std::string_view stage, std::string_view tag);

// "\n\nEnd of input. (RAD2 : inform)\n": the console closed while a prompt waited.
[[noreturn]] void end_of_input(std::string_view stage, std::string_view tag);

// Any other message, exactly as given.
[[noreturn]] void fail(std::string text);

}  // namespace tarvel
