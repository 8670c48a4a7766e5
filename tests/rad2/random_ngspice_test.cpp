// Randomized cross-check against ngspice's AC analysis. Fixed seeds give
// random connected circuits of 3 to 8 nodes that mix every element kind and
// device model of the netlist syntax. For each element the ngspice netlist
// gets the linear subcircuit that the element stands for, derived by hand:
//   - a nullor (XNN, XOA) is a zero-volt source whose current is handed back
//     by a unit current-controlled current source (so the nullator carries no
//     current) and copied into the norator by another one: exact, not a
//     large-gain approximation;
//   - XNOA with k = 1/A is a voltage-controlled voltage source of gain A;
//   - the ideal transformer is a controlled voltage source for V(c,d) =
//     N*V(a,b) whose current, times N, is drawn back through the primary;
//   - the device models are their admittances and transconductances; QB is
//     a base resistor into a current sense whose current, times b, flows
//     from collector to emitter;
//   - short circuits (D, C@, V without ac, a VSC that nothing senses) join
//     their nodes into one.
// The program runs twice: once after VUV1 to write the data file (which also
// names the unknowns and the symbols without values), then in Data File Mode
// with numerical evaluation, answering every value question, and solving the
// equations. Each result is read back from the determinant file and evaluated
// at s = j*2*pi*f. A circuit with op amps of finite gain runs error analysis
// after VUV1; its data file is turned into an ordinary one for the second run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/ngspice.h"
#include "support/run_tarvel.h"

using namespace tarvel_test;

namespace {

// A value written so that the program's scale letters and ngspice's read it
// alike, and whose "%g" form (the matrix file's) is exact.
struct Value {
    double v;
    std::string text;
};

struct Rng {
    std::mt19937 gen;
    explicit Rng(uint32_t seed) : gen(seed) {}
    size_t below(size_t n) { return static_cast<size_t>(gen() % n); }
    bool chance(int percent) { return below(100) < static_cast<size_t>(percent); }
    template <class T>
    const T& pick(const std::vector<T>& from) {
        return from[below(from.size())];
    }
};

// Mantissa and exponent: several spellings of the same number.
Value spell(Rng& r, double mantissa, int exp3) {
    static const char* const upper[] = {"F", "P", "N", "U", "M", "", "K", "MEG", "G"};
    static const char* const lower[] = {"f", "p", "n", "u", "m", "", "k", "meg", "g"};
    double v = mantissa * std::pow(10.0, 3 * exp3);
    char buf[64];
    switch (r.below(4)) {
        case 0:  // 4.7e-09
            std::snprintf(buf, sizeof buf, "%.6g", v);
            return {v, buf};
        case 1:  // 4.7N, 4.7MEG
            std::snprintf(buf, sizeof buf, "%g%s", mantissa, upper[exp3 + 5]);
            return {v, buf};
        case 2:  // 4700p: one scale lower
            if (exp3 > -5) {
                std::snprintf(buf, sizeof buf, "%g%s", mantissa * 1000, lower[exp3 + 4]);
                return {v, buf};
            }
            [[fallthrough]];
        default:  // 4.7nF, 10kohm: a unit after the scale letter
            if (exp3 != 0) {
                std::snprintf(buf, sizeof buf, "%g%s%s", mantissa, lower[exp3 + 5],
                              exp3 == 2 ? "" : (exp3 < 0 ? "F" : "ohm"));
                return {v, buf};
            }
            std::snprintf(buf, sizeof buf, "%g", v);
            return {v, buf};
    }
}

// Resistances whose conductance is exact in "%g" form: 100 ohm to 800k.
Value resistance(Rng& r) {
    static const std::vector<double> m = {1, 1.25, 2, 2.5, 4, 5, 8};
    // (Megohms with the gains of the op amps made ngspice's own solution
    // lose digits; 100k to 800k are also written in MEG.)
    static const std::vector<double> decade = {0.1, 1, 10, 100};  // in k
    double d = r.pick(decade);
    if (d == 100 && r.chance(30)) return spell(r, r.pick(m) / 10, 2);
    return spell(r, r.pick(m) * d, 1);
}

Value capacitance(Rng& r) {
    static const std::vector<double> m = {1, 2.2, 4.7, 10, 22, 47, 100, 220, 470};
    return spell(r, r.pick(m), -3);  // nF
}

Value inductance(Rng& r) {
    static const std::vector<double> m = {1, 2.2, 4.7, 10, 47, 100};
    if (r.chance(10)) return {2.54e-5 * 400, "400mil"};  // 10.16 mH
    return spell(r, r.pick(m), -1);                      // mH
}

Value plain(Rng& r, const std::vector<double>& from) {
    double v = r.pick(from);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return {v, buf};
}

Value transconductance(Rng& r) {
    static const std::vector<double> m = {0.5, 1, 2, 5, 10, 20, 40};
    return spell(r, r.pick(m), -1);  // mS
}

std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// One symbol that has no value in the netlist: what the program will ask,
// the answer typed, and the value the program keeps for it.
struct Asked {
    std::string answer;
    double value;
};

struct Netlists {
    std::string program;                 // element lines for the program
    std::string spice;                   // the same circuit for ngspice
    std::map<std::string, Asked> asked;  // by the name in term form
    bool nonideal = false;
    std::set<std::string> kinds;  // the element kinds written
    // Short circuits (D, C@, V without ac, a VSC that nothing senses): in
    // the ngspice netlist their nodes are one node, since zero-volt sources
    // in parallel would leave ngspice's branch currents undetermined.
    std::vector<std::pair<int, int>> shorts;
    std::vector<int> merged;
    std::vector<int> used;  // the node numbers in use, ground left out
};

struct Builder {
    Rng& r;
    int nodes;  // 1..nodes, and 0
    Netlists out;
    int next_id = 1;
    int next_aux = 1000;  // ngspice-only nodes, above every node number of the circuit
    std::vector<int> valued_resistors;  // ids of resistors with a value and their conductance
    std::map<int, double> conductance;
    std::map<int, double> capacitance_of;
    std::vector<int> vscs;    // VSC ids already written
    bool share_next = false;  // the next F or H senses a VSC already written

    // Picks the device model; it steps with the seed so that every model
    // of a family is met.
    size_t variant = 0;

    Builder(Rng& rng, int n, size_t v) : r(rng), nodes(n), variant(v) {}

