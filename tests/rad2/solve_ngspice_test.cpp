// Cross-check of solved network functions against ngspice's AC analysis.
// The program runs end to end (netlist, matrix, determinants, solve dialogue);
// its result is read back from the determinant file as symbolic terms and
// evaluated at s = j*2*pi*f with the element values of the data file.
// ngspice must be installed: a missing simulator fails these tests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <complex>
#include <map>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_tarvel.h"

using tarvel_test::TempDir;
using cplx = std::complex<double>;

namespace {

struct Circuit {
    const char* name;
    const char* elements;  // netlist lines understood by both programs
    const char* equation;  // typed in the solve dialogue
    const char* probe;     // the same quantity for ngspice
};

// Values are chosen so that the "%g" forms in the matrix file are exact.
const Circuit circuits[] = {
    {"sallen_key_lowpass_gain_two",
     "V1 1 0 AC 1\nR1 1 2 10k\nR2 2 3 10k\nC1 2 4 10n\nC2 3 0 10n\nE1 4 0 3 0 2\n", "V4", "v(4)"},
    {"bridged_t",
     "V1 1 0 AC 1\nR1 1 2 1k\nR2 2 3 1k\nC1 2 0 100n\nC2 1 3 10n\nRL 3 0 10k\n", "V3", "v(3)"},
    {"gyrator_loaded_ladder",
     "V1 1 0 AC 1\nR1 1 2 1k\nC1 2 0 10n\nR2 2 3 1k\nRL 3 0 10k\n"
     "G1 0 3 4 0 1m\nG2 4 0 3 0 1m\nCL 4 0 100n\n",
     "V3", "v(3)"},
    {"common_emitter_hybrid_pi",
     "V1 1 0 AC 1\nRS 1 2 1k\nRPI 2 3 2.5k\nCPI 2 3 10p\nG1 4 3 2 3 40m\nRO 4 3 50k\n"
     "CMU 2 4 2p\nRE 3 0 100\nRC 4 0 5k\n",
     "V4", "v(4)"},
    {"current_controlled_current_source",
     "V1 1 0 AC 1\nR1 1 2 1k\nVSC1 2 3 0\nC1 3 0 100n\nF1 0 4 VSC1 10\nR2 4 0 1k\nC2 4 0 10n\n"
     "R3 4 2 10k\n",
     "V4", "v(4)"},
    {"current_controlled_voltage_source",
     "V1 1 0 AC 1\nR1 1 2 1k\nVSC1 2 3 0\nL1 3 0 10m\nH1 4 0 VSC1 500\nR2 4 5 1k\nC2 5 0 100n\n",
     "V5", "v(5)"},
    {"current_source_into_rlc",
     "I1 0 1 AC 1\nR1 1 0 1k\nC1 1 2 10n\nL1 2 0 1m\nR2 2 0 500\n", "V2", "v(2)"},
    {"twin_t_notch",
     "V1 1 0 AC 1\nR1 1 2 10k\nR2 2 3 10k\nC3 2 0 20n\nC1 1 4 10n\nC2 4 3 10n\nR3 4 0 5k\n"
     "RL 3 0 100k\n",
     "V3", "v(3)"},
    {"series_rlc_differential_output",
     "V1 1 0 AC 1\nR1 1 2 50\nL1 2 3 10m\nC1 3 0 1u\nR2 3 0 50\n", "V(2,3)", "v(2,3)"},
    {"finite_gain_inverting_amplifier_ratio",
     "V1 1 0 AC 1\nRS 1 5 50\nR1 5 2 1k\nR2 2 3 10k\nC1 2 3 1n\nE1 3 0 0 2 1000\nRL 3 0 2k\n",
     "V3/V5", "v(3)/v(5)"},
};

// Runs ngspice in batch mode inside `dir`; its console output goes to ng.log.
// Returns false (with the reason) when it cannot be started.
bool run_ngspice(const TempDir& dir, std::string& why) {
    pid_t pid = fork();
    if (pid < 0) {
        why = "fork failed";
        return false;
    }
    if (pid == 0) {
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        int log = open("ng.log", O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDONLY);
        if (log >= 0) {
            dup2(log, 1);
            dup2(log, 2);
        }
        if (null >= 0) dup2(null, 0);
        execlp("ngspice", "ngspice", "-b", "ng.cir", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        why = "ngspice is not installed (apt-get install -y ngspice)";
        return false;
    }
    return true;
}

struct Point {
    double f;
    cplx value;
};

std::vector<Point> read_ngspice_rows(const std::string& text) {
    std::vector<Point> rows;
    std::istringstream in(text);
    double f, re, im;
    while (in >> f >> re >> im) rows.push_back({f, cplx(re, im)});
    return rows;
}

// Symbol names as they stand in the program's terms (see the matrix loader):
// lower-case letters become upper case except a leading s and every k.
std::string term_name(const std::string& raw) {
    std::string name = raw;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == 'k' || (i == 0 && c == 's')) continue;
        name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

// The "name value" lines of the data file.
std::map<std::string, double> data_values(const std::string& data) {
    std::map<std::string, double> values;
    std::istringstream in(data);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string name, value, extra;
        if (!(words >> name >> value) || (words >> extra)) continue;
        if (!std::isalpha(static_cast<unsigned char>(name[0]))) continue;
        char* end = nullptr;
        double v = std::strtod(value.c_str(), &end);
        if (end != value.c_str() + value.size()) continue;
        values[term_name(name)] = v;
    }
    return values;
}

struct Term {
    bool negative;
    int count;
    std::string body;
};

// The terms of one listing "TERMS SORTED ACCORDING TO POWERS OF s" that
// follows `heading` in the determinant file: " + body", " -  2*body".
std::vector<Term> listed_terms(const std::string& det, const std::string& heading) {
    size_t at = det.find(heading);
    if (at == std::string::npos) throw std::runtime_error("no section " + heading);
    size_t from = det.find("TERMS SORTED ACCORDING TO POWERS OF s\n", at);
    size_t to = det.find("\n*****", from);
    std::istringstream in(det.substr(from, to - from));
    std::string word;
    for (int i = 0; i < 7; ++i) in >> word;  // the heading's seven words
    std::vector<Term> terms;
    while (in >> word) {
        if (word == "terms:" || word.rfind("s**", 0) == 0) continue;
        if (word != "+" && word != "-") throw std::runtime_error("unexpected word " + word);
        Term t{word == "-", 1, ""};
        in >> word;
        size_t star = word.find('*');
        if (star != std::string::npos && word.find_first_not_of("0123456789") == star) {
            t.count = std::stoi(word.substr(0, star));
            word = word.substr(star + 1);
        }
        t.body = word;
        terms.push_back(t);
    }
    if (terms.empty()) throw std::runtime_error("no terms after " + heading);
    return terms;
}

cplx evaluate(const std::vector<Term>& terms, const std::map<std::string, double>& values, cplx s) {
    cplx sum = 0;
    for (const auto& t : terms) {
        cplx product = 1;
        std::istringstream factors(t.body);
        std::string f;
        while (std::getline(factors, f, '*')) {
            if (f == "1") continue;
            auto it = values.find(f);
            if (it == values.end()) throw std::runtime_error("no value for " + f);
            product *= it->second;
            if (f[0] == 's') product *= s;
        }
        sum += (t.negative ? -1.0 : 1.0) * static_cast<double>(t.count) * product;
    }
    return sum;
}

void PrintTo(const Circuit& c, std::ostream* os) { *os << c.name; }

class NgspiceCrossCheck : public testing::TestWithParam<Circuit> {};

}  // namespace

