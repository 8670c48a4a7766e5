// End-to-end harness: runs build/tarvel in a fresh temporary directory with
// scripted standard input and reports what it printed and left behind.
#pragma once

#include <csignal>
#include <map>
#include <string>
#include <vector>

namespace tarvel_test {

struct RunResult {
    int status = -1;                           // exit status; -1 when killed
    bool timed_out = false;                    // killed after the time limit
    std::string output;                        // everything written to stdout and stderr
    std::map<std::string, std::string> files;  // name -> content left in the directory
    double seconds_to_end = 0;                 // from the start, or from the marker's action
};

// A fresh empty directory removed with its contents on destruction.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    std::map<std::string, std::string> files() const;
};

// Runs the program in `dir` with `args` (without the program name) and
// `input` on stdin (closed after it). A program still running after the
// time limit is killed and reported as timed out.
RunResult run_tarvel(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& input, double timeout_seconds = 20.0);

// As run_tarvel, but sends SIGINT (or `signal_sent`) once the output
// contains `marker`.
RunResult run_tarvel_interrupt(const TempDir& dir, const std::vector<std::string>& args,
                               const std::string& input, const std::string& marker,
                               double timeout_seconds = 20.0, int signal_sent = SIGINT);

// As run_tarvel_interrupt, but closes standard input once the output
// contains `marker` (the prompt then meets the end of input).
RunResult run_tarvel_close_input(const TempDir& dir, const std::vector<std::string>& args,
                                 const std::string& input, const std::string& marker,
                                 double timeout_seconds = 20.0);

// Path of a file of the source tree (examples, fixtures).
std::string source_path(const std::string& relative);

std::string read_file(const std::string& path);

}  // namespace tarvel_test
