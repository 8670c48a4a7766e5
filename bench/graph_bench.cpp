// The expansion graph on netlist files: its size, the exact product count
// and text length, and the exact coefficients of s, with processor time and
// peak memory. Usage: graph_bench file.cir ... (values: 1 for every symbol
// unless --values; the time is what matters).
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/graph.h"
#include "rad2/load.h"
#include "rad2/rad2.h"
#include "vuv1/vuv1.h"

namespace {

double cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

long peak_mb() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss / 1024;
}

tarvel::SymMatrix load(const std::string& path, bool& error_analysis, tarvel::ValueTable& values) {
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
    r.input.reset(fmemopen(mtx.data(), mtx.size(), "r"));
    tarvel::rad2::getdata(r);
    r.data.reset();
    std::remove(r.data_name.c_str());
    rmdir(dir);
    error_analysis = run.nonideal_flag;
    values = r.values;
    return r.Y;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    for (int i = 1; i < argc; ++i) {
        bool ea = false;
        tarvel::ValueTable values;
        const tarvel::SymMatrix y = load(argv[i], ea, values);
        double t0 = cpu_seconds();
        tarvel::DeterminantGraph g(y, ea);
        const double build = cpu_seconds() - t0;
        t0 = cpu_seconds();
        const tarvel::DeterminantSize size = g.size();
        const double count = cpu_seconds() - t0;
        std::printf("%s: n %zu, %zu minors, %zu edges; graph %.3f s, size %.3f s\n", argv[i], y.size(), g.minors(),
                    g.edges(), build, count);
        std::printf("  products %s\n  characters %s\n", size.products.get_str().c_str(),
                    size.characters.get_str().c_str());
        t0 = cpu_seconds();
        auto value = [&](std::string_view f) {
            for (const auto& v : values)
                if (v.name == f) return v.value;
            return 1.0;
        };
        const auto coef = g.coefficients(value);
        std::printf("  coefficients %.3f s:", cpu_seconds() - t0);
        for (std::size_t d = coef.size(); d-- > 0;) std::printf(" %.6g s**%zu", coef[d].get_d(), d);
        std::printf("\n");
        for (double t : {0.1, 0.01}) {
            t0 = cpu_seconds();
            tarvel::DeterminantGraph::Kept kept;
            const std::string approx = g.approximate(t, value, &kept);
            std::printf("  threshold %g: %.3f s, %s terms kept, %zu characters\n", t, cpu_seconds() - t0,
                        kept.terms.get_str().c_str(), approx.size());
            for (std::size_t d = 0; d < kept.sums.size() && d < coef.size(); ++d)
                if (coef[d] != 0)
                    std::printf("    s**%zu: relative error %.3g\n", d,
                                mpf_class((coef[d] - kept.sums[d]) / coef[d]).get_d());
        }
        std::printf("  peak %ld MB\n", peak_mb());
    }
    return 0;
}