TEST_P(NgspiceCrossCheck, NetworkFunctionAgreesWithAcAnalysis) {
    const Circuit& c = GetParam();
    TempDir dir;
    const std::string title = std::string("CROSSCHECK ") + c.name + "\n";
    dir.write("c.cir", title + c.elements + ".END\n");
    dir.write("ng.cir", title + c.elements +
                            ".control\nac dec 3 10 10meg\nwrdata out.txt " + c.probe + "\n.endc\n.end\n");

    std::string why;
    ASSERT_TRUE(run_ngspice(dir, why)) << why;
    const auto files = dir.files();
    ASSERT_TRUE(files.count("out.txt")) << "ngspice wrote no data:\n" << dir.read("ng.log");
    const auto rows = read_ngspice_rows(dir.read("out.txt"));
    ASSERT_GE(rows.size(), 18u) << dir.read("ng.log");

    // Netlist name, output file, no sort variable, no numbers, no filter
    // request, then the equation.
    auto run = tarvel_test::run_tarvel(dir, {}, std::string("c\n\nn\nn\nn\ny\n") + c.equation + "\nn\n", 60.0);
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_NE(run.output.find(std::string("Processing: ") + c.equation + "...Done\n"), std::string::npos)
        << run.output;
    const std::string det = dir.read("c.det");
    const auto values = data_values(dir.read("c.dat"));
    std::vector<Term> num, den;
    ASSERT_NO_THROW(num = listed_terms(det, std::string("Numerator of: ") + c.equation + "\n")) << det;
    ASSERT_NO_THROW(den = listed_terms(det, std::string("Denominator of: ") + c.equation + "\n")) << det;

    for (const auto& p : rows) {
        const cplx s(0.0, 2.0 * std::numbers::pi * p.f);
        cplx h;
        ASSERT_NO_THROW(h = evaluate(num, values, s) / evaluate(den, values, s));
        const double err = std::abs(h - p.value) / std::abs(p.value);
        EXPECT_LT(err, 1e-6) << c.name << " at " << p.f << " Hz: program " << h << ", ngspice " << p.value;
    }
}

INSTANTIATE_TEST_SUITE_P(Circuits, NgspiceCrossCheck, testing::ValuesIn(circuits),
                         [](const testing::TestParamInfo<Circuit>& info) { return std::string(info.param.name); });
