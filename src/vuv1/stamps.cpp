// Matrix entries, the admittance stamp and every element's stamps.
#include <cctype>
#include <cstdio>
#include <new>
#include <stdexcept>

#include "common/fatal.h"
#include "vuv1/vuv1.h"

namespace tarvel::vuv1 {

namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

void add_negated_into(std::string& dest, const std::string& b) {
    try {
        dest = add_negated(dest, b);
    } catch (const std::bad_alloc&) {
        out_of_memory("VUV1", "add");
    } catch (const std::length_error&) {
        out_of_memory("VUV1", "add");
    }
}

// The first pass sized every index the second pass may use.
void check_index(const Vuv1& run, Index i, const char* tag) {
    if (i < 0 || i >= run.dimension)
        fail(std::string("\n\nIndex out of range. (VUV1 : ") + tag + ")\n");
}

std::string suffix(std::string_view name, size_t kind_letters) {
    return name.size() > kind_letters ? std::string(name.substr(kind_letters)) : std::string();
}

char second_letter(std::string_view name) { return name.size() > 1 ? name[1] : '\0'; }

void resistor(Vuv1& run, const std::vector<Index>& n, const std::string& rest) {
    record_value(run, rest);
    run.symbol[1] = 'G';
    stamp_admittance(run, n[0], n[1]);
}

void capacitor(Vuv1& run, const std::string& name, const std::vector<Index>& n,
               const std::string& rest) {
    if (starts_with(name, "C@")) {
        short_nodes(run, n[0], n[1]);
        return;
    }
    run.symbol.insert(1, "s");
    stamp_admittance(run, n[0], n[1]);
    record_value(run, rest);
}

void diode(Vuv1& run, const std::string& name, const std::vector<Index>& n) {
    const char model = second_letter(name);
    if (model != 'L' && model != 'H') {
        short_nodes(run, n[0], n[1]);
        return;
    }
    const std::string suf = suffix(name, 2);
    stamp(run, n[0], n[1], "+GD" + suf);
    if (model == 'H') stamp(run, n[0], n[1], "+sCD" + suf);
}

// A gyrator of unit conductance loaded by sL keeps every entry a polynomial in s.
void inductor(Vuv1& run, const std::vector<Index>& n, const std::string& rest) {
    run.symbol.insert(1, "s");
    record_value(run, rest);
    const Index x = run.last_index + 1, y = run.last_index + 2;
    stamp_admittance(run, x, y);
    stamp(run, n[0], x, "-1");
    stamp(run, n[1], y, "+1");
    add_record(run, n[0], y, n[1], x);
    run.last_index += 2;
}

// A unit current source; the /R and *SC forms are the current of a unit
// voltage behind that resistor or capacitor.
void current_source(Vuv1& run, const std::string& name, const std::vector<Index>& n) {
    size_t mark = name.rfind('/');
    if (mark == std::string::npos) mark = name.rfind('*');
    std::string y = "+1";
    if (mark != std::string::npos) {
        y = name.substr(mark);
        if (y.size() > 1) {
            if (y[1] == 'S') y[1] = 's';
            else if (y[1] == 'R') y[1] = 'G';
        }
        y[0] = '+';
    }
    const Index plus = n[0], minus = n[1];
    if (plus != 0 && minus == 0) {
        add_negated_into(source_cell(run, plus), y);
    } else if (plus == 0 && minus != 0) {
        add_into(source_cell(run, minus), y);
    } else if (plus != 0 && minus != 0) {
        add_into(source_cell(run, minus), y);
        add_negated_into(source_cell(run, plus), y);
    }
}

void voltage_source(Vuv1& run, const std::vector<Index>& n) {
    const Index plus = n[0], minus = n[1];
    run.last_index += 1;
    const Index k = run.last_index;
    add_record(run, plus, k, plus, minus);
    add_into(source_cell(run, k), "+1");
    if (minus != 0) add_negated_into(source_cell(run, minus), "+1");
    stamp(run, k, minus, "+1");
}

void opamp(Vuv1& run, const std::string& name, const std::vector<Index>& n) {
    const Index p = n[0], q = n[1], r = n[2];
    if (starts_with(name, "XOA")) {
        add_record(run, p, q, r, 0);
        return;
    }
    // The non-ideal op amp: a VCVS in inverse-gain form with gain 1/k.
    run.nonideal_flag = true;
    const Index k = run.last_index;
    add_record(run, q, k + 1, k + 3, k + 1);
    add_record(run, p, k + 2, k + 2, 0);
    add_record(run, r, k + 3, r, 0);
    stamp(run, 0, k + 3, "+k" + suffix(name, 4));
    stamp(run, k + 1, k + 2, "+1");
    run.last_index += 3;
}

void vcvs(Vuv1& run, const std::string& name, const std::vector<Index>& n,
          const std::string& rest) {
    const Index plus = n[0], minus = n[1], cplus = n[2], cminus = n[3];
    const Index k = run.last_index;
    add_record(run, cminus, k + 1, k + 3, k + 1);
    add_record(run, cplus, k + 2, k + 2, minus);
    add_record(run, plus, k + 3, plus, minus);
    std::string symbol;
    if (second_letter(name) == 'K') {
        symbol = "+K" + suffix(name, 2);
        stamp(run, k + 1, k + 2, "+1");
        stamp(run, minus, k + 3, symbol);
    } else {
        symbol = "+a" + suffix(name, 1);
        stamp(run, minus, k + 3, "+1");
        stamp(run, k + 1, k + 2, symbol);
    }
    run.last_index += 3;
    run.symbol = symbol;
    record_value(run, rest);
}

void cccs(Vuv1& run, const std::string& name, const std::vector<Index>& n,
          const std::string& vname, const std::string& rest) {
    const VscEntry c = getvsc(run, vname);
    const Index plus = n[0], minus = n[1];
    const Index k = run.last_index;
    const std::string symbol = "+b" + suffix(name, 1);
    if (const auto sensed = run.vsc_sensed.find(c.name); sensed != run.vsc_sensed.end()) {
        // A second zero-volt source in parallel with the first would leave
        // the split of the current free; sense the voltage that the first
        // source's realisation carries for it instead.
        vccs_block(run, sensed->second.first, sensed->second.second, plus, minus, symbol);
        run.symbol = symbol;
        record_value(run, rest);
        return;
    }
    run.vsc_sensed[c.name] = {k + 1, k + 3};  // the current flows through the unit conductance
    add_record(run, c.a, c.b, c.a, k + 1);
    add_record(run, k + 1, k + 2, plus, k + 2);
    add_record(run, minus, k + 3, c.b, k + 3);
    stamp(run, k + 1, k + 3, "+1");
    stamp(run, minus, k + 2, symbol);
    run.last_index += 3;
    run.symbol = symbol;
    record_value(run, rest);
}

void ccvs(Vuv1& run, const std::string& name, const std::vector<Index>& n,
          const std::string& vname, const std::string& rest) {
    const VscEntry c = getvsc(run, vname);
    const Index plus = n[0], minus = n[1];
    const Index k = run.last_index;
    const std::string symbol = "+RM" + suffix(name, 1);
    if (const auto sensed = run.vsc_sensed.find(c.name); sensed != run.vsc_sensed.end()) {
        // As for the F source: a voltage-controlled voltage source of gain
        // RM on the voltage that carries the current already sensed.
        const Index cp = sensed->second.first, cm = sensed->second.second;
        add_record(run, cm, k + 1, k + 3, k + 1);
        add_record(run, cp, k + 2, k + 2, minus);
        add_record(run, plus, k + 3, plus, minus);
        stamp(run, minus, k + 3, "+1");
        stamp(run, k + 1, k + 2, symbol);
        run.last_index += 3;
        run.symbol = symbol;
        record_value(run, rest, true);
        return;
    }
    // The sensed current i enters k+1 and leaves it through the conductance
    // -1 towards k+4, so that V(k+4) - V(k+1) = i.
    run.vsc_sensed[c.name] = {k + 4, k + 1};
    add_record(run, c.a, c.b, c.a, k + 1);
    add_record(run, minus, k + 2, k + 4, k + 2);
    add_record(run, k + 1, k + 3, k + 2, c.b);
    add_record(run, plus, k + 1, plus, minus);
    stamp(run, k + 3, k + 2, "+1");
    stamp(run, k + 1, k + 4, "-1");
    stamp(run, k + 3, k + 4, symbol);
    run.last_index += 4;
    run.symbol = symbol;
    record_value(run, rest, true);
}

void transformer(Vuv1& run, const std::string& name, const std::vector<Index>& n) {
    const Index a = n[0], b = n[1], c = n[2], d = n[3];
    const Index k = run.last_index;
    const std::string ratio = "+N" + suffix(name, 4);
    add_record(run, k + 1, c, k + 1, k + 2);
    add_record(run, k + 2, k + 3, a, k + 3);
    add_record(run, b, k + 4, c, k + 4);
    stamp(run, k + 2, k + 4, "+1");
    stamp(run, b, k + 3, ratio);
    add_record(run, d, k + 5, k + 7, k + 5);
    add_record(run, b, k + 6, k + 1, k + 6);
    add_record(run, a, k + 7, d, k + 1);
    stamp(run, k + 1, k + 5, "+1");
    stamp(run, k + 6, k + 7, ratio);
    run.last_index += 7;
}

void bipolar(Vuv1& run, const std::string& name, const std::vector<Index>& n) {
    const Index C = n[0], B = n[1], E = n[2];
    const char model = second_letter(name);
    if (model == 'L' || model == 'H') {
        const std::string suf = suffix(name, 2);
        vccs_block(run, B, E, C, E, "+gm" + suf);
        stamp(run, B, E, "+GPI" + suf);
        if (model == 'H') {
            stamp(run, B, E, "+sCPI" + suf);
            stamp(run, B, C, "+sCMU" + suf);
        }
        stamp(run, C, E, "+GO" + suf);
    } else if (model == 'B') {
        // The base current through GPI into the internal node x is sensed
        // by the nullator from x to E and, times b, flows from C to E.
        const std::string suf = suffix(name, 2);
        run.last_index += 1;
        const Index x = run.last_index;
        stamp(run, x, B, "+GPI" + suf);
        const Index k = x;
        add_record(run, x, E, x, k + 1);
        add_record(run, k + 1, k + 2, C, k + 2);
        add_record(run, E, k + 3, E, k + 3);
        stamp(run, k + 1, k + 3, "+1");
        stamp(run, E, k + 2, "+b" + suf);
        run.last_index += 3;
    } else {
        const std::string suf = suffix(name, 1);
        const Index k = run.last_index;
        add_record(run, B, k + 1, C, k + 1);
        add_record(run, E, k + 2, E, k + 2);
        stamp(run, k + 1, k + 2, "+gm" + suf);
        run.last_index += 2;
        stamp(run, B, E, "+GPI" + suf);
    }
}

void mos(Vuv1& run, const std::string& name, const std::vector<Index>& n) {
    const Index D = n[0], G = n[1], S = n[2], U = n[3];
    const char model = second_letter(name);
    const std::string suf = suffix(name, model == 'H' || model == 'L' ? 2 : 1);
    Index k = run.last_index;
    add_record(run, G, k + 1, D, k + 1);
    add_record(run, S, k + 2, S, k + 2);
    stamp(run, k + 1, k + 2, "+GM" + suf);
    run.last_index += 2;
    if (S != U) {
        k = run.last_index;
        add_record(run, U, k + 1, D, k + 1);
        add_record(run, S, k + 2, S, k + 2);
        stamp(run, k + 1, k + 2, "+GMB" + suf);
        run.last_index += 2;
        if (model == 'H') stamp(run, U, S, "+sCBS" + suf);
    }
    if (model == 'H') {
        stamp(run, D, S, "+GDS" + suf);
        stamp(run, G, D, "+sCGD" + suf);
        stamp(run, G, S, "+sCGS" + suf);
        stamp(run, D, U, "+sCBD" + suf);
        stamp(run, G, U, "+sCGB" + suf);
    } else if (model == 'L') {
        stamp(run, D, S, "+GDS" + suf);
    }
}

void fet(Vuv1& run, const std::string& name, const std::vector<Index>& n) {
    const Index D = n[0], G = n[1], S = n[2];
    const char model = second_letter(name);
    if (model == 'H' || model == 'L') {
        const std::string suf = suffix(name, 2);
        vccs_block(run, G, S, D, S, "+gm" + suf);
        if (model == 'H') {
            stamp(run, D, G, "+sCGD" + suf);
            stamp(run, G, S, "+sCGS" + suf);
        }
        stamp(run, D, S, "+GDS" + suf);
    } else {
        const Index k = run.last_index;
        add_record(run, G, k + 1, D, k + 1);
        add_record(run, S, k + 2, S, k + 2);
        stamp(run, k + 1, k + 2, "+gm" + suffix(name, 1));
        run.last_index += 2;
    }
}

}  // namespace