    int id() { return next_id++; }
    int aux() { return next_aux++; }
    // Node numbers: label[i] for the i-th node (label[0] = 0); a stride
    // above 1 leaves numbers unused, which the program skips.
    int stride = 1;
    int label(int i) { return i * stride; }
    int node() { return label(static_cast<int>(r.below(static_cast<size_t>(nodes) + 1))); }
    int live_node() { return label(1 + static_cast<int>(r.below(static_cast<size_t>(nodes)))); }
    std::pair<int, int> pair() {
        int a = node(), b = node();
        while (b == a) b = node();
        return {a, b};
    }
    // An element line; its kind is the name up to the first digit (a
    // leading sign dropped, VSC names count as VSC).
    void prog(std::string line) {
        // Names are folded to upper case; the sign of an element that is no
        // admittance (sources, controlled sources, nullors, devices) is not
        // used.
        if (line[0] != '*' && line[0] != '-') {
            if (std::string("EGFHXQMJBDI").find(line[0]) != std::string::npos && r.chance(6))
                line = "-" + line;
            if (r.chance(12))
                for (size_t i = 0; i < line.size() && line[i] != ' '; ++i)
                    line[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[i])));
        }
        out.program += line + "\n";
        if (line[0] == '*') return;
        std::string name = line.substr(line[0] == '-' ? 1 : 0, line.find(' '));
        std::string kind;
        for (char ch : name) {
            if (std::isdigit(static_cast<unsigned char>(ch))) break;
            kind += static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        }
        if (name.find('/') != std::string::npos) kind += "/R";
        if (name.find('*') != std::string::npos) kind += "*SC";
        if (kind == "QN" || kind == "MN") kind.pop_back();  // the simplest models
        if ((kind == "V" || kind == "I") && line.find("dc") != std::string::npos) kind += " dc";
        out.kinds.insert(kind);
    }
    void spice(const std::string& line) { out.spice += line + "\n"; }
    // A symbol asked in the value dialogue; `inverse` when the program keeps
    // the reciprocal of the answer (G... names, asked as R...; k..., the GBP).
    void ask(const std::string& symbol, const Value& answer, bool inverse) {
        out.asked[term_name(symbol)] = {answer.text, inverse ? 1.0 / answer.v : answer.v};
    }
    std::string n(int x) { return std::to_string(x); }

    void nullor(int a, int b, int c, int d) {
        int i = id();
        std::string v = "VNL" + n(i);
        spice(v + " " + n(a) + " " + n(b) + " 0");
        spice("FNLA" + n(i) + " " + n(b) + " " + n(a) + " " + v + " 1");
        spice("FNLB" + n(i) + " " + n(c) + " " + n(d) + " " + v + " 1");
    }
    void vccs(int cp, int cm, int op, int om, const std::string& sym, const Value& gm) {
        spice("G" + sym + " " + n(op) + " " + n(om) + " " + n(cp) + " " + n(cm) + " " + num(gm.v));
    }
    void resistor_between(int a, int b, const std::string& sym, Rng& rr, const char* prefix) {
        // a model conductance: asked as its resistance
        Value rv = resistance(rr);
        ask("G" + std::string(prefix) + sym, rv, true);
        spice("R" + std::string(prefix) + sym + " " + n(a) + " " + n(b) + " " + num(rv.v));
    }
    void capacitor_between(int a, int b, const std::string& sym, Rng& rr, const char* prefix) {
        Value cv = capacitance(rr);
        ask("sC" + std::string(prefix) + sym, cv, false);
        spice("C" + std::string(prefix) + sym + " " + n(a) + " " + n(b) + " " + num(cv.v));
    }

    void passive(int a, int b) {
        int kind = static_cast<int>(r.below(10));
        int i = id();
        if (kind < 5) {  // resistor, sometimes negative, sometimes without value
            Value v = resistance(r);
            bool negative = r.chance(8);
            if (r.chance(15)) {
                prog(std::string(negative ? "-" : "") + "R" + n(i) + " " + n(a) + " " + n(b));
                ask("G" + n(i), v, true);
            } else {
                prog(std::string(negative ? "-" : "") + (r.chance(30) ? "r" : "R") + n(i) + " " +
                     n(a) + " " + n(b) + " " + v.text);
                valued_resistors.push_back(i);
                conductance[i] = 1.0 / v.v;
            }
            spice("R" + n(i) + " " + n(a) + " " + n(b) + " " + num(negative ? -v.v : v.v));
        } else if (kind < 8) {  // a leading "-" makes the element's symbol negative
            Value v = capacitance(r);
            std::string sign = r.chance(6) ? "-" : "";
            if (r.chance(15)) {
                prog(sign + "C" + n(i) + " " + n(a) + " " + n(b));
                ask("sC" + n(i), v, false);
            } else {
                prog(sign + (r.chance(30) ? "c" : "C") + n(i) + " " + n(a) + " " + n(b) + " " +
                     v.text);
            }
            if (sign.empty()) capacitance_of[i] = v.v;
            spice("C" + n(i) + " " + n(a) + " " + n(b) + " " + num(sign.empty() ? v.v : -v.v));
        } else {
            Value v = inductance(r);
            std::string sign = r.chance(6) ? "-" : "";
            if (r.chance(15)) {
                prog(sign + "L" + n(i) + " " + n(a) + " " + n(b));
                ask("sL" + n(i), v, false);
            } else {
                prog(sign + "L" + n(i) + " " + n(a) + " " + n(b) + " " + v.text);
            }
            spice("L" + n(i) + " " + n(a) + " " + n(b) + " " + num(sign.empty() ? v.v : -v.v));
        }
    }

    // The excitation: a unit ac voltage or current source.
    void source() {
        auto [a, b] = pair();
        int i = id();
        switch (r.below(5)) {
            case 0:
            case 1:
                prog("V" + n(i) + " " + n(a) + " " + n(b) + (r.chance(50) ? " AC 1" : " ac 1 0"));
                spice("V" + n(i) + " " + n(a) + " " + n(b) + " AC 1");
                break;
            case 2:
                prog("I" + n(i) + " " + n(a) + " " + n(b) + " ac 1");
                spice("I" + n(i) + " " + n(a) + " " + n(b) + " AC 1");
                break;
            case 3:  // the current of a unit voltage behind a resistor: G
                if (!valued_resistors.empty()) {
                    int rid = r.pick(valued_resistors);
                    prog("I" + n(i) + "/R" + n(rid) + " " + n(a) + " " + n(b) + " ac");
                    spice("I" + n(i) + " " + n(a) + " " + n(b) + " AC " + num(conductance[rid]));
                    break;
                }
                [[fallthrough]];
            default:  // behind a capacitor: sC, a unit source into C sensed by a copying F
                if (!capacitance_of.empty()) {
                    auto it = capacitance_of.begin();
                    std::advance(it, static_cast<long>(r.below(capacitance_of.size())));
                    int x = aux(), y = aux();
                    prog("I" + n(i) + "*SC" + n(it->first) + " " + n(a) + " " + n(b) + " AC");
                    spice("VISC" + n(i) + " " + n(x) + " 0 AC 1");
                    spice("CISC" + n(i) + " " + n(x) + " " + n(y) + " " + num(it->second));
                    spice("VISCM" + n(i) + " " + n(y) + " 0 0");
                    spice("FISC" + n(i) + " " + n(a) + " " + n(b) + " VISCM" + n(i) + " 1");
                } else {
                    prog("V" + n(i) + " " + n(a) + " " + n(b) + " AC 1");
                    spice("V" + n(i) + " " + n(a) + " " + n(b) + " AC 1");
                }
        }
    }

    // A controlling current: a VSC element (new, or one already sensed).
    int vsc() {
        if (!vscs.empty() && (share_next || r.chance(25))) {  // one current, several sources
            share_next = false;
            out.kinds.insert("VSC shared");
            return r.pick(vscs);
        }
        int v = id();
        // Put the sense in series with a fresh resistor so that it does not
        // short two nodes of the circuit.
        auto [a, b] = pair();
        int mid = label(++nodes);
        Value rv = resistance(r);
        int ri = id();
        prog("R" + n(ri) + " " + n(a) + " " + n(mid) + " " + rv.text);
        spice("R" + n(ri) + " " + n(a) + " " + n(mid) + " " + num(rv.v));
        valued_resistors.push_back(ri);
        conductance[ri] = 1.0 / rv.v;
        prog((r.chance(30) ? "vsc" : "VSC") + n(v) + " " + n(mid) + " " + n(b));
        spice("VSC" + n(v) + " " + n(mid) + " " + n(b) + " 0");
        vscs.push_back(v);
        return v;
    }

    // One element of a kind other than R, C, L; returns its kind name.
    void active(int kind) {
        int i = id();
        std::string s = n(i);
        switch (kind) {
            case 0: {  // E, gain form
                auto [p, m] = pair();
                auto [cp, cm] = pair();
                Value g = plain(r, {0.5, 2, 3, 10, -4, 1.5, 100});
                if (r.chance(20)) {
                    prog("E" + s + " " + n(p) + " " + n(m) + " " + n(cp) + " " + n(cm));
                    ask("a" + s, g, false);
                } else {
                    prog("E" + s + " " + n(p) + " " + n(m) + " " + n(cp) + " " + n(cm) + " " +
                         g.text);
                }
                spice("E" + s + " " + n(p) + " " + n(m) + " " + n(cp) + " " + n(cm) + " " +
                      num(g.v));
                break;
            }
            case 1: {  // EK, inverse-gain form
                auto [p, m] = pair();
                auto [cp, cm] = pair();
                Value k = plain(r, {0.5, 2, 4, 5, 10, 0.25});
                if (r.chance(20)) {
                    prog("EK" + s + " " + n(p) + " " + n(m) + " " + n(cp) + " " + n(cm));
                    ask("K" + s, k, false);
                } else {
                    prog("EK" + s + " " + n(p) + " " + n(m) + " " + n(cp) + " " + n(cm) + " " +
                         k.text);
                }
                spice("E" + s + " " + n(p) + " " + n(m) + " " + n(cp) + " " + n(cm) + " " +
                      num(1.0 / k.v));
                break;
            }
            case 2: {  // G
                auto [p, m] = pair();
                auto [cp, cm] = pair();
                Value g = transconductance(r);
                if (r.chance(15)) {
                    prog("G" + s + " " + n(p) + " " + n(m) + " " + n(cp) + " " + n(cm));
                    ask("gm" + s, g, false);
                } else {
                    prog("G" + s + " " + n(p) + " " + n(m) + " " + n(cp) + " " + n(cm) + " " +
                         g.text);
                }
                vccs(cp, cm, p, m, s, g);
                break;
            }
            case 3: {  // F
                int v = vsc();
                auto [p, m] = pair();
                Value b = plain(r, {2, 5, 10, 50, 0.5, -3});
                if (r.chance(15)) {
                    prog("F" + s + " " + n(p) + " " + n(m) + " VSC" + n(v));
                    ask("b" + s, b, false);
                } else {
                    prog("F" + s + " " + n(p) + " " + n(m) + " VSC" + n(v) + " " + b.text);
                }
                spice("F" + s + " " + n(p) + " " + n(m) + " VSC" + n(v) + " " + num(b.v));
                if (r.chance(30)) {
                    share_next = true;
                    active(4);
                }
                break;
            }
            case 4: {  // H
                int v = vsc();
                auto [p, m] = pair();
                Value rm = plain(r, {100, 500, 1000, 2000, -1000, 250});
                if (r.chance(15)) {
                    prog("H" + s + " " + n(p) + " " + n(m) + " VSC" + n(v));
                    ask("RM" + s, rm, false);
                } else {
                    prog("H" + s + " " + n(p) + " " + n(m) + " vsc" + n(v) + " " + rm.text);
                }
                spice("H" + s + " " + n(p) + " " + n(m) + " VSC" + n(v) + " " + num(rm.v));
                if (r.chance(30)) {
                    share_next = true;
                    active(3);
                }
                break;
            }
            case 5: {  // ideal op amp: inputs p, q, output r against ground
                int p = node(), q = live_node(), o = live_node();
                while (q == p) q = live_node();
                while (o == p || o == q) o = live_node();
                prog("XOA" + s + " " + n(p) + " " + n(q) + " " + n(o));
                nullor(p, q, o, 0);
                // a feedback path from the output to the inverting input
                passive(o, q);
                break;
            }
            case 6: {  // nullor
                auto [a, b] = pair();
                auto [c, d] = pair();
                prog("XNN" + s + " " + n(a) + " " + n(b) + " " + n(c) + " " + n(d));
                nullor(a, b, c, d);
                break;
            }
            case 7: {  // op amp of finite gain A; k = 1/A, asked as the GBP
                int p = node(), q = live_node(), o = live_node();
                while (q == p) q = live_node();
                while (o == p || o == q) o = live_node();
                Value a = plain(
                    r, {1000, 2000, 5000, 10000, 500, 200});  // (larger gains cost ngspice digits)
                prog("XNOA" + s + " " + n(p) + " " + n(q) + " " + n(o));
                ask("k" + s, a, true);
                spice("E" + s + " " + n(o) + " 0 " + n(p) + " " + n(q) + " " + num(a.v));
                passive(o, q);
                out.nonideal = true;
                break;
            }
            case 8: {  // OTA: current from ground into c
                int a = node(), b = node(), c = live_node();
                while (b == a) b = node();
                Value g = transconductance(r);
                prog("XOTA" + s + " " + n(a) + " " + n(b) + " " + n(c));
                ask("gm" + s, g, false);
                vccs(a, b, 0, c, s, g);
                break;
            }
            case 9: {  // ideal transformer: V(c,d) = N V(a,b)
                auto [a, b] = pair();
                auto [c, d] = pair();
                Value ratio = plain(r, {0.5, 2, 3, 4, 10, 0.2});
                prog("XFMR" + s + " " + n(a) + " " + n(b) + " " + n(c) + " " + n(d));
                ask("N" + s, ratio, false);
                int x = aux();
                spice("ETR" + s + " " + n(c) + " " + n(x) + " " + n(a) + " " + n(b) + " " +
                      num(ratio.v));
                spice("VTR" + s + " " + n(x) + " " + n(d) + " 0");
                spice("FTR" + s + " " + n(b) + " " + n(a) + " VTR" + s + " " + num(ratio.v));
                break;
            }
            case 10: {  // diodes
                auto [a, b] = pair();
                switch ((variant + r.below(2)) % 5) {
                    case 0:
                        prog("D" + s + " " + n(a) + " " + n(b));
                        out.shorts.emplace_back(a, b);
                        break;
                    case 3:  // a capacitor taken as a short circuit
                        prog("C@" + s + " " + n(a) + " " + n(b));
                        out.shorts.emplace_back(a, b);
                        break;
                    case 4:  // a voltage source without ac: a short circuit
                        prog("V" + s + " " + n(a) + " " + n(b) + " dc 5");
                        out.shorts.emplace_back(a, b);
                        break;
                    case 1:
                        prog("DL" + s + " " + n(a) + " " + n(b));
                        resistor_between(a, b, s, r, "D");
                        break;
                    default:
                        prog("DH" + s + " " + n(a) + " " + n(b));
                        resistor_between(a, b, s, r, "D");
                        capacitor_between(a, b, s, r, "D");
                }
                break;
            }
            case 11: {  // bipolar transistors: C B E
                int c = live_node(), b = node(), e = node();
                while (b == c) b = node();
                while (e == c || e == b) e = node();
                int model = static_cast<int>((variant + r.below(2)) % 4);
                const char* name[] = {"Q", "QL", "QH", "QB"};
                std::string sfx = model == 0 && r.chance(40) ? "N" + s : s;
                prog(std::string(name[model]) + sfx + " " + n(c) + " " + n(b) + " " + n(e));
                if (model == 3) {
                    int x = aux();
                    resistor_between(b, x, sfx, r, "PI");
                    Value beta = plain(r, {50, 100, 200, 20});
                    ask("b" + sfx, beta, false);
                    spice("VQB" + sfx + " " + n(x) + " " + n(e) + " 0");
                    spice("FQB" + sfx + " " + n(c) + " " + n(e) + " VQB" + sfx + " " + num(beta.v));
                    break;
                }
                Value gm = transconductance(r);
                ask("gm" + sfx, gm, false);
                vccs(b, e, c, e, "Q" + sfx, gm);
                resistor_between(b, e, sfx, r, "PI");
                if (model >= 1) resistor_between(c, e, sfx, r, "O");
                if (model == 2) {
                    capacitor_between(b, e, sfx, r, "PI");
                    capacitor_between(b, c, sfx, r, "MU");
                }
                break;
            }
            case 12: {  // MOS transistors: D G S U
                int d = live_node(), g = node(), so = node();
                while (g == d) g = node();
                while (so == d || so == g) so = node();
                int u = (variant / 3) % 2 ? so : node();
                while (u != so && (u == d || u == g)) u = node();
                int model = static_cast<int>((variant + r.below(2)) % 3);
                const char* name[] = {"M", "ML", "MH"};
                std::string sfx = model == 0 && r.chance(40) ? "N" + s : s;
                prog(std::string(name[model]) + sfx + " " + n(d) + " " + n(g) + " " + n(so) + " " +
                     n(u));
                if (u != so) out.kinds.insert(std::string(name[model]) + " bulk");
                Value gm = transconductance(r);
                ask("GM" + sfx, gm, false);
                vccs(g, so, d, so, "M" + sfx, gm);
                if (u != so) {
                    Value gmb = transconductance(r);
                    ask("GMB" + sfx, gmb, false);
                    vccs(u, so, d, so, "MB" + sfx, gmb);
                    if (model == 2) capacitor_between(u, so, sfx, r, "BS");
                }
                if (model >= 1) resistor_between(d, so, sfx, r, "DS");
                if (model == 2) {
                    capacitor_between(g, d, sfx, r, "GD");
                    capacitor_between(g, so, sfx, r, "GS");
                    capacitor_between(d, u, sfx, r, "BD");
                    capacitor_between(g, u, sfx, r, "GB");
                }
                break;
            }
            default: {  // field-effect transistors J and B: D G S
                int d = live_node(), g = node(), so = node();
                while (g == d) g = node();
                while (so == d || so == g) so = node();
                int model = static_cast<int>((variant + r.below(2)) % 3);
                const char* letter = (variant / 3) % 2 ? "J" : "B";
                const char* form[] = {"", "L", "H"};
                prog(std::string(letter) + form[model] + s + " " + n(d) + " " + n(g) + " " + n(so));
                Value gm = transconductance(r);
                ask("gm" + s, gm, false);
                vccs(g, so, d, so, "J" + s, gm);
                if (model == 2) {
                    capacitor_between(d, g, s, r, "GD");
                    capacitor_between(g, so, s, r, "GS");
                }
                if (model >= 1) resistor_between(d, so, s, r, "DS");
            }
        }
    }
};

