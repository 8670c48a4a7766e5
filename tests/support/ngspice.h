// Helpers shared by the cross-checks against ngspice's AC analysis: running
// the simulator, reading its data, and evaluating a solved network function
// of the determinant file with the element values of the data file.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <complex>
#include <cstdlib>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/run_tarvel.h"

namespace tarvel_test {

using cplx = std::complex<double>;

// Runs ngspice in batch mode on `netlist` inside `dir`; its console output
// goes to ng.log. Returns false (with the reason) when it cannot be started.
inline bool run_ngspice(const TempDir& dir, std::string& why, const char* netlist = "ng.cir") {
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
        execlp("ngspice", "ngspice", "-b", netlist, static_cast<char*>(nullptr));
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

// The rows "f re im" that wrdata writes for one vector.
inline std::vector<Point> read_ngspice_rows(const std::string& text) {
    std::vector<Point> rows;
    std::istringstream in(text);
    double f, re, im;
    while (in >> f >> re >> im) rows.push_back({f, cplx(re, im)});
    return rows;
}

struct Row {
    double f;
    std::vector<cplx> values;
};

// The rows that wrdata writes for `vectors` vectors: "f re im" per vector.
inline std::vector<Row> read_ngspice_table(const std::string& text, size_t vectors) {
    std::vector<Row> rows;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        Row row{0, {}};
        double f, re, im;
        for (size_t v = 0; v < vectors && (in >> f >> re >> im); ++v) {
            row.f = f;
            row.values.emplace_back(re, im);
        }
        if (row.values.size() == vectors) rows.push_back(row);
    }
    return rows;
}

// Symbol names as they stand in the program's terms (see the matrix loader):
// lower-case letters become upper case except a leading s and every k.
inline std::string term_name(const std::string& raw) {
    std::string name = raw;
    for (size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == 'k' || (i == 0 && c == 's')) continue;
        name[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

// The "name value" lines of the data file.
inline std::map<std::string, double> data_values(const std::string& data) {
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
inline std::vector<Term> listed_terms(const std::string& det, const std::string& heading) {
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

// The value of one term without its sign and count; a factor beginning with
// s carries one power of the frequency.
inline cplx term_value(const Term& t, const std::map<std::string, double>& values, cplx s) {
    cplx product = 1;
    std::istringstream factors(t.body);
    std::string f;
    while (std::getline(factors, f, '*')) {
        if (f == "1") continue;
        if (f == "0") return 0;  // the zero expression "+0"
        auto it = values.find(f);
        if (it == values.end()) throw std::runtime_error("no value for " + f);
        product *= it->second;
        if (f[0] == 's') product *= s;
    }
    return static_cast<double>(t.count) * product;
}

inline cplx evaluate(const std::vector<Term>& terms, const std::map<std::string, double>& values,
                     cplx s) {
    cplx sum = 0;
    for (const auto& t : terms) sum += (t.negative ? -1.0 : 1.0) * term_value(t, values, s);
    return sum;
}

// The sum of the terms' magnitudes: the scale of the rounding error of `evaluate`.
inline double magnitude_sum(const std::vector<Term>& terms,
                            const std::map<std::string, double>& values, cplx s) {
    double sum = 0;
    for (const auto& t : terms) sum += std::abs(term_value(t, values, s));
    return sum;
}

}  // namespace tarvel_test