bool skipped(const Vuv1& run, Index i) {
    return i >= 1 && i < run.max_node && !run.node_used.count(i);
}

std::vector<Index> indices_in_use(const Vuv1& run) {
    std::vector<Index> in_use;
    for (auto it = run.node_used.upper_bound(0); it != run.node_used.end() && *it <= run.max_node;
         ++it)
        in_use.push_back(*it);
    for (Index i = run.max_node + 1; i <= run.last_index; ++i) in_use.push_back(i);
    return in_use;
}

std::string entry_at(const Vuv1& run, Index r, Index c) {
    if (skipped(run, r) || skipped(run, c) || run.removed_rows.count(r) ||
        run.removed_columns.count(c))
        return "";
    auto col = run.cols.find(c);
    if (col == run.cols.end()) return "+0";
    auto cell = col->second.find(r);
    return cell == col->second.end() ? "+0" : cell->second;
}

std::string source_at(const Vuv1& run, Index i) {
    if (skipped(run, i) || run.removed_rows.count(i)) return "";
    auto it = run.sources.find(i);
    return it == run.sources.end() ? "+0" : it->second;
}

std::string variable_at(const Vuv1& run, Index i) {
    if (skipped(run, i) || run.removed_columns.count(i)) return "";
    char name[32];
    std::snprintf(name, sizeof name, "+V%-2ld", i);
    return name;
}

