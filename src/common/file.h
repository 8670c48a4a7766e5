// Open stdio streams that close themselves: a stage's files are released on
// every way out of it, the abort path included.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace tarvel {

struct FileCloser {
    bool owns = true;  // false: the stream belongs to someone else (a test's memory file)
    void operator()(std::FILE* f) const noexcept {
        if (owns) std::fclose(f);
    }
};

using File = std::unique_ptr<std::FILE, FileCloser>;

// The stream of std::fopen, empty when the file cannot be opened.
inline File open_stream(const std::string& name, const char* mode) {
    return File(std::fopen(name.c_str(), mode));
}

// A stream the holder uses but does not close.
inline File borrow_stream(std::FILE* f) { return File(f, FileCloser{false}); }

// Closes the stream; false when a write failed before or at the close (a
// full disk), so the file is not whole.
inline bool close_stream(File& f) {
    if (!f) return true;
    const bool failed = std::ferror(f.get()) != 0;
    const bool owns = f.get_deleter().owns;
    std::FILE* raw = f.release();
    if (!owns) return !failed && std::fflush(raw) == 0;
    return std::fclose(raw) == 0 && !failed;
}

}  // namespace tarvel
