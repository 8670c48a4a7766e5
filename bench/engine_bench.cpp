// Determinant engine against the transversal expansion on generated
// circuits. Each netlist goes through the netlist reader and the matrix
// loader; both expansions then run on the same loaded matrix, each in a
// child process of its own (so the peak memory is its own, and a reference
// that runs past its time limit can be stopped).
//
//   engine_bench [--ref-limit SECONDS] [--memory-limit GB] [--only NAME] [--skip NAME] [--no-ref]
//   [--no-count] [--netlist FILE.cir ...]
//
// With --netlist only the files named are measured (each under its base
// name), not the generated circuits.
//
// Prints one line per circuit: n, terms and characters of the denominator,
// seconds and peak resident memory of the reference and of the engine, the
// time to write the text to a file, whether both gave the same string, and
// the engine's first run alone (short runs are repeated and averaged; the
// first faults its memory in, as a program's one expansion does).
// With ENGINE_BENCH_STATS set, the engine's own counts go to stderr too.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "engine/determinant.h"
#include "engine/reference.h"
#include "rad2/load.h"
#include "rad2/rad2.h"
#include "vuv1/vuv1.h"

namespace {

// ---------------------------------------------------------------------------
// Netlist generators.

std::string rc_ladder(int sections) {
    std::string s = "RC LADDER\nV1 1 0 AC 1\n";
    for (int i = 1; i <= sections; ++i) {
        s += "R" + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) +
             " 1K\n";
        s += "C" + std::to_string(i) + " " + std::to_string(i + 1) + " 0 1N\n";
    }
    return s + ".END\n";
}

// Unity-gain Sallen-Key low-pass sections in cascade.
std::string sallen_key(int stages, bool ideal) {
    std::string s = "SALLEN-KEY CASCADE\nV1 1 0 AC 1\n";
    int in = 1, next = 2;
    for (int i = 1; i <= stages; ++i) {
        const int m = next, b = next + 1, o = next + 2;
        next += 3;
        auto n = [](int x) { return std::to_string(x); };
        s += "R" + n(2 * i - 1) + " " + n(in) + " " + n(m) + " 10K\n";
        s += "R" + n(2 * i) + " " + n(m) + " " + n(b) + " 10K\n";
        s += "C" + n(2 * i - 1) + " " + n(m) + " " + n(o) + " 1N\n";
        s += "C" + n(2 * i) + " " + n(b) + " 0 1N\n";
        s += (ideal ? "XOA" : "XNOA") + n(i) + " " + n(b) + " " + n(o) + " " + n(o) + "\n";
        in = o;
    }
    return s + ".END\n";
}

std::string diff_pair() {
    return "BIPOLAR DIFFERENTIAL PAIR\n"
           "V1 1 0 AC 1\n"
           "RS1 1 2 1K\n"
           "RS2 3 0 1K\n"
           "QH1 4 2 5\n"
           "QH2 6 3 5\n"
           "RC1 4 0 10K\n"
           "RC2 6 0 10K\n"
           "RE 5 0 20K\n"
           ".END\n";
}

// Two-stage CMOS op amp, open loop, supplies at signal ground: M1/M2 input
// pair, M3/M4 mirror load, M5 tail, M6 second stage, M7 its load, M8 bias.
std::string cmos_opamp() {
    return "TWO-STAGE CMOS OP AMP\n"
           "V1 1 0 AC 1\n"
           "MH1 2 1 4 0\n"
           "MH2 3 0 4 0\n"
           "MH3 2 2 0 0\n"
           "MH4 3 2 0 0\n"
           "MH5 4 6 0 0\n"
           "MH6 5 3 0 0\n"
           "MH7 5 6 0 0\n"
           "MH8 6 6 0 0\n"
           "CC 3 5 1P\n"
           "RL 5 0 100K\n"
           ".END\n";
}