std::string& entry_cell(Vuv1& run, Index r, Index c) {
    check_index(run, r, "entry");
    check_index(run, c, "entry");
    return run.cols[c].try_emplace(r, "+0").first->second;
}

std::string& source_cell(Vuv1& run, Index i) {
    check_index(run, i, "source");
    return run.sources.try_emplace(i, "+0").first->second;
}

bool is_zero(std::string_view entry) { return entry == "+0" || entry == "-0"; }

std::string add(const std::string& a, const std::string& b) {
    if (is_zero(a) && is_zero(b)) return "+0";
    if (is_zero(a) || a.empty()) return b;
    if (is_zero(b) || b.empty()) return a;
    std::string sum;
    sum.reserve(a.size() + b.size() + 8);
    sum += a;
    sum += b;
    return sum;
}

void add_into(std::string& dest, const std::string& b) {
    try {
        if (is_zero(dest) && is_zero(b)) dest = "+0";
        else if (is_zero(dest) || dest.empty()) dest = b;
        else if (!is_zero(b) && !b.empty()) dest += b;
    } catch (const std::bad_alloc&) {
        out_of_memory("VUV1", "add");
    } catch (const std::length_error&) {
        out_of_memory("VUV1", "add");
    }
}

std::string add_negated(const std::string& a, const std::string& b) {
    std::string copy = b;
    if (is_zero(copy)) {
        copy = "+0";
    } else {
        for (char& c : copy) {
            if (c == '+') c = '-';
            else if (c == '-') c = '+';
        }
    }
    return add(a, copy);
}