constexpr int kKinds = 14;

// Renames the nodes that shorts join to one node (ground if one of them is)
// in the ngspice netlist; `merged[i]` is the node that stands for node i.
void merge_shorts(Netlists& nets, int nodes) {
    std::vector<int> rep(static_cast<size_t>(nodes) + 1);
    for (int i = 0; i <= nodes; ++i) rep[static_cast<size_t>(i)] = i;
    auto find = [&](int x) {
        while (rep[static_cast<size_t>(x)] != x) x = rep[static_cast<size_t>(x)];
        return x;
    };
    for (auto [a, b] : nets.shorts) {
        int ra = find(a), rb = find(b);
        if (ra != rb) rep[static_cast<size_t>(std::max(ra, rb))] = std::min(ra, rb);
    }
    nets.merged.assign(static_cast<size_t>(nodes) + 1, 0);
    for (int i = 0; i <= nodes; ++i) nets.merged[static_cast<size_t>(i)] = find(i);
    // Node fields: two for R, C, L, V, I, F, H; four for E and G.
    std::istringstream in(nets.spice);
    std::string line, out;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string x; words >> x;) w.push_back(x);
        size_t fields = (w[0][0] == 'E' || w[0][0] == 'G') ? 4 : 2;
        for (size_t i = 1; i <= fields; ++i) {
            int node = std::stoi(w[i]);
            if (node <= nodes) w[i] = std::to_string(nets.merged[static_cast<size_t>(node)]);
        }
        for (size_t i = 0; i < w.size(); ++i) out += (i ? " " : "") + w[i];
        out += "\n";
    }
    nets.spice = out;
}

