// The expansion graph on netlist files: the exact product count and text
// length, the exact coefficients of s, and the threshold approximation of
// the circuit determinant and of the numerator of one unknown, each with
// its wall-clock and processor time, and the peak memory of the process.
//
//   graph_bench [--values FILE] [--unknown N] [--thresholds 0.1,0.01] file.cir ...
//
// FILE holds "NAME VALUE" lines (stored values, as RAD2 keeps them: G for a
// conductance, sC's value for a capacitance; "#" starts a comment); symbols
// with neither a value there nor one in the netlist count as 1. The
// numerator is that of unknown N (default: the last one, the output of the
// circuits in ../shared/circuits from the project root).
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graph.h"
#include "rad2/load.h"
#include "rad2/rad2.h"
#include "vuv1/vuv1.h"

namespace {

// Takes process processor time and steady wall time at construction. lap() reports both as elapsed
// since then; the processor figure sums all threads of the process.
struct Clock {
    double cpu0, wall0;
    static double cpu() {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
    static double wall() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    Clock() : cpu0(cpu()), wall0(wall()) {}
    std::string lap() const {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.3f s cpu, %.3f s wall", cpu() - cpu0, wall() - wall0);
        return buf;
    }
};

// ru_maxrss is the high-water mark of the whole process in kilobytes, so it never falls between
// files. It is truncated to whole megabytes.
long peak_mb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

struct Loaded {
    tarvel::SymMatrix y;
    std::vector<std::string> source;
    bool error_analysis = false;
    tarvel::ValueTable values;
};

// Reads the whole netlist and converts it to matrix text. getdata reads that text through an
// in-memory stream, and its data file goes into a temporary directory that is removed afterwards.
Loaded load(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    tarvel::vuv1::Vuv1 run;
    std::string mtx = tarvel::vuv1::netlist_to_matrix(text.str(), run);
    tarvel::rad2::Rad2 r;
    r.input_name = "bench.mtx";
    char dir[] = "/tmp/graph_bench.XXXXXX";
    if (!mkdtemp(dir)) std::abort();
    r.data_name = std::string(dir) + "/bench.dat";
    r.ctx.error_analysis = run.nonideal_flag;
    // The stream reads mtx's buffer directly, so mtx must stay alive until getdata returns, as it
    // does here.
    r.input.reset(fmemopen(mtx.data(), mtx.size(), "r"));
    tarvel::rad2::getdata(r);
    r.data.discard();
    std::remove(r.data_name.c_str());
    rmdir(dir);
    // r.I is the source vector that main puts into a column to form a numerator.
    return {r.Y, r.I, run.nonideal_flag, r.values};
}

// Lines that are empty, begin with '#', or lack a name followed by a number are skipped. Values
// are appended after the netlist's own, and lookup takes the first match, so a netlist value wins
// over the file for the same name.
void read_values(const std::string& path, tarvel::ValueTable& values) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(2);
    }
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string name;
        double v = 0;
        if (words >> name >> v) values.push_back({name, v});
    }
}

// For each threshold, times g.approximate and prints the count of kept products against the total.
// It then prints, per power of s, the relative error of the kept sum. Powers with a zero exact
// coefficient are skipped to avoid dividing by zero. A power beyond kept.sums counts as 0: with
// four exact coefficients and two kept sums, s**2 and s**3 report -1.
void approximations(const tarvel::DeterminantGraph& g, const std::vector<double>& thresholds,
                    const std::vector<mpf_class>& exact, const tarvel::FactorValue& value,
                    const tarvel::DeterminantSize& size) {
    for (double t : thresholds) {
        const Clock c;
        tarvel::DeterminantGraph::Kept kept;
        std::string approx;
        try {
            approx = g.approximate(t, value, &kept);
        } catch (const tarvel::SearchTooLarge&) {
            std::printf(
                "    threshold %g: %s; the terms to look at pass the memory budget (peak %ld MB)\n",
                t, c.lap().c_str(), peak_mb());
            continue;
        }
        std::printf("    threshold %g: %s; %s of %s products kept, %zu characters\n", t,
                    c.lap().c_str(), kept.terms.get_str().c_str(),
                    tarvel::rough_count(size.products).c_str(), approx.size());
        for (std::size_t d = 0; d < exact.size(); ++d) {
            const mpf_class sum = d < kept.sums.size() ? kept.sums[d] : mpf_class(0);
            if (exact[d] != 0)
                std::printf("      s**%zu: relative error %.3g\n", d,
                            mpf_class((sum - exact[d]) / exact[d]).get_d());
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Unbuffered so each stage's line appears as it finishes, before a long next step.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::string values_file;
    long unknown = 0;
    std::vector<double> thresholds = {0.1, 0.01};
    // Options apply only to files after them, since each file is processed when reached: in "a.cir
    // --unknown 2 b.cir", a.cir uses the last unknown.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--values") == 0 && i + 1 < argc) {
            values_file = argv[++i];
            continue;
        }
        if (std::strcmp(argv[i], "--unknown") == 0 && i + 1 < argc) {
            unknown = std::atol(argv[++i]);
            continue;
        }
        if (std::strcmp(argv[i], "--thresholds") == 0 && i + 1 < argc) {
            thresholds.clear();
            std::stringstream list(argv[++i]);
            std::string t;
            while (std::getline(list, t, ',')) thresholds.push_back(std::atof(t.c_str()));
            continue;
        }
        Loaded c = load(argv[i]);
        if (!values_file.empty()) read_values(values_file, c.values);
        // First name match wins; any symbol with no stored value counts as 1.
        auto value = [&](std::string_view f) {
            for (const auto& v : c.values)
                if (v.name == f) return v.value;
            return 1.0;
        };
        const std::size_t n = c.y.size();
        // An --unknown of zero or less selects the last unknown, n.
        const std::size_t k = unknown > 0 ? static_cast<std::size_t>(unknown) : n;
        std::printf("%s: %zu x %zu\n", argv[i], n, n);
        // Pass 0 takes the determinant of the matrix itself. Pass 1 replaces column k-1 with the
        // source vector, giving the numerator of unknown k by Cramer's rule.
        for (std::size_t which = 0; which < 2; ++which) {
            tarvel::SymMatrix y = c.y;
            if (which == 1) {
                // An unknown past the matrix size skips the numerator entirely; k is 0 only for an
                // empty matrix.
                if (k == 0 || k > n) break;
                for (std::size_t r = 0; r < n; ++r) y[r][k - 1] = c.source[r];
            }
            std::printf("  %s\n", which == 0 ? "denominator"
                                             : ("numerator of V" + std::to_string(k)).c_str());
            const Clock sizing;
            const tarvel::DeterminantGraph g(y, c.error_analysis);
            const tarvel::DeterminantSize size = g.size();
            std::printf("    graph and size: %s; %zu minors, %zu edges\n", sizing.lap().c_str(),
                        g.minors(), g.edges());
            std::printf("    products %s\n    characters %s\n", size.products.get_str().c_str(),
                        size.characters.get_str().c_str());
            const Clock numbers;
            const std::vector<mpf_class> exact = g.coefficients(value);
            std::printf("    coefficients: %s;", numbers.lap().c_str());
            // Counts down with an unsigned index so the highest power prints first and the loop
            // stops after d = 0.
            for (std::size_t d = exact.size(); d-- > 0;)
                std::printf(" %.6g s**%zu", exact[d].get_d(), d);
            std::printf("\n");
            approximations(g, thresholds, exact, value, size);
        }
        // A process-wide maximum, so for later files it may reflect an earlier, larger one.
        std::printf("  peak %ld MB\n", peak_mb());
    }
    return 0;
}