void allocate_storage(Vuv1& run) {
    run.cols.clear();
    run.sources.clear();
    run.removed_rows.clear();
    run.removed_columns.clear();
    run.nullors.clear();
    run.last_index = run.max_node;
}

void stamp_admittance(Vuv1& run, Index p, Index q) {
    const std::string y = run.symbol;
    if (p == 0 && q != 0) {
        add_into(entry_cell(run, q, q), y);
    } else if (p != 0 && q == 0) {
        add_into(entry_cell(run, p, p), y);
    } else {
        add_into(entry_cell(run, p, p), y);
        add_into(entry_cell(run, q, q), y);
        add_negated_into(entry_cell(run, p, q), y);
        add_negated_into(entry_cell(run, q, p), y);
    }
}

void stamp(Vuv1& run, Index p, Index q, const std::string& y) {
    run.symbol = y;
    stamp_admittance(run, p, q);
}

void add_record(Vuv1& run, Index na, Index nb, Index ra, Index rb) {
    for (Index i : {na, nb, ra, rb}) check_index(run, i, "record");
    run.nullors.push_back({na, nb, ra, rb});
}

void short_nodes(Vuv1& run, Index p, Index q) { add_record(run, p, q, p, q); }

void vccs_block(Vuv1& run, Index cp, Index cm, Index op, Index om, const std::string& y) {
    const Index k = run.last_index;
    add_record(run, cp, k + 1, op, k + 1);
    add_record(run, cm, k + 2, om, k + 2);
    stamp(run, k + 1, k + 2, y);
    run.last_index += 2;
}

