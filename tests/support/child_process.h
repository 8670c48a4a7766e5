// Runs a piece of the program in a forked child process: stage entries and
// fatal paths end the process, so a test watches them from outside.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "support/run_tarvel.h"

namespace tarvel_test {

struct ChildResult {
    int status = -1;     // exit status, -1 when killed by a signal
    std::string output;  // what the child printed on stdout
};

// Runs body in a child with stdout sent to a file beside `dir`; the child
// exits with body's return value, or 98 when an exception escapes it.
inline ChildResult in_child(const TempDir& dir, const std::function<int()>& body) {
    const std::string out_name = dir.path + "/../child_output_" + std::to_string(getpid());
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        if (!std::freopen(out_name.c_str(), "w", stdout)) _exit(99);
        int rc = 98;
        try {
            rc = body();
        } catch (...) {}
        std::fflush(stdout);
        _exit(rc);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    ChildResult r;
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.output = read_file(out_name);
    std::remove(out_name.c_str());
    return r;
}

}  // namespace tarvel_test