struct Circuit {
    uint32_t seed;
    int nodes;  // circuit nodes 1..nodes (the VSC senses add some)
    Netlists nets;
    double f0;
};

Circuit generate(uint32_t seed) {
    Rng r(seed);
    Circuit c;
    c.seed = seed;
    int nodes = 3 + static_cast<int>(r.below(4));
    Builder b(r, nodes, seed / 3);
    // A random tree of passive elements keeps every node connected to ground.
    static const std::vector<int> strides = {1, 1, 1, 2, 3, 7};
    b.stride = r.pick(strides);
    for (int i = 1; i <= nodes; ++i)
        b.passive(b.label(i), b.label(static_cast<int>(r.below(static_cast<size_t>(i)))));
    // A few more passives between random nodes, then the active elements.
    for (size_t i = r.below(3); i > 0; --i) {
        auto [a, bb] = b.pair();
        b.passive(a, bb);
    }
    // The kinds cycle with the seed so that every kind is met often.
    int actives = 1 + static_cast<int>(r.below(3));
    for (int i = 0; i < actives; ++i)
        b.active(static_cast<int>((seed * 3 + i * 5 + r.below(2)) % kKinds));
    b.source();
    if (r.chance(15)) b.source();
    if (r.chance(20)) {  // elements without small-signal part
        auto [a, bb] = b.pair();
        int i = b.id();
        b.prog("I" + b.n(i) + " " + b.n(a) + " " + b.n(bb) + " dc 1");
    }
    if (r.chance(10)) b.prog("* a comment line");
    if (r.chance(10)) {  // a zero-volt source that no source senses: a short
        auto [a, bb] = b.pair();
        int i = b.id();
        b.prog("VSC" + b.n(i) + " " + b.n(a) + " " + b.n(bb));
        b.out.shorts.emplace_back(a, bb);
        b.out.kinds.insert("VSC unsensed");
    }
    c.nodes = b.label(b.nodes);
    c.nets = b.out;
    for (int i = 1; i <= b.nodes; ++i) c.nets.used.push_back(b.label(i));
    merge_shorts(c.nets, c.nodes);
    // With the element values above, admittances at these frequencies stay
    // within about 1e7 of each other, so that ngspice's rounding stays far
    // below the tolerance.
    static const std::vector<double> starts = {50, 100, 200};
    c.f0 = r.pick(starts);
    return c;
}