// A 741-class bipolar op amp, open loop, supplies at signal ground.
std::string opamp_741() {
    return "741-CLASS OP AMP\n"
           "V1 1 0 AC 1\n"
           // input stage: NPN followers, PNP common-base, mirror load
           "QL1 3 1 4\n"
           "QL2 3 0 5\n"
           "QL3 7 6 4\n"
           "QL4 8 6 5\n"
           "QL5 7 9 10\n"
           "QL6 8 9 11\n"
           "QL7 0 7 9\n"
           "R1 10 0 1K\n"
           "R2 11 0 1K\n"
           "R3 9 0 50K\n"
           // bias: Q8/Q9 mirror, Q10/Q11 Widlar source, Q12/Q13 mirror
           "QL8 3 3 0\n"
           "QL9 6 3 0\n"
           "QL10 6 12 13\n"
           "QL11 12 12 0\n"
           "R4 13 0 5K\n"
           "R5 14 12 39K\n"
           "QL12 14 14 0\n"
           "QL13 15 14 0\n"
           "QL21 16 14 0\n"
           // second stage: Q16 follower, Q17 common emitter, compensation
           "QL16 0 8 17\n"
           "R9 17 0 50K\n"
           "QL17 15 17 18\n"
           "R8 18 0 100\n"
           "CC 8 15 30P\n"
           // level shift and class-AB output
           "QL18 16 19 15\n"
           "QL19 16 16 19\n"
           "R10 19 15 40K\n"
           "QL14 0 16 20\n"
           "R6 20 21 27\n"
           "QL15 16 20 21\n"
           "QL20 0 15 22\n"
           "R7 22 21 22\n"
           "RL 21 0 2K\n"
           ".END\n";
}

// ---------------------------------------------------------------------------
// Netlist -> matrix file -> loaded matrix.

struct Loaded {
    tarvel::SymMatrix y;
    bool error_analysis = false;
};

Loaded load_circuit(const std::string& netlist) {
    tarvel::vuv1::Vuv1 run;
    std::string mtx = tarvel::vuv1::netlist_to_matrix(netlist, run);
    tarvel::rad2::Rad2 r;
    r.input_name = "bench.mtx";
    char dir[] = "/tmp/engine_bench.XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    r.data_name = std::string(dir) + "/bench.dat";
    r.ctx.error_analysis = run.nonideal_flag;
    r.input.reset(fmemopen(mtx.data(), mtx.size(), "r"));
    tarvel::rad2::getdata(r);
    r.data.discard();
    std::remove(r.data_name.c_str());
    rmdir(dir);
    return {r.Y, run.nonideal_flag};
}

// ---------------------------------------------------------------------------
// Measurements in child processes.

struct Measure {
    bool done = false;    // finished within the limit
    bool failed = false;  // ended with a fatal message
    double seconds = 0;
    double write_seconds = 0;
    double first_seconds = 0;  // the first of the repeated runs
    long peak_kb = 0;
    unsigned long long hash = 0;
    unsigned long long characters = 0;
    unsigned long long terms = 0;
    unsigned long long engine_peak = 0;
    char message[96] = {};
};

unsigned long long fnv(const std::string& s) {
    unsigned long long h = 1469598103934665603ULL;
    for (unsigned char c : s) h = (h ^ c) * 1099511628211ULL;
    return h;
}

unsigned long long count_terms(const std::string& s) {
    unsigned long long t = 0;
    for (char c : s) t += (c == '+' || c == '-');
    return t;
}

double now() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Processor seconds of this process (user and system): the machine is
// shared, so wall-clock times say more about the neighbours than the code.
double cpu_now() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) * 1e-6;
}

// Processor seconds of one run of `work`, repeated until a tenth of a
// second has passed so that short runs are measured too; `first` (when
// given) receives the first run's own time, which alone faults its memory
// in, as a program's one expansion does.
double repeated(const std::function<void()>& work, double* first = nullptr) {
    int runs = 0;
    const double t0 = cpu_now();
    double t = t0;
    do {
        work();
        ++runs;
        t = cpu_now();
        if (runs == 1 && first) *first = t - t0;
    } while (t - t0 < 0.1);
    return (t - t0) / runs;
}

