// Output files written under a temporary name and renamed over their final
// name only when complete: a run that stops half way (an interrupt, the end
// of input, a fatal error) leaves the file of an earlier run exactly as it
// was and no half-written one.
//
// The temporary is "<name>.tmp<pid>" beside the final name (beside the file
// a link leads to), so the rename never crosses file systems. It is on the
// abort path's list (platform.h) from its creation to its rename or removal.
// A final name that exists as something other than a plain file (a device
// such as /dev/null, a pipe) is written directly: there is nothing to keep
// and nothing can be renamed over it.
#pragma once

#include <cstdio>
#include <string>

#include "common/file.h"

namespace tarvel {

class OutputFile {
public:
    OutputFile() = default;
    // A stream opened elsewhere (a test's memory file): written directly.
    OutputFile(File stream) : stream_(std::move(stream)) {}
    OutputFile(OutputFile&& other) noexcept;
    OutputFile& operator=(OutputFile&& other) noexcept;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    // An output that was never committed: its temporary goes.
    ~OutputFile() { discard(); }

    // Starts the output `name` (mode "w" or "wb"). With `from_existing`, the
    // temporary starts as a copy of the file `name` holds, and the stream is
    // at its end (a file the run appends to). False when the file cannot be
    // written: the directory takes no new file, or `name` exists and may not
    // be written.
    bool open(const std::string& name, const char* mode = "w", bool from_existing = false);

    std::FILE* get() const { return stream_.get(); }
    explicit operator bool() const { return static_cast<bool>(stream_); }
    // Where the text goes until the commit (the final name when written directly).
    const std::string& path() const { return temp_.empty() ? name_ : temp_; }

    // Ends the writing; false when a write or the close failed (a full disk).
    bool close();
    // Closes, then renames the temporary over the final name; false when
    // either fails, and the temporary is gone.
    bool commit();
    // Drops what was written: the stream is closed and the temporary removed.
    void discard();

    // Leaves the closed temporary to a later stage of the run, which takes
    // it with take_handed_on under the same final name. It stays on the
    // abort path's list until then.
    void hand_on();

private:
    friend OutputFile take_handed_on(const std::string& name);

    File stream_;
    std::string name_;    // the final name as given
    std::string target_;  // what the rename replaces: the final name, or the file its link leads to
    std::string temp_;    // empty: written directly
    int slot_ = -1;       // on the abort path's list
};

// The temporary another stage handed on for the final name `name`, now owned
// by the caller (closed; removed when the returned object goes). Empty (no
// path) when none was handed on.
OutputFile take_handed_on(const std::string& name);

// Removes every temporary handed on and never taken (the run ended early).
void discard_handed_on();

// ---- Names an output may not take
// The files the run reads (the netlist and what it includes, the matrix or
// data file): an output under one of their names would replace an input.
void note_run_input(const std::string& name);
// The noted input (as an absolute path) that `name` names as well, or empty.
std::string run_input_named(const std::string& name);
// Whether two names lead to one file: the same file when both exist (a link,
// "./rc.cir" for "rc.cir"), else the same absolute path.
bool same_file(const std::string& a, const std::string& b);

}  // namespace tarvel