// The data file: unknown names, and the value list (name, value word).
struct DataFile {
    std::vector<std::string> unknowns;
    std::vector<std::pair<std::string, std::string>> values;
    size_t values_end = 0;  // offset just after the value list
};

DataFile read_data(const std::string& text) {
    DataFile d;
    size_t at = text.find("MATRIX SIZE = ");
    if (at == std::string::npos) throw std::runtime_error("no matrix size");
    size_t eol = text.find('\n', at);
    int n = std::stoi(text.substr(at + 14));
    std::istringstream in(text.substr(eol + 1));
    std::string w;
    for (int i = 0; i < n + n * n; ++i) in >> w;
    for (int i = 0; i < n; ++i) {
        in >> w;
        d.unknowns.push_back(w);
    }
    int count = 0;
    in >> count;
    for (int i = 0; i < count; ++i) {
        std::string name, value;
        in >> name >> value;
        d.values.emplace_back(name, value);
    }
    std::string rest;
    std::getline(in, rest);  // the end of the last value line
    d.values_end = eol + 1 + static_cast<size_t>(in.tellg());
    if (!in) throw std::runtime_error("short data file");
    return d;
}

// The terms of an expression string as the data file stores it: +G1*sC2-G3.
std::vector<Term> expression_terms(const std::string& e) {
    std::vector<Term> terms;
    size_t i = 0;
    while (i < e.size()) {
        size_t j = e.find_first_of("+-", i + 1);
        if (j == std::string::npos) j = e.size();
        terms.push_back({e[i] == '-', 1, e.substr(i + 1, j - i - 1)});
        i = j;
    }
    return terms;
}

// The program's own numeric section after `heading` ("%c %6g * s**%d" per
// power of s); empty when the result has none.
std::map<int, double> numeric_section(const std::string& det, const std::string& heading) {
    std::map<int, double> coefficients;
    size_t at = det.find(heading);
    if (at == std::string::npos) return coefficients;
    size_t end = std::min(det.find("Numerator of: ", at + 1), det.find("Denominator of: ", at + 1));
    size_t from = det.find("NUMERICAL VALUE OF ABOVE SYMBOLIC RESULT\n\n", at);
    if (from == std::string::npos || from > end) return coefficients;
    std::istringstream in(det.substr(from + 42, det.find('\n', from + 42) - from - 42));
    std::string sign, number, star, power;
    while (in >> sign >> number >> star >> power)
        coefficients[std::stoi(power.substr(3))] = (sign == "-" ? -1 : 1) * std::stod(number);
    return coefficients;
}

