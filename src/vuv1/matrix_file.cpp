// Element values, the symbol lists and the matrix file.
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "driver/fatal.h"
#include "vuv1/vuv1.h"

namespace tarvel::vuv1 {

namespace {

bool in_values(const Vuv1& run, const std::string& name) {
    for (const SymbolValue& v : run.value_list)
        if (v.name == name) return true;
    return false;
}

bool in_nv(const Vuv1& run, const std::string& name) {
    for (const std::string& n : run.nv_list)
        if (n == name) return true;
    return false;
}

// Resistor symbols are kept as conductances.
bool resistor_to_conductance(std::string& name, bool keep_rm) {
    if (name.empty() || (name[0] != 'R' && name[0] != 'r')) return false;
    if (keep_rm && name.size() > 1 && name[1] == 'M') return false;
    name[0] = name[0] == 'R' ? 'G' : 'g';
    return true;
}

void put_line(std::string& out, const std::string& entry) {
    if (is_zero(entry)) {
        out += "0\n";
    } else {
        out += entry;
        out += '\n';
    }
}

}  // namespace

double parse_value(std::string_view rest) {
    const std::string text(rest);
    const char* start = text.c_str();
    char* end = nullptr;
    double value = std::strtod(start, &end);
    if (end == start) return 0;
    char c[3] = {0, 0, 0};
    int n = 0;
    for (; n < 3 && *end != '\0'; ++n, ++end)
        c[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(*end)));
    if (n == 0) return value;
    switch (c[0]) {
        case 'f': return value * 1e-15;
        case 'p': return value * 1e-12;
        case 'n': return value * 1e-9;
        case 'u': return value * 1e-6;
        case 'm':
            if (n == 3 && c[1] == 'e' && c[2] == 'g') return value * 1e6;
            if (n == 3 && c[1] == 'i' && c[2] == 'l') return value * 2.54e-5;
            return value * 1e-3;
        case 'k': return value * 1e3;
        case 'g': return value * 1e9;
        case 't': return value * 1e12;
        default: return value;
    }
}

void record_value(Vuv1& run, std::string_view rest, bool keep_rm) {
    double v = parse_value(rest);
    std::string name = run.symbol.substr(1);
    const bool conductance = resistor_to_conductance(name, keep_rm);
    if (v != 0) {
        if (conductance) v = 1 / v;
        if (!in_values(run, name)) run.value_list.push_back({name, v});
    } else if (!in_nv(run, name)) {
        run.nv_list.push_back(name);
    }
}

void collect_symbols(Vuv1& run, std::string_view entry) {
    size_t i = 0;
    while (i < entry.size()) {
        size_t start = i++;
        while (i < entry.size() && entry[i] != '+' && entry[i] != '-') ++i;
        std::string_view term = entry.substr(start, i - start);
        if (term == "+0" || term == "-0" || term == "+1" || term == "-1") continue;
        std::string name(term.substr(1));
        if (name.empty()) continue;
        resistor_to_conductance(name, true);
        if (!in_values(run, name) && !in_nv(run, name)) run.nv_list.push_back(name);
    }
}

std::string senddata(Vuv1& run) {
    kirchhoff_check(run);
    const Index last = run.last_index;
    auto live = [](const std::string& s) { return s.size() > 1; };

    Index m = 0;
    for (Index i = 1; i <= last; ++i)
        if (live(run.variable[static_cast<size_t>(i)])) ++m;

    std::string out;
    char line[160];
    if (m != run.max_node) {
        std::snprintf(line, sizeof line,
                      "*Ignore nodes %ld and higher if present. They are used for internal "
                      "numbering.\n",
                      run.max_node + 1);
        out += line;
    }
    out += run.title;
    std::snprintf(line, sizeof line, "\nMATRIX SIZE = %ld x %ld\n\n", m, m);
    out += line;

    for (Index i = 1; i <= last; ++i) {
        const std::string& e = run.source[static_cast<size_t>(i)];
        if (!live(e)) continue;
        put_line(out, e);
        if (!is_zero(e)) collect_symbols(run, e);
    }
    out += '\n';

    for (Index c = 1; c <= last; ++c) {
        bool any = false;
        for (Index r = 1; r <= last; ++r) {
            const std::string& e = run.entry(r, c);
            if (!live(e)) continue;
            put_line(out, e);
            if (!is_zero(e)) collect_symbols(run, e);
            any = true;
        }
        if (any) out += '\n';
    }

    for (Index i = 1; i <= last; ++i) {
        const std::string& v = run.variable[static_cast<size_t>(i)];
        if (!live(v)) continue;
        out.append(v, 1);
        out += '\n';
    }

    std::snprintf(line, sizeof line, "%zu\n", run.value_list.size() + run.nv_list.size());
    out += line;
    for (const SymbolValue& v : run.value_list) {
        std::snprintf(line, sizeof line, " %g\n", v.value);
        out += v.name;
        out += line;
    }
    for (const std::string& name : run.nv_list) {
        out += name;
        out += " NV\n";
    }
    return out;
}

std::string netlist_to_matrix(std::string_view netlist, Vuv1& run) {
    load_netlist(run, netlist);
    getnodes(run);
    allocate_storage(run);
    build_matrix(run);
    nullator(run);
    norator(run);
    return senddata(run);
}

}  // namespace tarvel::vuv1
