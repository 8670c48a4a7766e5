/*
 * Test helpers that read a written matrix file back and check it numerically. parse_matrix_file
 * splits the text into note, title, square size, source column, column-major entries, variable
 * names and the symbol list, throwing on any layout it does not expect. entry_value turns one
 * signed-term entry into a complex number from the symbol values, and solve fills the augmented
 * system from a parsed file and solves it by elimination. matrix_of, stamped and fatal_of run the
 * conversion in its whole, partial and failing forms.
 */
#include "vuv1/mtx_solve.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "common/fatal.h"

namespace vuv1_test {

namespace {

// Each line must end in a newline, the last one too; "a\n\n" gives "a" and "".
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) throw std::runtime_error("last line without newline");
        lines.push_back(text.substr(pos, nl - pos));
        pos = nl + 1;
    }
    return lines;
}

}  // namespace

MatrixFile parse_matrix_file(const std::string& text) {
    std::vector<std::string> l = split_lines(text);
    size_t i = 0;
    auto next = [&]() -> const std::string& {
        if (i >= l.size()) throw std::runtime_error("matrix file ends early");
        return l[i++];
    };
    auto blank = [&] {
        if (!next().empty())
            throw std::runtime_error("expected an empty line at " + std::to_string(i));
    };
    MatrixFile mf;
    // A first line beginning with "*" is taken as the note, and the title is the line after it.
    if (!l.empty() && !l[0].empty() && l[0][0] == '*') mf.note = next();
    mf.title = next();
    blank();
    int a = 0, b = 0;
    if (std::sscanf(next().c_str(), "MATRIX SIZE = %d x %d", &a, &b) != 2 || a != b)
        throw std::runtime_error("bad size line");
    mf.size = a;
    blank();
    // The source column comes first, one entry per row; each column then follows as a rows and an
    // empty line, so cols[c][r] holds row r.
    for (int r = 0; r < a; ++r) mf.source.push_back(next());
    blank();
    for (int c = 0; c < a; ++c) {
        mf.cols.emplace_back();
        for (int r = 0; r < a; ++r) mf.cols.back().push_back(next());
        blank();
    }
    for (int c = 0; c < a; ++c) mf.names.push_back(next());
    // The symbol count follows the last name with no empty line between; each symbol line is a
    // name and a value, or NV for none.
    int count = std::stoi(next());
    for (int k = 0; k < count; ++k) {
        std::istringstream line(next());
        std::string name, value;
        line >> name >> value;
        if (value == "NV") mf.no_value.push_back(name);
        else mf.values[name] = std::stod(value);
    }
    // Lines after the counted symbols are refused, so the count must match exactly.
    if (i != l.size()) throw std::runtime_error("extra lines after the symbol list");
    return mf;
}

cplx entry_value(const std::string& entry, const std::map<std::string, double>& values, cplx s) {
    if (entry == "0") return 0;
    cplx sum = 0;
    size_t i = 0;
    while (i < entry.size()) {
        char sign = entry[i++];
        if (sign != '+' && sign != '-') throw std::runtime_error("term without sign: " + entry);
        size_t start = i;
        while (i < entry.size() && entry[i] != '+' && entry[i] != '-') ++i;
        std::string name = entry.substr(start, i - start);
        cplx v;
        if (name == "1") {
            v = 1;
        } else {
            auto it = values.find(name);
            if (it == values.end()) throw std::runtime_error("no value for " + name);
            v = it->second;
            if (name[0] == 's') v *= s;
        }
        sum += sign == '+' ? v : -v;
    }
    return sum;
}

std::map<std::string, cplx> solve(const MatrixFile& mf, std::map<std::string, double> extra,
                                  cplx s) {
    std::map<std::string, double> values = mf.values;
    // Extra values override the file's, as for k1, which has no value in the file.
    for (auto& [k, v] : extra) values[k] = v;
    const int n = mf.size;
    std::vector<std::vector<cplx>> a(n, std::vector<cplx>(n + 1));
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c) a[r][c] = entry_value(mf.cols[c][r], values, s);
        a[r][n] = entry_value(mf.source[r], values, s);
    }
    // Gaussian elimination with partial pivoting.
    for (int c = 0; c < n; ++c) {
        int p = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[p][c])) p = r;
        if (std::abs(a[p][c]) < 1e-12) throw std::runtime_error("singular matrix");
        std::swap(a[p], a[c]);
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            cplx f = a[r][c] / a[c][c];
            for (int k = c; k <= n; ++k) a[r][k] -= f * a[c][k];
        }
    }
    std::map<std::string, cplx> x;
    for (int c = 0; c < n; ++c) {
        std::string name = mf.names[c];
        while (!name.empty() && name.back() == ' ') name.pop_back();
        x[name] = a[c][n] / a[c][c];
    }
    return x;
}

// Passing run_out leaves the run's state, such as value_list, for the caller to inspect.
std::string matrix_of(const std::string& netlist, tarvel::vuv1::Vuv1* run_out) {
    tarvel::vuv1::Vuv1 local;
    tarvel::vuv1::Vuv1& run = run_out ? *run_out : local;
    return tarvel::vuv1::netlist_to_matrix(netlist, run);
}

// Stops after build_matrix and returns the run with its stamped columns, sources and nullor
// records, without producing file text.
tarvel::vuv1::Vuv1 stamped(const std::string& netlist) {
    using namespace tarvel::vuv1;
    Vuv1 run;
    load_netlist(run, netlist);
    getnodes(run);
    allocate_storage(run);
    build_matrix(run);
    return run;
}

// Only a Fatal is caught and its message returned; a netlist that converts gives "".
std::string fatal_of(const std::string& netlist) {
    try {
        matrix_of(netlist);
    } catch (const tarvel::Fatal& f) {
        return f.message;
    }
    return "";
}

}  // namespace vuv1_test
