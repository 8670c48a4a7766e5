// Files as owned handles: a handle closes its file when it goes out of
// scope, so no path through a stage leaks one. Where a failed close must be
// seen (an output's last write), close() reports it.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace tarvel {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

using File = std::unique_ptr<std::FILE, FileCloser>;

inline File open_file(const std::string& name, const char* mode) {
    return File(std::fopen(name.c_str(), mode));
}

// Closes the file now; false when the close (its last write) failed.
inline bool close_file(File& f) { return f && std::fclose(f.release()) == 0; }

}  // namespace tarvel