// The coefficients of the powers of s, evaluated plainly from the terms, and
// the sums of the magnitudes of the terms of each power.
std::map<int, std::pair<double, double>> coefficients(const std::vector<Term>& terms,
                                                      const std::map<std::string, double>& values) {
    std::map<int, std::pair<double, double>> out;
    for (const auto& t : terms) {
        if (t.body == "0") continue;
        int p = 0;
        for (size_t i = 0; i < t.body.size(); ++i)
            if (t.body[i] == 's' && (i == 0 || t.body[i - 1] == '*')) ++p;
        double v = term_value(t, values, cplx(1)).real();
        out[p].first += t.negative ? -v : v;
        out[p].second += std::abs(v);
    }
    return out;
}

struct Tally {
    int circuits = 0, compared = 0, points = 0;
    // singular: found so by both; program_singular: by the program, and
    // ngspice's answer is garbage; at_values: a determinant that vanishes
    // for the chosen values only.
    int singular = 0, program_singular = 0, at_values = 0, not_for_spice = 0, idle_nullor = 0;
    std::map<std::string, int> kinds;  // element kinds of the compared circuits
    int equations_skipped = 0;
};

// An equation typed in the solve dialogue and the same quantity computed
// from ngspice's node voltages (v[0] is ground). `divisor` is what the
// quantity divides by, 1 when it divides by nothing.
struct Equation {
    std::string text;
    std::function<cplx(const std::vector<cplx>&)> value;
    std::function<cplx(const std::vector<cplx>&)> divisor;
};

std::vector<Equation> choose_equations(Rng& r, const std::vector<int>& nodes) {
    std::vector<Equation> eqs;
    auto one = [](const std::vector<cplx>&) { return cplx(1); };
    size_t a = static_cast<size_t>(r.pick(nodes));
    auto sa = std::to_string(a);
    eqs.push_back({"V" + sa, [=](const auto& v) { return v[a]; }, one});
    if (nodes.size() < 2) return eqs;
    size_t b = static_cast<size_t>(r.pick(nodes));
    for (int t = 0; t < 8 && b == a; ++t) b = static_cast<size_t>(r.pick(nodes));
    size_t c = static_cast<size_t>(r.pick(nodes));
    auto sb = std::to_string(b), sc = std::to_string(c);
    eqs.push_back({"V" + sb + "/V" + sa, [=](const auto& v) { return v[b] / v[a]; },
                   [=](const auto& v) { return v[a]; }});
    eqs.push_back({r.chance(50) ? "V(" + sa + "," + sb + ")" : "v(" + sa + "," + sb + ")",
                   [=](const auto& v) { return v[a] - v[b]; }, one});
    switch (r.below(3)) {
        case 0:
            eqs.push_back({"(V" + sa + "-V" + sb + ")/V" + sc,
                           [=](const auto& v) { return (v[a] - v[b]) / v[c]; },
                           [=](const auto& v) { return v[c]; }});
            break;
        case 1:
            eqs.push_back(
                {"2*V" + sb + "+V" + sc, [=](const auto& v) { return 2.0 * v[b] + v[c]; }, one});
            break;
        default:
            eqs.push_back({"V(" + sb + "," + sa + ")/[V" + sc + "]",
                           [=](const auto& v) { return (v[b] - v[a]) / v[c]; },
                           [=](const auto& v) { return v[c]; }});
    }
    return eqs;
}

// ngspice's node voltages at five frequencies; nothing when it finds the
// circuit singular or writes no data.
std::vector<Row> spice_voltages(const TempDir& dir, const std::string& title,
                                const std::string& elements, const Netlists& nets, double f0) {
    const std::vector<int>& merged = nets.merged;
    std::vector<int> probed;  // the nodes that stand for others, ground left out
    for (int u : nets.used) {
        int m = merged[static_cast<size_t>(u)];
        if (m != 0 && std::find(probed.begin(), probed.end(), m) == probed.end())
            probed.push_back(m);
    }
    std::string probes;
    for (int i : probed) probes += " v(" + std::to_string(i) + ")";
    dir.write("ng.cir", title + elements + ".options noopac\n.control\nset numdgt=15\nac dec 1 " +
                            num(f0) + " " + num(f0 * 1e4) + "\nwrdata out.txt" + probes +
                            "\n.endc\n.end\n");
    std::remove((dir.path + "/out.txt").c_str());
    std::string why;
    if (!run_ngspice(dir, why)) throw std::runtime_error(why);
    if (dir.read("ng.log").find("ingular") != std::string::npos || !dir.files().count("out.txt"))
        return {};
    auto rows = read_ngspice_table(dir.read("out.txt"), probed.size());
    for (auto& row : rows) {
        for (const auto& v : row.values)
            if (!std::isfinite(v.real()) || !std::isfinite(v.imag())) return {};
        std::vector<cplx> all(merged.size(), cplx(0));  // ground and the nodes shorted to it stay 0
        for (size_t i = 0; i < merged.size(); ++i) {
            auto at = std::find(probed.begin(), probed.end(), merged[i]);
            if (at != probed.end()) all[i] = row.values[static_cast<size_t>(at - probed.begin())];
        }
        row.values = all;
    }
    if (rows.size() != 5) return {};
    return rows;
}

// A circuit whose matrix is singular in exact arithmetic can slip through
// ngspice's pivoting as garbage. Tiny conductances from the nodes to ground
// change a sound solution by far less than 1e-3; an indeterminate one gets
// pinned by them, differently for different weights.
bool spice_garbage(const TempDir& dir, const std::string& title, const Netlists& nets, double f0,
                   const std::vector<Row>& rows) {
    for (int weights = 0; weights < 2; ++weights) {
        std::string shunted = nets.spice;
        for (int i : nets.used)
            if (nets.merged[static_cast<size_t>(i)] == i)
                shunted += "RSHUNT" + std::to_string(i) + " " + std::to_string(i) + " 0 " +
                           num(1e11 * (weights ? 1 + i % 3 : 3 - i % 3)) + "\n";
        auto other = spice_voltages(dir, title, shunted, nets, f0);
        if (other.size() != rows.size()) return true;
        for (size_t i = 0; i < rows.size(); ++i)
            for (size_t k = 0; k < rows[i].values.size(); ++k)
                if (std::abs(rows[i].values[k] - other[i].values[k]) >
                    1e-3 * std::abs(rows[i].values[k]) + 1e-9)
                    return true;
    }
    return false;
}

}  // namespace