// `limit` is processor seconds; the child is stopped when it has used them.
Measure in_child(double limit, const std::function<void(Measure&)>& work) {
    int fd[2];
    if (pipe(fd) != 0) std::abort();
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fd[0]);
        rlimit cpu{static_cast<rlim_t>(limit) + 1, static_cast<rlim_t>(limit) + 2};
        setrlimit(RLIMIT_CPU, &cpu);
        Measure m;
        try {
            work(m);
            m.done = true;
        } catch (const tarvel::Fatal& f) {
            m.failed = true;
            std::snprintf(m.message, sizeof m.message, "%s", f.message.c_str() + 2);
        }
        rusage ru{};
        getrusage(RUSAGE_SELF, &ru);
        m.peak_kb = ru.ru_maxrss;
        if (write(fd[1], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) _exit(2);
        _exit(0);
    }
    close(fd[1]);
    const double start = now();
    Measure m;
    int status = 0;
    for (;;) {
        const pid_t w = waitpid(pid, &status, WNOHANG);
        if (w == pid) break;
        if (now() - start > limit * 20) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            m.seconds = now() - start;
            close(fd[0]);
            return m;
        }
        usleep(2000);
    }
    if (read(fd[0], &m, sizeof m) != static_cast<ssize_t>(sizeof m)) {
        m = Measure{};  // killed at its processor limit
        m.seconds = limit;
    }
    close(fd[0]);
    return m;
}

struct Settings {
    std::string skip_ref_family;  // a smaller member's reference ran past the limit
    double ref_limit = 60;
    double fast_limit = 600;
    std::size_t memory_limit = 0;
    bool reference = true;
    bool count = true;
    std::string only;
    std::string skip;
};

void run_case(Settings& set, const std::string& name, const std::string& netlist) {
    if (!set.only.empty() && name.find(set.only) == std::string::npos) return;
    if (!set.skip.empty() && name.find(set.skip) != std::string::npos) return;
    const std::string family = name.substr(0, name.find_last_of('-'));
    const bool reference = set.reference && set.skip_ref_family != family;
    const Loaded l = load_circuit(netlist);
    const std::size_t n = l.y.size();

    Measure fast = in_child(set.fast_limit, [&](Measure& m) {
        tarvel::FastDetOptions opt;
        opt.memory_limit = set.memory_limit;
        tarvel::FastDetStats st;
        std::string d;
        m.seconds =
            repeated([&] { d = tarvel::fast_determinant(l.y, l.error_analysis, opt, &st); },
                     &m.first_seconds);
        m.hash = fnv(d);
        m.characters = d.size();
        m.terms = st.terms;
        m.engine_peak = st.peak_bytes;
        if (std::getenv("ENGINE_BENCH_STATS"))
            std::fprintf(stderr, "  minors %zu products %zu bodies %zu peak %zu wide %d\n",
                         st.minors, st.products, st.bodies, st.peak_bytes,
                         st.wide_coefficients ? 1 : 0);
        const double w0 = cpu_now();
        std::FILE* f = std::tmpfile();
        std::fwrite(d.data(), 1, d.size(), f);
        std::fputc('\n', f);
        std::fflush(f);
        std::fclose(f);
        m.write_seconds = cpu_now() - w0;
    });
    Measure ref;
    if (reference) {
        ref = in_child(set.ref_limit, [&](Measure& m) {
            std::string d;
            m.seconds = repeated([&] {
                d = tarvel::expand_det_reference(
                    tarvel::AlgebraContext{tarvel::Stage::rad2, l.error_analysis}, l.y);
            });
            m.hash = fnv(d);
            m.characters = d.size();
            m.terms = count_terms(d);
        });
    }
    char refcol[64], fastcol[64], ratio[32], same[16];
    if (!reference) std::snprintf(refcol, sizeof refcol, "%18s", "not run");
    else if (ref.done)
        std::snprintf(refcol, sizeof refcol, "%9.3g %8.1f", ref.seconds, ref.peak_kb / 1024.0);
    else if (ref.failed) std::snprintf(refcol, sizeof refcol, "%18s", "failed");
    else std::snprintf(refcol, sizeof refcol, "     >%3.0f        -", set.ref_limit);
    if (fast.done)
        std::snprintf(fastcol, sizeof fastcol, "%9.3g %8.1f %8.3g", fast.seconds,
                      fast.peak_kb / 1024.0, fast.write_seconds);
    else std::snprintf(fastcol, sizeof fastcol, "%s", fast.failed ? fast.message : "time limit");
    if (fast.done && ref.done)
        std::snprintf(ratio, sizeof ratio, "%8.0fx", ref.seconds / std::max(fast.seconds, 1e-6));
    else if (fast.done && reference && !ref.failed)
        std::snprintf(ratio, sizeof ratio, ">%7.0fx", set.ref_limit / std::max(fast.seconds, 1e-6));
    else std::snprintf(ratio, sizeof ratio, "%9s", "-");
    if (reference && !ref.done && !ref.failed)
        set.skip_ref_family = family;  // larger ones run longer still
    std::snprintf(same, sizeof same, "%s",
                  fast.done && ref.done ? (fast.hash == ref.hash ? "yes" : "NO") : "-");
    char first[32] = "-";
    if (fast.done) std::snprintf(first, sizeof first, "%.3g", fast.first_seconds);
    std::printf("%-24s %3zu %10llu %12llu %s %s %s %4s %8s\n", name.c_str(), n, fast.terms,
                fast.characters, refcol, fastcol, ratio, same, first);
    std::fflush(stdout);
}

