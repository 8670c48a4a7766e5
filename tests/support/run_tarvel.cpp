/*
 * Runs the built program as a child in a temporary directory, feeding scripted input through one
 * pipe and collecting its merged stdout and stderr through another, then reads back the
 * directory's files. TempDir makes and removes that directory. The anonymous run() serves all
 * three public entry points, which differ only in whether a marker in the output is watched for
 * and whether it triggers a signal or the closing of stdin.
 */
#include "support/run_tarvel.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tarvel_test {

TempDir::TempDir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so it needs a writable, NUL-terminated
    // buffer.
    std::string templ = (fs::temp_directory_path() / "tarvel-test-XXXXXX").string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
    path = buf.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // Owner permissions are added back first so a directory a test made unwritable can still be
    // removed; errors go to ec because a destructor must not throw.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

void TempDir::write(const std::string& name, const std::string& content) const {
    std::ofstream out(path + "/" + name, std::ios::binary);
    out << content;
}

std::string TempDir::read(const std::string& name) const { return read_file(path + "/" + name); }

// Only regular files at the top level are read; subdirectories are skipped.
std::map<std::string, std::string> TempDir::files() const {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(path))
        if (e.is_regular_file()) out[e.path().filename().string()] = read_file(e.path().string());
    return out;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string source_path(const std::string& relative) {
    return std::string(TARVEL_SOURCE_DIR) + "/" + relative;
}

namespace {

// What happens once the output shows the marker.
enum class AtMarker { interrupt, close_input };

RunResult run(const TempDir& dir, const std::vector<std::string>& args, const std::string& input,
              const std::string* marker, double timeout_seconds,
              AtMarker action = AtMarker::interrupt, int signal_sent = SIGINT) {
    int in_pipe[2], out_pipe[2];
    if (pipe(in_pipe) != 0 || pipe(out_pipe) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(in_pipe[0], 0);
        dup2(out_pipe[1], 1);
        dup2(out_pipe[1], 2);
        // Every pipe end is closed after dup2, so the parent's read sees end of file once the
        // program's stdout and stderr are closed.
        close(in_pipe[0]);
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(out_pipe[1]);
        if (chdir(dir.path.c_str()) != 0) _exit(127);
        std::vector<char*> argv;
        std::string exe = TARVEL_EXE;
        argv.push_back(exe.data());
        std::vector<std::string> copy(args);
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    close(in_pipe[0]);
    close(out_pipe[1]);
    // With SIGPIPE ignored, writing to a program that already exited fails with an error, which
    // ends the write loop, instead of killing the test process.
    signal(SIGPIPE, SIG_IGN);
    // Feed all input, then close: the program must end on its own.
    size_t off = 0;
    while (off < input.size()) {
        ssize_t n = write(in_pipe[1], input.data() + off, input.size() - off);
        if (n <= 0) break;
        off += static_cast<size_t>(n);
    }
    // With a marker, stdin stays open so the prompt is still waiting when
    // the interrupt arrives.
    int keep_open = marker ? in_pipe[1] : -1;
    if (!marker) close(in_pipe[1]);

    RunResult r;
    bool sent = false;
    auto start = std::chrono::steady_clock::now();
    char buf[65536];
    for (;;) {
        double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (elapsed > timeout_seconds) {
            kill(pid, SIGKILL);
            r.timed_out = true;
            break;
        }
        pollfd p{out_pipe[0], POLLIN, 0};
        // The 50 ms wait lets the time limit and the marker be checked even while the program
        // prints nothing.
        int ready = poll(&p, 1, 50);
        if (ready > 0) {
            ssize_t n = read(out_pipe[0], buf, sizeof buf);
            // A read of 0 means every writer closed the pipe, normally because the program ended.
            if (n <= 0) break;
            r.output.append(buf, static_cast<size_t>(n));
        }
        // The whole output so far is searched, so a marker split across two reads still matches;
        // sent keeps the action to a single time.
        if (marker && !sent && r.output.find(*marker) != std::string::npos) {
            if (action == AtMarker::interrupt) {
                kill(pid, signal_sent);
            } else {
                close(keep_open);
                keep_open = -1;
            }
            sent = true;
            // The clock restarts at the action, so a 20-second limit becomes min(20, 2) = 2
            // seconds for the program to end, and seconds_to_end counts from the action.
            start = std::chrono::steady_clock::now();
            timeout_seconds = std::min(timeout_seconds, 2.0);
        }
    }
    // Drain whatever is left after the pipe closed or the kill.
    for (;;) {
        ssize_t n = read(out_pipe[0], buf, sizeof buf);
        if (n <= 0) break;
        r.output.append(buf, static_cast<size_t>(n));
    }
    close(out_pipe[0]);
    // Still open when the marker never appeared or the action was a signal.
    if (keep_open >= 0) close(keep_open);
    int status = 0;
    waitpid(pid, &status, 0);
    r.seconds_to_end =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A program ended by a signal, including the SIGKILL of a timeout, reports -1.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.files = dir.files();
    return r;
}

}  // namespace

RunResult run_tarvel(const TempDir& dir, const std::vector<std::string>& args,
                     const std::string& input, double timeout_seconds) {
    return run(dir, args, input, nullptr, timeout_seconds);
}

RunResult run_tarvel_interrupt(const TempDir& dir, const std::vector<std::string>& args,
                               const std::string& input, const std::string& marker,
                               double timeout_seconds, int signal_sent) {
    return run(dir, args, input, &marker, timeout_seconds, AtMarker::interrupt, signal_sent);
}

RunResult run_tarvel_close_input(const TempDir& dir, const std::vector<std::string>& args,
                                 const std::string& input, const std::string& marker,
                                 double timeout_seconds) {
    return run(dir, args, input, &marker, timeout_seconds, AtMarker::close_input);
}

}  // namespace tarvel_test