TEST(RandomNgspiceCrossCheck, RandomCircuitsAgreeWithAcAnalysis) {
    const auto started = std::chrono::steady_clock::now();
    Tally tally;
    const uint32_t circuits = 250;
    for (uint32_t seed = 1; seed <= circuits; ++seed) {
        Circuit c = generate(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + c.nets.program + "ngspice:\n" +
                     c.nets.spice);
        ++tally.circuits;
        TempDir dir;
        const std::string title = "RANDOM " + std::to_string(seed) + "\n";
        dir.write("c.cir", title + c.nets.program + ".END\n");

        // First run: the matrix and the data file only.
        auto first = run_tarvel(dir, {}, c.nets.nonideal ? "c\nn\n\n" : "c\n\nn\nn\nn\nn\n", 60.0);
        // VUV1 refuses a matrix that its nullors leave non-square.
        const bool kirchhoff = first.output.find("Solution is indeterminant.") != std::string::npos;
        std::string dat;
        DataFile data;
        std::vector<Equation> equations;
        if (kirchhoff) {
        } else {
            ASSERT_TRUE(dir.files().count("c.dat")) << first.output;
            if (!c.nets.nonideal) {
                ASSERT_EQ(first.status, 0) << first.output;
            }
            dat = dir.read("c.dat");
            ASSERT_NO_THROW(data = read_data(dat)) << dat;
            if (c.nets.nonideal) {
                // An ordinary data file: indicator 0 and no determinant records
                // (those of an error-analysis run are truncated in k).
                ASSERT_EQ(dat.substr(0, 2), "1\n") << dat;
                dat = "0\n" + dat.substr(2, data.values_end - 2);
                dir.write("c.dat", dat);
            } else {
                ASSERT_EQ(dat.size(), data.values_end) << "no determinant expected yet:\n" << dat;
            }

            // The circuit's own nodes among the unknowns.
            std::vector<int> nodes;
            for (const auto& u : data.unknowns) {
                int k = std::atoi(u.c_str() + 1);
                if (u[0] == 'V' && k >= 1 && k <= c.nodes) nodes.push_back(k);
            }
            ASSERT_FALSE(nodes.empty()) << dat;
            Rng er(seed * 7919u);
            equations = choose_equations(er, nodes);
        }

        // ngspice on the equivalent circuit.
        std::vector<Row> rows;
        ASSERT_NO_THROW(rows = spice_voltages(dir, title, c.nets.spice, c.nets, c.f0));
        const std::string log = dir.read("ng.log");
        bool spice_singular = rows.empty();
        if (log.find("is a shorted VSRC") != std::string::npos) {
            // A nullator whose nodes the shorts join: the program's node
            // voltages may still be determined (the free current of its
            // norator matched by another degenerate pair), but ngspice, which
            // solves for branch currents too, cannot take the circuit.
            ++tally.not_for_spice;
            continue;
        }

        if (kirchhoff) {
            if (spice_singular) ++tally.singular;
            else ++tally.program_singular;
            EXPECT_TRUE(spice_singular || spice_garbage(dir, title, c.nets, c.f0, rows))
                << "only the program finds the circuit singular\n"
                << first.output;
            continue;
        }

        // Second run: Data File Mode, numerical evaluation, every value asked
        // in the order of the value list, then the equations.
        std::string input = "c.dat\n\nn\ny\nn\nn\n";
        std::map<std::string, double> values = data_values(dat);
        for (const auto& [name, word] : data.values) {
            if (word != "NV") continue;
            auto it = c.nets.asked.find(term_name(name));
            ASSERT_NE(it, c.nets.asked.end()) << "unexpected symbol without value: " << name << "\n"
                                              << dat;
            input += it->second.answer + "\n";
            values[term_name(name)] = it->second.value;
        }
        input += "y\n";
        for (size_t i = 0; i < equations.size(); ++i)
            input += equations[i].text + (i + 1 < equations.size() ? "\ny\n" : "\nn\n");
        auto second = run_tarvel(dir, {"-d"}, input, 60.0);
        ASSERT_EQ(second.status, 0) << second.output;
        ASSERT_EQ(second.output.find("Error in Equation"), std::string::npos) << second.output;
        const std::string det = dir.read("c.det");

        // The circuit determinant as the program formed it.
        bool program_singular = false;
        std::vector<Term> determinant;
        {
            std::string records = dir.read("c.dat").substr(dat.size());
            std::istringstream in(records);
            int index = 0, length = 0;
            std::string expr;
            while (in >> index >> length >> expr)
                if (index == -1) {
                    program_singular = expr == "+0" || expr == "-0";
                    determinant = expression_terms(expr);
                }
        }
        ASSERT_FALSE(determinant.empty()) << "no circuit determinant in the data file";
        if (program_singular && !spice_singular && !spice_garbage(dir, title, c.nets, c.f0, rows)) {
            // An ideal op amp whose inputs nothing but an element without
            // current joins (an inductor from one input to an otherwise
            // open node, say) fixes nothing, and its output is free: the
            // program's determinant is zero, while ngspice's pivoting
            // settles on one of the solutions, the same one under every
            // small shunt. Circuits without ideal nullors have no such
            // excuse.
            const bool nullors = c.nets.kinds.count("XOA") || c.nets.kinds.count("XNN");
            EXPECT_TRUE(nullors) << "only the program finds the circuit singular\n" << log << det;
            ++tally.idle_nullor;
            continue;
        }
        if (spice_singular || program_singular) {
            if (!program_singular) {
                ADD_FAILURE() << "only ngspice finds the circuit singular\n" << log << det;
            } else if (!spice_singular) {
                ++tally.program_singular;
            } else {
                ++tally.singular;
            }
            continue;
        }
        // A determinant that is not zero as a polynomial can still vanish for
        // the chosen values (RM = 1/G of a resistor it meets, say): no
        // answer exists there.
        bool vanishes = false;
        for (const auto& row : rows) {
            const cplx s(0.0, 2.0 * std::numbers::pi * row.f);
            double mag = 0;
            cplx d;
            ASSERT_NO_THROW({
                d = evaluate(determinant, values, s);
                mag = magnitude_sum(determinant, values, s);
            });
            if (std::abs(d) <= 1e-12 * mag) vanishes = true;
        }
        if (vanishes) {
            ++tally.at_values;
            continue;
        }
        ++tally.compared;
        for (const auto& k : c.nets.kinds) ++tally.kinds[k];

        for (size_t e = 0; e < equations.size(); ++e) {
            const std::string& eq = equations[e].text;
            ASSERT_NE(second.output.find("Processing: " + eq + "..."), std::string::npos)
                << second.output;
            std::vector<Term> num_terms, den_terms;
            bool zero_num = false;
            if (det.find("Numerator of: " + eq + "\n") != std::string::npos) {
                try {
                    num_terms = listed_terms(det, "Numerator of: " + eq + "\n");
                } catch (const std::exception&) {
                    zero_num = true;  // no terms: checked against ngspice below
                }
            }
            if (det.find("THE ANSWER OF " + eq + " CANNOT BE OBTAINED") != std::string::npos) {
                ++tally.equations_skipped;
                // only a division by a quantity that ngspice finds zero too
                for (const auto& row : rows) {
                    double scale = 1;
                    for (const auto& v : row.values) scale = std::max(scale, std::abs(v));
                    EXPECT_LE(std::abs(equations[e].divisor(row.values)), 1e-10 * scale)
                        << eq << "\n"
                        << det;
                }
                continue;
            }
            ASSERT_NO_THROW(den_terms = listed_terms(det, "Denominator of: " + eq + "\n")) << det;
            if (std::all_of(num_terms.begin(), num_terms.end(),
                            [](const Term& t) { return t.body == "0"; }))
                zero_num = true;
            // The program's numeric sections hold the same coefficients, to
            // the six digits of "%6g"; a result with gain-bandwidth symbols
            // k has none.
            for (const auto& [heading, terms] :
                 {std::pair{"Numerator of: " + eq + "\n", num_terms},
                  std::pair{"Denominator of: " + eq + "\n", den_terms}}) {
                const auto printed = numeric_section(det, heading);
                bool has_k = std::any_of(terms.begin(), terms.end(), [](const Term& t) {
                    return t.body.find('k') != std::string::npos;
                });
                const auto mine = coefficients(terms, values);
                bool trivial = terms.size() == 1 && terms[0].count == 1 &&
                               (terms[0].body == "0" || terms[0].body == "1");
                if (has_k || trivial) {
                    EXPECT_TRUE(printed.empty()) << heading << det;
                    continue;
                }
                EXPECT_EQ(printed.size(), mine.size()) << heading << det;
                for (const auto& [p, sum] : mine) {
                    auto it = printed.find(p);
                    if (it == printed.end()) {
                        ADD_FAILURE() << heading << "no coefficient of s**" << p;
                        continue;
                    }
                    EXPECT_LE(std::abs(it->second - sum.first),
                              5e-6 * std::abs(sum.first) + 1e-12 * sum.second)
                        << heading << "s**" << p << ": printed " << it->second << ", terms "
                        << sum.first;
                }
            }
            for (const auto& row : rows) {
                const cplx s(0.0, 2.0 * std::numbers::pi * row.f);
                const cplx want = equations[e].value(row.values);
                cplx nv = 0, dv;
                double nmag = 0, dmag;
                ASSERT_NO_THROW({
                    if (!zero_num) {
                        nv = evaluate(num_terms, values, s);
                        nmag = magnitude_sum(num_terms, values, s);
                    }
                    dv = evaluate(den_terms, values, s);
                    dmag = magnitude_sum(den_terms, values, s);
                }) << det;
                const cplx h = nv / dv;
                // Rounding of the program's sums of many terms: its scale is
                // the sum of the magnitudes, against which a result that
                // cancels almost to zero is measured.
                const double slack =
                    1e-12 * (nmag / std::abs(dv) + std::abs(h) * dmag / std::abs(dv));
                // ngspice solves with rounding errors of up to about 1e-12 of
                // the largest node voltage in ill-conditioned circuits (high
                // gains, inductors at low frequency): in each such case met
                // here, an exact solution in 50-digit arithmetic agreed with
                // the program to 15 digits and not with ngspice. A quotient
                // magnifies the errors by 1/|divisor|, and a quantity that is
                // zero by the circuit's structure keeps them.
                double scale = 1;  // the sources are unit sources
                for (const auto& v : row.values) scale = std::max(scale, std::abs(v));
                const double spice_slack = (zero_num ? 1e-9 : 1e-12) * scale *
                                           (1 + std::abs(want)) /
                                           std::abs(equations[e].divisor(row.values));
                EXPECT_LE(std::abs(h - want), 1e-6 * std::abs(want) + slack + spice_slack)
                    << eq << " at " << row.f << " Hz: program " << h << ", ngspice " << want;
                ++tally.points;
            }
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "random circuits: %d, compared %d at %d points; skipped: singular %d, singular by the "
        "program "
        "with garbage from ngspice %d, singular at the chosen values %d, a nullator across a short "
        "%d, "
        "singular by the program around an ideal nullor that fixes nothing %d; equations divided "
        "by 0: "
        "%d; %.1f s\nelement kinds compared:",
        tally.circuits, tally.compared, tally.points, tally.singular, tally.program_singular,
        tally.at_values, tally.not_for_spice, tally.idle_nullor, tally.equations_skipped, seconds);
    for (const auto& [k, count] : tally.kinds) std::printf(" %s %d", k.c_str(), count);
    std::printf("\n");
    // Most circuits reach the comparison, and each kind of element does.
    EXPECT_GE(tally.compared * 4, tally.circuits * 3);
    for (const char* k :
         {"R",    "C",   "L",    "C@",   "V",    "V dc", "I",      "I dc",       "I/R",
          "I*SC", "E",   "EK",   "G",    "F",    "H",    "VSC",    "VSC shared", "VSC unsensed",
          "XOA",  "XNN", "XNOA", "XOTA", "XFMR", "D",    "DL",     "DH",         "Q",
          "QL",   "QH",  "QB",   "M",    "ML",   "MH",   "M bulk", "ML bulk",    "MH bulk",
          "J",    "JL",  "JH",   "B",    "BL",   "BH"})
        EXPECT_GE(tally.kinds[k], 1) << "no compared circuit holds " << k;
}