// A determinant too large to write: its exact size, counted as it streams.
void count_case(const Settings& set, const std::string& name, const std::string& netlist) {
    if (!set.only.empty() && name.find(set.only) == std::string::npos) return;
    const Loaded l = load_circuit(netlist);
    Measure m = in_child(set.fast_limit, [&](Measure& mm) {
        tarvel::FastDetOptions opt;
        opt.memory_limit = set.memory_limit;
        opt.count_only = true;
        tarvel::FastDetStats st;
        const double t0 = cpu_now();
        tarvel::fast_determinant(l.y, l.error_analysis, opt, &st);
        mm.seconds = cpu_now() - t0;
        mm.terms = st.terms;
        mm.characters = st.characters;
        mm.engine_peak = st.peak_bytes;
    });
    if (m.done)
        std::printf("%-24s %3zu counted: %llu terms, %llu characters, %.3f s, %.1f MB\n",
                    name.c_str(), l.y.size(), m.terms, m.characters, m.seconds, m.peak_kb / 1024.0);
    else
        std::printf("%-24s %3zu counting: %s\n", name.c_str(), l.y.size(),
                    m.failed ? m.message : "time limit");
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    Settings set;
    std::vector<std::string> files;  // netlists to measure instead of the generated ones
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--ref-limit" && i + 1 < argc) set.ref_limit = std::atof(argv[++i]);
        else if (a == "--memory-limit" && i + 1 < argc)
            set.memory_limit = static_cast<std::size_t>(std::atof(argv[++i]) * 1024 * 1024 * 1024);
        else if (a == "--only" && i + 1 < argc) set.only = argv[++i];
        else if (a == "--skip" && i + 1 < argc) set.skip = argv[++i];
        else if (a == "--no-ref") set.reference = false;
        else if (a == "--no-count") set.count = false;
        else if (a == "--netlist") {
            while (i + 1 < argc && argv[i + 1][0] != '-') files.push_back(argv[++i]);
        }
    }
    std::printf("%-24s %3s %10s %12s %9s %8s %9s %8s %8s %9s %4s %8s\n", "circuit", "n", "terms",
                "characters", "ref s", "ref MB", "fast s", "fast MB", "write s", "speedup", "same",
                "first s");
    if (!files.empty()) {
        for (const std::string& path : files) {
            std::FILE* f = std::fopen(path.c_str(), "rb");
            if (!f) {
                std::fprintf(stderr, "engine_bench: cannot read %s\n", path.c_str());
                return 1;
            }
            std::string netlist;
            char buf[65536];
            for (std::size_t got; (got = std::fread(buf, 1, sizeof buf, f)) > 0;)
                netlist.append(buf, got);
            std::fclose(f);
            std::string name = path.substr(path.find_last_of('/') + 1);
            name = name.substr(0, name.find_last_of('.'));
            run_case(set, name, netlist);
        }
        return 0;
    }
    for (int s = 6; s <= 17; ++s) run_case(set, "rc-ladder-" + std::to_string(s), rc_ladder(s));
    for (int s = 1; s <= 8; ++s)
        run_case(set, "sallen-key-xnoa-" + std::to_string(s), sallen_key(s, false));
    for (int s = 1; s <= 10; ++s)
        run_case(set, "sallen-key-ideal-" + std::to_string(s), sallen_key(s, true));
    run_case(set, "diff-pair-qh", diff_pair());
    run_case(set, "cmos-two-stage-mh", cmos_opamp());
    run_case(set, "opamp-741-ql", opamp_741());
    if (set.count) count_case(set, "opamp-741-ql", opamp_741());
    return 0;
}