VscEntry getvsc(Vuv1& run, std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const VscEntry& e : run.vsc_table)
        if (e.name == name) return e;
    fail("\n\nCould not find " + name + " in input file. (VUV1 : getvsc)\n");
}

void build_matrix(Vuv1& run) {
    run.pos = 0;
    run.nullors.clear();
    run.vsc_sensed.clear();
    run.title = read_rest_of_line(run);

    while (!read_token(run)) {
        const std::string name = run.symbol.substr(1);
        const Kind kind = classify(name);
        switch (kind) {
            case Kind::comment: skip_lines(run, 1); continue;
            case Kind::subckt: skip_lines(run, 0); continue;
            case Kind::ignored: read_rest_of_line(run); continue;
            default: break;
        }
        std::vector<Index> n;
        std::string vname;
        switch (kind) {
            case Kind::nullor:
            case Kind::transformer:
            case Kind::vcvs:
            case Kind::vccs:
            case Kind::mos: n = read_nodes(run, 4); break;
            case Kind::opamp:
            case Kind::ota:
            case Kind::bipolar:
            case Kind::fet: n = read_nodes(run, 3); break;
            case Kind::ccvs:
            case Kind::cccs:
                n = read_nodes(run, 2);
                vname = read_control_name(run);
                break;
            default: n = read_nodes(run, 2); break;
        }
        const std::string rest = read_rest_of_line(run);

        switch (kind) {
            case Kind::resistor: resistor(run, n, rest); break;
            case Kind::diode: diode(run, name, n); break;
            case Kind::capacitor: capacitor(run, name, n, rest); break;
            case Kind::inductor: inductor(run, n, rest); break;
            case Kind::current_source:
                if (has_ac(rest)) current_source(run, name, n);
                break;
            case Kind::voltage_source:
                // Without an ac part an ideal voltage source is a short.
                if (has_ac(rest)) voltage_source(run, n);
                else short_nodes(run, n[0], n[1]);
                break;
            case Kind::nullor: add_record(run, n[0], n[1], n[2], n[3]); break;
            case Kind::opamp: opamp(run, name, n); break;
            case Kind::transformer: transformer(run, name, n); break;
            case Kind::bipolar: bipolar(run, name, n); break;
            case Kind::mos: mos(run, name, n); break;
            case Kind::fet: fet(run, name, n); break;
            case Kind::vcvs: vcvs(run, name, n, rest); break;
            case Kind::ccvs: ccvs(run, name, n, vname, rest); break;
            case Kind::cccs: cccs(run, name, n, vname, rest); break;
            case Kind::vccs: {
                const std::string symbol = "+gm" + suffix(name, 1);
                vccs_block(run, n[2], n[3], n[0], n[1], symbol);
                run.symbol = symbol;
                record_value(run, rest);
                break;
            }
            case Kind::ota: vccs_block(run, n[0], n[1], 0, n[2], "+gm" + suffix(name, 4)); break;
            case Kind::vsc:
                // A zero-volt source that no F or H source senses is a short.
                if (!run.vsc_named.count(name)) short_nodes(run, n[0], n[1]);
                break;
            default: break;
        }
    }

    // The records (n, 0, n, 0) of the skipped node numbers are not stored:
    // no element touches n, so each would remove row and column n and
    // nothing else; skipped() stands for them.
}

}  // namespace tarvel::vuv1
