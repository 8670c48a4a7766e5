// Shared frame of the fuzz targets: a quiet console whose input is always at
// its end (every question then ends the stage with its "End of input"
// message), a private working directory, and streams over the fuzzer's bytes.
//
// A tarvel::Fatal is the normal outcome of a bad input: the targets catch it.
// Anything else that escapes - a crash, a sanitizer report, another
// exception, a hang past -timeout or an allocation past -rss_limit_mb - is a
// finding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include <unistd.h>

#include "common/console.h"

namespace fuzz {

// Longest product text the targets let multiply build. The programs' own
// limit follows the free memory; here it stays well under the fuzzer's
// malloc limit, so a runaway product is a message, not a finding.
inline constexpr size_t max_length = size_t{64} << 20;

inline std::string_view as_text(const uint8_t* data, size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Console output goes nowhere, console input is empty, and files a reader
// creates land in a directory of this process's own.
inline void quiet_console() {
    static bool done = false;
    if (done) return;
    done = true;
    if (!std::freopen("/dev/null", "w", stdout)) std::abort();
    FILE* empty = std::fopen("/dev/null", "r");
    if (!empty) std::abort();
    tarvel::set_console_input(empty);
    char dir[] = "/tmp/tarvel-fuzz-XXXXXX";
    if (!mkdtemp(dir) || chdir(dir) != 0) std::abort();
}

// A read stream over a copy of `text` (fmemopen refuses an empty buffer on
// some C libraries, so an empty text reads /dev/null).
struct InStream {
    std::string buffer;
    FILE* file = nullptr;
    explicit InStream(std::string_view text) : buffer(text) {
        file = buffer.empty() ? std::fopen("/dev/null", "r")
                              : fmemopen(buffer.data(), buffer.size(), "r");
        if (!file) std::abort();
    }
    ~InStream() {
        if (file) std::fclose(file);
    }
    InStream(const InStream&) = delete;
    InStream& operator=(const InStream&) = delete;
    // Hands the stream to code that closes it itself.
    FILE* release() {
        FILE* f = file;
        file = nullptr;
        return f;
    }
};

// A write stream that throws its bytes away.
inline FILE* sink() {
    FILE* f = std::fopen("/dev/null", "w");
    if (!f) std::abort();
    return f;
}

// Splits at the first byte `sep`: the part before it and the rest after it.
inline std::pair<std::string_view, std::string_view> split_at(std::string_view text, char sep) {
    size_t at = text.find(sep);
    if (at == std::string_view::npos) return {text, {}};
    return {text.substr(0, at), text.substr(at + 1)};
}

}  // namespace fuzz
