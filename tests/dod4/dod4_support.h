// Helpers for DOD4's tests: request and hand-off files written by hand, the
// analysis run in-process, and the whole stage run in a child process (its
// early end and its abort path end the process).
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <csignal>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "dod4/dod4.h"
#include "common/console.h"
#include "common/platform.h"
#include "common/stages.h"
#include "support/console_feed.h"
#include "support/handed_on.h"
#include "support/report_text.h"
#include "support/run_tarvel.h"

namespace dod4_test {

// A request file as RAD2 writes it for the error stage.
inline std::string request_text(const std::vector<std::string>& terms,
                                const std::string& title = "ERROR TEST",
                                const char* threshold = "0.000000") {
    std::string r =
        title + "\n\n" + threshold + "\nDenominator:\n" + std::to_string(terms.size()) + "\n";
    for (const auto& t : terms) r += t + "\n";
    return r + ".END\n";
}

// Layout B of the hand-off file; `values` as "name value" lines, or none.
inline std::string handoff_text(const std::string& request, const std::vector<std::string>* values,
                                int merge_flag = 0) {
    std::string h = "2\n" + request + "\n" + std::to_string(merge_flag) + "\n";
    if (values) {
        h += std::to_string(values->size()) + "\n";
        for (const auto& v : *values) h += v + "\n";
    }
    return h;
}

using Answers = tarvel_test::ConsoleAnswers;

struct Analysis {
    tarvel::dod4::Outcome outcome = tarvel::dod4::Outcome::complete;
    std::string report;
    tarvel::dod4::Dod4 state;
};

// Runs analyse_errors in-process on files in `dir` and returns the report.
inline Analysis analyse(const tarvel_test::TempDir& dir, const std::vector<std::string>& terms,
                        const std::vector<std::string>* values, int merge_flag = 0,
                        const std::string& title = "ERROR TEST",
                        const char* threshold = "0.000000") {
    dir.write("c.err", request_text(terms, title, threshold));
    dir.write("h", handoff_text(dir.path + "/c.err", values, merge_flag));
    Analysis a;
    a.state.handoff_name = dir.path + "/h";
    a.outcome = tarvel::dod4::analyse_errors(a.state);
    a.state.request.reset();
    a.state.report.reset();
    a.report = dir.read("h");
    tarvel::abort_reset();  // the in-process run registered names for the abort path
    return a;
}

struct StageRun {
    int status = -1;
    std::string console;
};

// The child's address space now, in bytes.
inline long long address_space_in_use() {
    long long pages = 0;
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f) return -1;
    if (std::fscanf(f, "%lld", &pages) != 1) pages = -1;
    std::fclose(f);
    return pages < 0 ? -1 : pages * sysconf(_SC_PAGESIZE);
}

// A request RAD2 handed on (written under its temporary name) to the stage
// run in a child process; empty name: none, the stage reads the file itself.
struct HandedOnRequest {
    std::string name;
    std::string text;
};

inline void hand_on_in_child(const HandedOnRequest& request) {
    if (!request.name.empty() && !tarvel_test::hand_on_request(request.name, request.text))
        _exit(125);
}

// Runs the stage entry in a child process with `dir` as its working
// directory, the hand-off file "h" and `input` on the console. A non-zero
// `memory_allowance` lets the child's address space grow by only that many
// bytes, so that a large enough input exhausts its memory.
inline StageRun run_stage(const tarvel_test::TempDir& dir, const std::string& input = "",
                          long long memory_allowance = 0, const HandedOnRequest& request = {}) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        hand_on_in_child(request);
        if (memory_allowance > 0) {
            long long in_use = address_space_in_use();
            if (in_use < 0) _exit(126);
            rlimit limit{};
            limit.rlim_cur = limit.rlim_max = static_cast<rlim_t>(in_use + memory_allowance);
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        int out = ::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        ::close(out);
        std::string answers = input;
        std::FILE* in = fmemopen(answers.data(), answers.size() + 1, "r");
        tarvel::set_console_input(in);
        char name[] = "dod4";
        char handoff[] = "h";
        char* argv[] = {name, handoff, nullptr};
        int status = tarvel::dod4_main(2, argv);
        std::fflush(nullptr);
        _exit(status);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    StageRun r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.console = dir.read("console.txt");
    std::remove((dir.path + "/console.txt").c_str());
    return r;
}

// Runs the stage entry in a child process whose console never answers, and
// interrupts it once its console output holds `marker`.
inline StageRun run_stage_interrupted(const tarvel_test::TempDir& dir, const std::string& marker,
                                      const HandedOnRequest& request = {}) {
    int pipe_fd[2];
    if (pipe(pipe_fd) != 0) return {};
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        ::close(pipe_fd[1]);
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        hand_on_in_child(request);
        int out = ::open("console.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, 1);
        ::close(out);
        tarvel::set_console_input(fdopen(pipe_fd[0], "r"));
        char name[] = "dod4";
        char handoff[] = "h";
        char* argv[] = {name, handoff, nullptr};
        int status = tarvel::dod4_main(2, argv);
        std::fflush(nullptr);
        _exit(status);
    }
    ::close(pipe_fd[0]);
    const std::string console = dir.path + "/console.txt";
    for (int i = 0; i < 2000 && tarvel_test::read_file(console).find(marker) == std::string::npos;
         ++i)
        usleep(5000);
    kill(pid, SIGINT);
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    ::close(pipe_fd[1]);
    StageRun r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.console = tarvel_test::read_file(console);
    std::remove(console.c_str());
    return r;
}

using tarvel_test::number_after;

}  // namespace dod4_test
