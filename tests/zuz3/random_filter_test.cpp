// Random second-order circuits through the whole program with a filter
// request, against an independent model written here.
//
// The model is a modified nodal analysis of the circuit (inductor, voltage
// source, VCVS and op-amp currents as extra unknowns) whose entries are the
// element symbols: G of a resistor, sC, sL, the gain a of a VCVS, gm of a
// VCCS. Every determinant of such a matrix is multilinear in the symbols,
// so its value at the corners of the unit cube (each symbol 0 or 1) gives,
// by inclusion-exclusion, the integer coefficient of every product of
// symbols: the sum of products that the program's expansion reduces to. The
// power of s of a product is the number of sC and sL in it. (The program's
// nullor and gyrator formulation of the same circuit gives the same sums up
// to a common sign, which changes no decision and no ratio.) From that the
// test derives what the report must say:
//   - which coefficient of s**0, s**1, s**2 is present, the signs of the
//     products (band stop), and the all-pass test on the coefficient pairs,
//     by the classification rules applied to these polynomials;
//   - Qo = a2 SQRT(a0/a2) / a1, fo = SQRT(a0/a2) / 2 pi, and the gain of
//     each type, from the coefficients evaluated with the element values.
// The node voltages of the model are checked against ngspice's AC analysis
// first, so the model itself is not taken on trust.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "support/ngspice.h"
#include "support/run_tarvel.h"

using namespace tarvel_test;

namespace {

struct Rng {
    std::mt19937 gen;
    explicit Rng(uint32_t seed) : gen(seed) {}
    int below(int n) { return static_cast<int>(gen() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <class T>
    const T& pick(const std::vector<T>& from) {
        return from[static_cast<size_t>(below(static_cast<int>(from.size())))];
    }
};

enum class Kind { R, C, L, E, G, XOA };

struct Element {
    Kind kind;
    int id;
    int a, b, c, d;   // nodes: R/C/L a-b; E and G: out a-b, control c-d; XOA: p=a, q=b, out=c
    double value;     // R in ohms, C, L, gain, gm
    int var = -1;     // index of its symbol, -1 for none
    double sign = 1;  // -1: written with a leading "-", its symbol negated
};

struct Circuit {
    int nodes = 0;               // 1..nodes; node 1 is driven by V1 against ground
    bool chain = false;          // R, L and C in series from node 1 through nodes 2 and 3 to ground
    bool current_drive = false;  // a unit current into node 1 instead of a unit voltage at it
    std::string source_line() const { return current_drive ? "I1 0 1 AC 1\n" : "V1 1 0 AC 1\n"; }
    std::vector<Element> elements;
    int vars = 0;
    std::vector<bool> reactive;        // per symbol: sC or sL
    std::vector<double> symbol_value;  // per symbol: G = 1/R, C, L, gain
    std::string netlist;
    std::string spice;
};

std::string num(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

std::string g6(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// ---------------------------------------------------------------- the model

using Poly = std::map<uint32_t, long long>;  // product of symbols (bit set) -> integer coefficient

struct Model {
    int size = 0;    // unknowns: node voltages 1..nodes, then branch currents
    int source = 0;  // row of the source equation V1 = 1
    // entry (r, c) = sum of coefficient * (symbol value or 1)
    struct Stamp {
        int r, c;
        double k;
        int var;  // -1: the constant k
    };
    std::vector<Stamp> stamps;
};

Model model_of(const Circuit& c) {
    Model m;
    int next = c.nodes;
    auto add = [&](int r, int col, double k, int var) {
        if (r > 0 && col > 0) m.stamps.push_back({r - 1, col - 1, k, var});
    };
    // node n is unknown n; extra unknowns are numbered after the nodes
    auto admittance = [&](int a, int b, double k, int var) {
        add(a, a, k, var);
        add(b, b, k, var);
        add(a, b, -k, var);
        add(b, a, -k, var);
    };
    if (c.current_drive) {  // the unit current enters node 1's current balance
        m.source = 0;
    } else {  // V1 from node 1 to ground: current i leaves the source into node 1
        int i = ++next;
        add(1, i, -1, -1);
        add(i, 1, 1, -1);
        m.source = i - 1;
    }
    for (const auto& e : c.elements) {
        switch (e.kind) {
            case Kind::R:
            case Kind::C: admittance(e.a, e.b, e.sign, e.var); break;
            case Kind::L: {  // current i from a to b; Va - Vb - sL i = 0
                int i = ++next;
                add(e.a, i, 1, -1);
                add(e.b, i, -1, -1);
                add(i, e.a, 1, -1);
                add(i, e.b, -1, -1);
                add(i, i, -e.sign, e.var);
                break;
            }
            case Kind::E: {  // Va - Vb - a (Vc - Vd) = 0; current i from a through the source to b
                int i = ++next;
                add(e.a, i, -1, -1);
                add(e.b, i, 1, -1);
                add(i, e.a, 1, -1);
                add(i, e.b, -1, -1);
                add(i, e.c, -1, e.var);
                add(i, e.d, 1, e.var);
                break;
            }
            case Kind::G:  // gm (Vc - Vd) flows out of a, through the source, into b
                add(e.a, e.c, 1, e.var);
                add(e.a, e.d, -1, e.var);
                add(e.b, e.c, -1, e.var);
                add(e.b, e.d, 1, e.var);
                break;
            case Kind::XOA: {  // Vp = Vq; the output current is free
                int i = ++next;
                add(e.c, i, -1, -1);
                add(i, e.a, 1, -1);
                add(i, e.b, -1, -1);
                break;
            }
        }
    }
    m.size = next;
    return m;
}

template <class T>
std::vector<std::vector<T>> matrix_at(const Model& m, const std::vector<T>& x) {
    std::vector<std::vector<T>> a(static_cast<size_t>(m.size),
                                  std::vector<T>(static_cast<size_t>(m.size), T(0)));
    for (const auto& s : m.stamps)
        a[static_cast<size_t>(s.r)][static_cast<size_t>(s.c)] +=
            s.var < 0 ? T(s.k) : T(s.k) * x[static_cast<size_t>(s.var)];
    return a;
}

// Exact determinant of an integer matrix (fraction-free elimination).
long long det_exact(std::vector<std::vector<long long>> a) {
    const size_t n = a.size();
    long long sign = 1, prev = 1;
    for (size_t k = 0; k < n; ++k) {
        size_t p = k;
        while (p < n && a[p][k] == 0) ++p;
        if (p == n) return 0;
        if (p != k) {
            std::swap(a[p], a[k]);
            sign = -sign;
        }
        for (size_t i = k + 1; i < n; ++i) {
            for (size_t j = k + 1; j < n; ++j)
                a[i][j] = (a[i][j] * a[k][k] - a[i][k] * a[k][j]) / prev;
            a[i][k] = 0;
        }
        prev = a[k][k];
    }
    return sign * a[n - 1][n - 1];
}

std::complex<double> det_complex(std::vector<std::vector<std::complex<double>>> a) {
    const size_t n = a.size();
    std::complex<double> d = 1;
    for (size_t k = 0; k < n; ++k) {
        size_t p = k;
        for (size_t i = k + 1; i < n; ++i)
            if (std::abs(a[i][k]) > std::abs(a[p][k])) p = i;
        if (std::abs(a[p][k]) == 0) return 0;
        if (p != k) {
            std::swap(a[p], a[k]);
            d = -d;
        }
        d *= a[k][k];
        for (size_t i = k + 1; i < n; ++i) {
            auto f = a[i][k] / a[k][k];
            for (size_t j = k; j < n; ++j) a[i][j] -= f * a[k][j];
        }
    }
    return d;
}

// Column `col` replaced by the source vector (1 in the source's row); -1: the matrix itself.
template <class T>
void cramer_column(std::vector<std::vector<T>>& a, const Model& m, int col) {
    if (col < 0) return;
    for (size_t r = 0; r < a.size(); ++r)
        a[r][static_cast<size_t>(col)] = T(r == static_cast<size_t>(m.source) ? 1 : 0);
}

// The determinant (col = -1) or the numerator of unknown col as a sum of products.
Poly symbolic(const Model& m, int vars, int col) {
    const uint32_t corners = 1u << vars;
    std::vector<long long> f(corners);
    for (uint32_t mask = 0; mask < corners; ++mask) {
        std::vector<long long> x(static_cast<size_t>(vars));
        for (int v = 0; v < vars; ++v) x[static_cast<size_t>(v)] = (mask >> v) & 1u;
        auto a = matrix_at<long long>(m, x);
        cramer_column(a, m, col);
        f[mask] = det_exact(a);
    }
    // inclusion-exclusion over the subsets
    for (int v = 0; v < vars; ++v)
        for (uint32_t mask = 0; mask < corners; ++mask)
            if (mask & (1u << v)) f[mask] -= f[mask ^ (1u << v)];
    Poly p;
    for (uint32_t mask = 0; mask < corners; ++mask)
        if (f[mask] != 0) p[mask] = f[mask];
    return p;
}

// ------------------------------------------------ sums of products, as the classification rules
// see them

int power_of_s(const Circuit& c, uint32_t mask) {
    int p = 0;
    for (int v = 0; v < c.vars; ++v)
        if ((mask >> v) & 1u && c.reactive[static_cast<size_t>(v)]) ++p;
    return p;
}

// The coefficient of s**p: the products of that power (still holding the sC, sL symbols).
Poly coefficient(const Circuit& c, const Poly& x, int p) {
    Poly out;
    for (const auto& [mask, k] : x)
        if (power_of_s(c, mask) == p) out[mask] = k;
    return out;
}

Poly scaled(const Poly& x, long long k) {
    Poly out;
    for (const auto& [mask, v] : x) out[mask] = v * k;
    return out;
}

Poly sum(const Poly& x, const Poly& y) {
    Poly out = x;
    for (const auto& [mask, v] : y) {
        out[mask] += v;
        if (out[mask] == 0) out.erase(mask);
    }
    return out;
}

// The values reach the filter stage in the "%g" form of the hand-off
// file's value list: a conductance 1/470 arrives as 0.00212766.
double handed_on(double v) { return std::strtod(g6(v).c_str(), nullptr); }

// Value and sum of magnitudes of a coefficient with the element values.
std::pair<double, double> value(const Circuit& c, const Poly& x) {
    double v = 0, mag = 0;
    for (const auto& [mask, k] : x) {
        double t = static_cast<double>(k);
        for (int i = 0; i < c.vars; ++i)
            if ((mask >> i) & 1u) t *= handed_on(c.symbol_value[static_cast<size_t>(i)]);
        v += t;
        mag += std::abs(t);
    }
    return {v, mag};
}

// Division of a numerator and denominator coefficient pair by what they have
// in common: the product of the symbols every term holds, with the sign
// taken out when every term is negative; equal cofactors become 1.
struct Factor {
    int sign;
    uint32_t mask;
};

Factor common_part(Poly& x) {
    uint32_t common = ~0u;
    bool all_negative = true;
    for (const auto& [mask, k] : x) {
        common &= mask;
        if (k > 0) all_negative = false;
    }
    Poly rest;
    for (const auto& [mask, k] : x) rest[mask & ~common] = all_negative ? -k : k;
    x = rest;
    return {all_negative ? -1 : 1, common};
}

void cancel_common(Poly& num, Poly& den) {
    if (num.empty() || den.empty()) return;
    Poly n = num, d = den;
    Factor cn = common_part(n), cd = common_part(d);
    if (cn.sign < 0 && cd.sign < 0) cn.sign = cd.sign = 1;
    uint32_t both = cn.mask & cd.mask;
    cn.mask &= ~both;
    cd.mask &= ~both;
    if (n == d) n = d = Poly{{0u, 1}};
    num.clear();
    den.clear();
    for (const auto& [mask, k] : n) num[mask | cn.mask] = k * cn.sign;
    for (const auto& [mask, k] : d) den[mask | cd.mask] = k * cd.sign;
}

// k when x is k times y, -k when y is k times x (k a positive whole number), else 0.
long multiple(const Poly& x, const Poly& y) {
    if (x.empty() || y.empty()) return 0;
    auto ratio = [](const Poly& big, const Poly& small) -> long {
        if (big.size() != small.size()) return 0;
        long k = 0;
        for (const auto& [mask, v] : small) {
            auto it = big.find(mask);
            if (it == big.end() || it->second % v != 0) return 0;
            long r = static_cast<long>(it->second / v);
            if (r <= 0 || (k != 0 && r != k)) return 0;
            k = r;
        }
        return k;
    };
    // at equal size the second way round is tried first (equal sums give -1)
    if (long k = ratio(y, x); k > 0 && (k > 1 || x == y)) return -k;
    if (long k = ratio(x, y); k > 1) return k;
    return 0;
}

bool same_ratio(long r0, long r1, long r2) { return r0 != 0 && r0 == r1 && r1 == r2; }

enum class Type { low_pass, high_pass, band_pass, band_stop, all_pass, none };
const char* type_name(Type t) {
    switch (t) {
        case Type::low_pass: return "LOW PASS";
        case Type::high_pass: return "HIGH PASS";
        case Type::band_pass: return "BAND PASS";
        case Type::band_stop: return "BAND STOP";
        case Type::all_pass: return "ALL PASS";
        default: return "no standard form";
    }
}

Type classify(const Circuit& c, const Poly& num, const Poly& den) {
    Poly b0 = coefficient(c, num, 0), b1 = coefficient(c, num, 1), b2 = coefficient(c, num, 2);
    Poly a0 = coefficient(c, den, 0), a1 = coefficient(c, den, 1), a2 = coefficient(c, den, 2);
    const bool p0 = !b0.empty(), p1 = !b1.empty(), p2 = !b2.empty();
    if (p0 && !p1 && !p2) return Type::low_pass;
    if (!p0 && !p1 && p2) return Type::high_pass;
    if (!p0 && p1 && !p2) return Type::band_pass;
    if (p0 && !p1 && p2) {
        bool plus = false, minus = false;
        for (const Poly* x : {&b0, &b2})
            for (const auto& [mask, k] : *x) (k > 0 ? plus : minus) = true;
        return plus && minus ? Type::none : Type::band_stop;
    }
    if (!(p0 && p1 && p2)) return Type::none;
    b1 = scaled(b1, -1);
    cancel_common(b0, a0);
    cancel_common(b1, a1);
    cancel_common(b2, a2);
    const long r0 = multiple(b0, a0), r1 = multiple(b1, a1), r2 = multiple(b2, a2);
    if (same_ratio(r0, r1, r2)) return Type::all_pass;
    if (same_ratio(r0, multiple(scaled(b1, -1), a1), r2)) return Type::none;
    if (b0 == b1 && b1 == b2 && a0 == a1 && a1 == a2) return Type::all_pass;
    return Type::none;
}

// ------------------------------------------------------------- generation

struct Builder {
    Rng& r;
    Circuit c;
    int next_id = 1;
    explicit Builder(Rng& rng) : r(rng) {}

    int symbol(bool reactive, double v) {
        c.reactive.push_back(reactive);
        c.symbol_value.push_back(v);
        return c.vars++;
    }
    void two_terminal(Kind k, int a, int b) {
        static const std::vector<double> rs = {100,  220,  330,   470,   1000, 1500,
                                               2200, 4700, 10000, 22000, 47000};
        static const std::vector<double> cs = {1e-9, 2.2e-9, 4.7e-9, 1e-8, 2.2e-8, 4.7e-8, 1e-7};
        static const std::vector<double> ls = {1e-3, 2.2e-3, 4.7e-3, 1e-2, 4.7e-2, 0.1};
        Element e{k, next_id++, a, b, 0, 0, 0};
        std::string letter;
        if (k == Kind::R) {
            e.value = r.pick(rs);
            e.var = symbol(false, 1.0 / e.value);
            letter = "R";
        } else if (k == Kind::C) {
            e.value = r.pick(cs);
            e.var = symbol(true, e.value);
            letter = "C";
        } else {
            e.value = r.pick(ls);
            e.var = symbol(true, e.value);
            letter = "L";
        }
        if (r.chance(8)) e.sign = -1;
        std::string line =
            letter + std::to_string(e.id) + " " + std::to_string(a) + " " + std::to_string(b) + " ";
        c.netlist += (e.sign < 0 ? "-" : "") + line + g6(e.value) + "\n";
        c.spice += line + num(e.sign * e.value) + "\n";
        c.elements.push_back(e);
    }
    int node() { return r.below(c.nodes + 1); }
    std::pair<int, int> pair() {
        int a = node(), b = node();
        while (b == a) b = node();
        return {a, b};
    }
    void active() {
        int i = next_id++;
        std::string s = std::to_string(i);
        switch (r.below(3)) {
            case 0: {  // VCVS, output against ground
                int out = 2 + r.below(c.nodes - 1);
                auto [cp, cm] = pair();
                double gain = r.pick(std::vector<double>{0.5, 2, 3, -1, 10});
                Element e{Kind::E, i, out, 0, cp, cm, gain};
                e.var = symbol(false, gain);
                std::string nodes =
                    std::to_string(out) + " 0 " + std::to_string(cp) + " " + std::to_string(cm);
                c.netlist += "E" + s + " " + nodes + " " + g6(gain) + "\n";
                c.spice += "E" + s + " " + nodes + " " + num(gain) + "\n";
                c.elements.push_back(e);
                break;
            }
            case 1: {  // VCCS
                auto [a, b] = pair();
                auto [cp, cm] = pair();
                double gm = r.pick(std::vector<double>{1e-3, 2e-3, 5e-4, -1e-3});
                Element e{Kind::G, i, a, b, cp, cm, gm};
                e.var = symbol(false, gm);
                std::string nodes = std::to_string(a) + " " + std::to_string(b) + " " +
                                    std::to_string(cp) + " " + std::to_string(cm);
                c.netlist += "G" + s + " " + nodes + " " + g6(gm) + "\n";
                c.spice += "G" + s + " " + nodes + " " + num(gm) + "\n";
                c.elements.push_back(e);
                break;
            }
            default: {  // ideal op amp: inputs p, q, output o (not the driven node)
                int p = node(), q = 1 + r.below(c.nodes), o = 2 + r.below(c.nodes - 1);
                while (q == p) q = 1 + r.below(c.nodes);
                if (o == p || o == q) return;  // no op amp this time
                Element e{Kind::XOA, i, p, q, o, 0, 0};
                c.netlist += "XOA" + s + " " + std::to_string(p) + " " + std::to_string(q) + " " +
                             std::to_string(o) + "\n";
                // a nullator that carries no current, a norator that supplies the output
                c.spice += "VNUL" + s + " " + std::to_string(p) + " " + std::to_string(q) + " 0\n";
                c.spice += "FNUL" + s + " " + std::to_string(q) + " " + std::to_string(p) +
                           " VNUL" + s + " 1\n";
                c.spice += "FNOR" + s + " " + std::to_string(o) + " 0 VNUL" + s + " 1\n";
                c.elements.push_back(e);
            }
        }
    }
};

// A random connected circuit with exactly two capacitors or inductors.
Circuit generate(uint32_t seed) {
    Rng r(seed);
    Builder b(r);
    b.c.nodes = 2 + r.below(3);
    std::vector<Kind> kinds;
    if (r.chance(30)) {
        // A chain from node 1 to ground through R, L and C in some order,
        // with the other nodes hanging off it. Across a resistor at the
        // ground end V3 is a band pass of gain 1, so V1-2*V3 is an all pass.
        b.c.nodes = std::max(b.c.nodes, 3);
        b.c.chain = true;
        kinds = {Kind::R, Kind::L, Kind::C};
        std::shuffle(kinds.begin(), kinds.end(), r.gen);
        if (r.chance(50)) std::swap(kinds[2], *std::find(kinds.begin(), kinds.end(), Kind::R));
        b.two_terminal(kinds[0], 1, 2);
        b.two_terminal(kinds[1], 2, 3);
        b.two_terminal(kinds[2], 3, 0);
        for (int n = 4; n <= b.c.nodes; ++n) b.two_terminal(Kind::R, n, r.below(n));
        if (r.chance(30)) {
            auto [x, y] = b.pair();
            b.two_terminal(Kind::R, x, y);
        }
    } else {
        int reactive = 2;
        int elements = b.c.nodes - 1 + r.below(3);
        elements = std::max(elements, 2);
        for (int i = 0; i < elements; ++i) {
            Kind k = Kind::R;
            if (reactive > 0 && r.below(elements - i) < reactive) {
                k = r.chance(25) ? Kind::L : Kind::C;
                --reactive;
            }
            kinds.push_back(k);
        }
        // a tree over the nodes 2.., then the rest between random nodes
        size_t at = 0;
        for (int n = 2; n <= b.c.nodes; ++n) b.two_terminal(kinds[at++], n, r.below(n));
        while (at < kinds.size()) {
            auto [x, y] = b.pair();
            b.two_terminal(kinds[at++], x, y);
        }
        if (r.chance(45)) b.active();
        b.c.current_drive = r.chance(25);
    }
    return b.c;
}

// --------------------------------------------------------- the report

struct Block {
    bool found = false;
    std::string text;
};

const std::string rule = "\n****************************************\n";

// The text after `head` up to the next rule line.
Block block_after(const std::string& report, const std::string& head) {
    Block b;
    size_t at = report.find(head);
    if (at == std::string::npos) return b;
    b.found = true;
    size_t end = report.find(rule, at);
    b.text = report.substr(at, end == std::string::npos ? std::string::npos : end - at);
    return b;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The numeric line after `marker` inside `text` from `after` on: a number,
// "DIVIDE BY ZERO" (NaN with *divide set), or nothing (NaN).
double number_in(const std::string& text, const std::string& after, const std::string& marker,
                 bool* divide, const std::string& stop = "") {
    *divide = false;
    size_t from = text.find(after);
    if (from == std::string::npos) return NAN;
    size_t limit = stop.empty() ? std::string::npos : text.find(stop, from + after.size());
    size_t at = text.find(marker, from);
    if (at == std::string::npos || (limit != std::string::npos && at > limit)) return NAN;
    const char* p = text.c_str() + at + marker.size();
    if (std::string(p, std::min<size_t>(14, std::strlen(p))) == "DIVIDE BY ZERO") {
        *divide = true;
        return NAN;
    }
    return std::strtod(p, nullptr);
}

struct Expected {
    Type type;
    bool reported = true;  // the label appears in the report at all
};

// Agreement within "%6g": six significant digits, plus the rounding of sums
// whose terms cancel (measured by the sum of the magnitudes).
void expect_number(double got, double want, double cancellation, const std::string& what) {
    EXPECT_TRUE(std::isfinite(got)) << what << ": no number, want " << want;
    EXPECT_LE(std::abs(got - want),
              6e-6 * std::abs(want) + 1e-12 * cancellation * std::abs(want) + 1e-300)
        << what << ": printed " << got << ", want " << want;
}

struct Coef {
    double v, mag;
};

struct Denom {
    Coef a0, a1, a2;
    bool second_order;
    bool a1_present;
};

// Numbers are written only while every denominator so far had a non-zero
// s**0 coefficient; the first one that evaluates to zero ends them for the run.
// How a value compares with zero: exactly (the program's test), clearly
// not, or so close that the rounding of either side decides.
enum class Zero { exactly, no, doubtful };
Zero zero(const Coef& c) {
    if (c.v == 0.0) return Zero::exactly;
    return std::abs(c.v) <= 1e-12 * c.mag ? Zero::doubtful : Zero::no;
}

int doubtful = 0;                   // numbers not checked because a value is almost zero
std::map<std::string, int> events;  // the numeric outcomes met

void check_parameters(const std::string& text, const Denom& d, bool& have_values,
                      const std::string& where) {
    bool divide = false;
    if (have_values && zero(d.a0) == Zero::doubtful) {
        ++doubtful;  // cannot tell whether numbers end here
        have_values = false;
        return;
    }
    if (have_values && zero(d.a0) == Zero::exactly) have_values = false;
    if (!have_values) {
        ++events["no numbers after a zero s**0 coefficient"];
        EXPECT_EQ(text.find(" = "), std::string::npos)
            << where << ": numbers after a zero s**0 coefficient\n"
            << text;
        return;
    }
    if (zero(d.a1) == Zero::doubtful || zero(d.a2) == Zero::doubtful) {
        ++doubtful;
        return;
    }
    double qo = number_in(text, "\nQo is:\n\n", "\n = ", &divide, "\nWo**2 is: \n");
    const double r = d.a0.v / d.a2.v;
    if (zero(d.a1) == Zero::exactly || zero(d.a2) == Zero::exactly) {
        EXPECT_TRUE(divide) << where << ": Qo over a zero s**1 or s**2 coefficient\n" << text;
        ++events["Qo divided by zero"];
    } else if (r < 0) {
        ++events["negative Wo**2"];
        EXPECT_TRUE(std::isnan(qo) && !divide) << where << ": Qo of a negative Wo**2\n" << text;
    } else {
        const double want = d.a2.v * std::sqrt(r) / d.a1.v;
        ++events[want < 0 ? "negative Qo" : "positive Qo"];
        expect_number(
            qo, want,
            d.a0.mag / std::abs(d.a0.v) + d.a1.mag / std::abs(d.a1.v) + d.a2.mag / std::abs(d.a2.v),
            where + " Qo\n" + text);
    }
    double fo = number_in(text, "\nWo**2 is: \n", "\nfo = ", &divide);
    if (zero(d.a2) == Zero::exactly) {
        EXPECT_TRUE(divide) << where << ": fo over a zero s**2 coefficient\n" << text;
    } else if (r < 0) {
        EXPECT_TRUE(std::isnan(fo) && !divide) << where << ": fo of a negative Wo**2\n" << text;
    } else {
        expect_number(fo, std::sqrt(r) / (2 * std::numbers::pi),
                      d.a0.mag / std::abs(d.a0.v) + d.a2.mag / std::abs(d.a2.v),
                      where + " fo\n" + text);
    }
}

struct Tally {
    int circuits = 0, skipped_singular = 0, skipped_first_order = 0, functions = 0,
        singular_at_values = 0;
    std::map<std::string, int> types;
    std::map<std::string, int> seen_first, seen_second;
};

}  // namespace

TEST(Zuz3RandomCircuits, ClassificationAndNumbersAgreeWithAnIndependentModel) {
    const auto started = std::chrono::steady_clock::now();
    Tally tally;
    std::string why;
    for (uint32_t seed = 1; tally.circuits < 100 && seed < 5000; ++seed) {
        Circuit c = generate(seed);
        const Model m = model_of(c);
        const Poly D = symbolic(m, c.vars, -1);
        if (D.empty()) {  // singular in every value: nothing to analyse
            ++tally.skipped_singular;
            continue;
        }
        // Most random circuits whose determinant lacks s**0 or s**2 make way
        // for ones of second order; every fourth stays.
        if ((coefficient(c, D, 0).empty() || coefficient(c, D, 2).empty()) && seed % 4 != 0) {
            ++tally.skipped_first_order;
            continue;
        }
        // The nullator of an ideal op amp merges the column of its higher
        // input node into the lower one (or removes it when the other input
        // is ground): that node's voltage is no unknown of its own.
        int gone = 0;
        for (const auto& e : c.elements)
            if (e.kind == Kind::XOA) gone = e.a == 0 ? e.b : std::max(e.a, e.b);
        const bool v1 = gone != 1;
        std::vector<int> outputs;  // the unknowns V2 ... that equations may name
        for (int n = 2; n <= c.nodes; ++n)
            if (n != gone) outputs.push_back(n);
        if (outputs.empty()) {
            ++tally.skipped_singular;
            continue;
        }
        ++tally.circuits;
        SCOPED_TRACE("seed " + std::to_string(seed) + "\n" + c.netlist);

        // The model against ngspice at a few frequencies.
        TempDir dir;
        {
            std::string probes;
            for (int n = 1; n <= c.nodes; ++n) probes += " v(" + std::to_string(n) + ")";
            dir.write(
                "ng.cir",
                "RANDOM\n" + c.source_line() + c.spice +
                    ".options noopac\n.control\nset numdgt=15\nac dec 1 30 300k\nwrdata out.txt" +
                    probes + "\n.endc\n.end\n");
            ASSERT_TRUE(run_ngspice(dir, why)) << why;
            auto rows = read_ngspice_table(dir.read("out.txt"), static_cast<size_t>(c.nodes));
            // A determinant that is not zero as a sum of products can still
            // vanish for the values (a VCVS of gain -1 across its own
            // control): ngspice finds the matrix singular, and so must the model.
            if (dir.read("ng.log").find("singular") != std::string::npos) {
                rows.clear();
                ++tally.singular_at_values;
                std::vector<std::complex<double>> x(static_cast<size_t>(c.vars));
                const std::complex<double> s(0, 2 * std::numbers::pi * 30);
                for (int v = 0; v < c.vars; ++v)
                    x[static_cast<size_t>(v)] = c.symbol_value[static_cast<size_t>(v)] *
                                                (c.reactive[static_cast<size_t>(v)] ? s : 1.0);
                auto a = matrix_at(m, x);
                double scale = 1;
                for (const auto& row : a)
                    for (const auto& e : row) scale = std::max(scale, std::abs(e));
                EXPECT_LE(std::abs(det_complex(a)),
                          1e-9 * std::pow(scale, static_cast<double>(a.size())))
                    << "only ngspice finds the circuit singular";
            } else {
                ASSERT_EQ(rows.size(), 5u) << dir.read("ng.log");
            }
            for (const auto& row : rows) {
                const std::complex<double> s(0, 2 * std::numbers::pi * row.f);
                std::vector<std::complex<double>> x(static_cast<size_t>(c.vars));
                for (int v = 0; v < c.vars; ++v)
                    x[static_cast<size_t>(v)] = c.symbol_value[static_cast<size_t>(v)] *
                                                (c.reactive[static_cast<size_t>(v)] ? s : 1.0);
                auto a = matrix_at(m, x);
                const auto d = det_complex(a);
                for (int n = 1; n <= c.nodes; ++n) {
                    auto an = a;
                    cramer_column(an, m, n - 1);
                    const auto want = row.values[static_cast<size_t>(n - 1)];
                    const auto mine = det_complex(an) / d;
                    EXPECT_LE(std::abs(mine - want), 1e-6 * (std::abs(want) + 1e-3))
                        << "model against ngspice, V" << n << " at " << row.f << " Hz";
                }
            }
        }

        // Equations: a node voltage, a difference or a combination with V1,
        // and a ratio of two node voltages.
        Rng er(seed * 7919u);
        std::vector<Poly> N(static_cast<size_t>(c.nodes) + 1);
        for (int n = 1; n <= c.nodes; ++n) N[static_cast<size_t>(n)] = symbolic(m, c.vars, n - 1);
        auto other = [&](int not_this) {
            int k = er.pick(outputs);
            for (int t = 0; t < 8 && k == not_this; ++t) k = er.pick(outputs);
            return k;
        };
        struct Eq {
            std::string text;
            Poly num, den;
            bool ratio = false;  // a quotient of two node voltages
        };
        std::vector<Eq> eqs;
        const int k = other(0);
        eqs.push_back({"V" + std::to_string(k), N[static_cast<size_t>(k)], D});
        int form = er.below(4);
        if (c.chain && er.chance(70)) form = er.chance(70) ? 4 : 5;
        if (!v1) form = 0;
        switch (form) {
            case 0: {
                int j = other(k);
                eqs.push_back(
                    {"V(" + std::to_string(k) + "," + std::to_string(j) + ")",
                     sum(N[static_cast<size_t>(k)], scaled(N[static_cast<size_t>(j)], -1)), D});
                break;
            }
            case 1: {
                int j = other(k);
                eqs.push_back({"V1-2*V" + std::to_string(j),
                               sum(N[1], scaled(N[static_cast<size_t>(j)], -2)), D});
                break;
            }
            case 2: {
                int j = other(k);
                eqs.push_back({"2*V" + std::to_string(j) + "-V1",
                               sum(scaled(N[static_cast<size_t>(j)], 2), scaled(N[1], -1)), D});
                break;
            }
            case 3:
                eqs.push_back(
                    {"V" + std::to_string(k) + "/V1", N[static_cast<size_t>(k)], N[1], true});
                break;
            case 4: eqs.push_back({"V1-2*V3", sum(N[1], scaled(N[3], -2)), D}); break;
            default: eqs.push_back({"2*V3-V1", sum(scaled(N[3], 2), scaled(N[1], -1)), D});
        }
        if (outputs.size() >= 2) {
            int a = other(0), bb = other(a);
            if (a != bb)
                eqs.push_back({"V" + std::to_string(bb) + "/V" + std::to_string(a),
                               N[static_cast<size_t>(bb)], N[static_cast<size_t>(a)], true});
        }

        dir.write("c.cir",
                  "RANDOM " + std::to_string(seed) + "\n" + c.source_line() + c.netlist + ".END\n");
        std::string input = "c\n\nn\ny\nn\ny\n\ny\n";
        for (size_t i = 0; i < eqs.size(); ++i)
            input += eqs[i].text + (i + 1 < eqs.size() ? "\ny\n" : "\nn\n");
        auto run = run_tarvel(dir, {}, input, 60.0);
        ASSERT_EQ(run.status, 0) << run.output;
        ASSERT_TRUE(run.files.count("c.fun")) << run.output;
        const std::string report = run.files["c.fun"];
        SCOPED_TRACE("report:\n" + report);

        auto coefs = [&](const Poly& den) {
            Denom d;
            auto v0 = value(c, coefficient(c, den, 0)), v1 = value(c, coefficient(c, den, 1)),
                 v2 = value(c, coefficient(c, den, 2));
            d.a0 = {v0.first, v0.second};
            d.a1 = {v1.first, v1.second};
            d.a2 = {v2.first, v2.second};
            d.second_order = !coefficient(c, den, 0).empty() && !coefficient(c, den, 2).empty();
            d.a1_present = !coefficient(c, den, 1).empty();
            return d;
        };

        // The circuit determinant.
        bool have_values = true;
        const Denom dd = coefs(D);
        if (dd.second_order) {
            Block b = block_after(report, "SECOND ORDER FILTER PARAMETERS:\n");
            ASSERT_TRUE(b.found);
            check_parameters(b.text, dd, have_values, "Denominator");
        } else {
            EXPECT_NE(report.find(rule +
                                  "\nThere exists no standard form second order filter function "
                                  "for : Denominator\n" +
                                  rule),
                      std::string::npos);
            EXPECT_EQ(report.find("SECOND ORDER FILTER PARAMETERS:"), std::string::npos);
        }

        for (const auto& eq : eqs) {
            SCOPED_TRACE("equation " + eq.text);
            ++tally.functions;
            // A division by a quantity that is zero gives no result; a result
            // of +1 or -1 over +1 (the numerator is plus or minus the divisor).
            const bool divided_by_zero = eq.den.empty();
            // A quotient whose numerator is plus or minus its divisor comes
            // out as +1 or -1 over +1.
            const bool unity = eq.ratio && (eq.num == eq.den || eq.num == scaled(eq.den, -1));
            const bool first = !unity && eq.den == D;
            const std::string for_name = " for : " + eq.text + "\n";
            if (divided_by_zero) {
                EXPECT_EQ(report.find(for_name), std::string::npos);
                ++tally.types["divided by zero"];
                continue;
            }
            const Denom d = coefs(unity ? Poly{{0u, 1}} : eq.den);
            Type want = Type::none;
            bool classified = first ? dd.second_order : d.second_order;
            if (classified) want = eq.num.empty() ? Type::none : classify(c, eq.num, eq.den);
            ++tally.types[type_name(want)];
            if (want == Type::none) {
                std::string why = "no standard form ";
                if (!classified) {
                    why += "over a denominator that is not of second order";
                } else {
                    why += "with s**";
                    for (int p = 0; p <= 2; ++p)
                        if (!coefficient(c, eq.num, p).empty()) why += std::to_string(p);
                }
                ++tally.types[why];
            }
            (first ? tally.seen_first : tally.seen_second)[type_name(want)]++;
            if (!first) {
                if (!d.second_order) {
                    // the denominator's message, and its numerator dropped
                    EXPECT_EQ(count(report, for_name), 1u);
                    EXPECT_NE(
                        report.find("\nThere exists no standard form second order filter function" +
                                    for_name + rule),
                        std::string::npos);
                    continue;
                }
                Block p =
                    block_after(report, "\nSECOND ORDER FILTER PARAMETERS FOR : " + eq.text + "\n");
                ASSERT_TRUE(p.found);
                check_parameters(p.text, d, have_values, eq.text);
            }
            const std::string head =
                want == Type::none ? "\nThere exists no standard form second order filter function"
                : want == Type::all_pass
                    ? "\nThere exists an ALL PASS filter"
                    : std::string("\nThere exists a ") + type_name(want) + " filter";
            Block got = block_after(report, head + for_name);
            EXPECT_TRUE(got.found) << "expected " << type_name(want);
            if (!got.found || want == Type::none || want == Type::all_pass) continue;
            if (!have_values) {
                EXPECT_EQ(got.text.find(" = "), std::string::npos)
                    << "numbers after a zero s**0 coefficient";
                continue;
            }
            // The gain of the type, over the denominator the result holds.
            const Denom& over = first ? dd : d;
            auto bv = [&](int p) {
                auto v = value(c, coefficient(c, eq.num, p));
                return Coef{v.first, v.second};
            };
            bool divide = false;
            auto gain_check = [&](const char* heading, Coef b, Coef a) {
                double g = number_in(got.text, heading, "\n = ", &divide);
                if (zero(a) == Zero::exactly) {
                    ++events["gain divided by zero"];
                    EXPECT_TRUE(divide) << heading << "\n" << got.text;
                } else if (zero(a) == Zero::doubtful || zero(b) == Zero::doubtful) {
                    ++doubtful;
                } else {
                    expect_number(g, b.v / a.v, b.mag / std::abs(b.v) + a.mag / std::abs(a.v),
                                  std::string(heading) + "\n" + got.text);
                }
            };
            switch (want) {
                case Type::low_pass:
                    gain_check("LOW PASS GAIN (Hlp) is: \n", bv(0), over.a0);
                    break;
                case Type::high_pass:
                    gain_check("HIGH PASS GAIN (Hhp) is:\n", bv(2), over.a2);
                    break;
                case Type::band_pass:
                    gain_check("BAND PASS GAIN (Hbp) is:\n", bv(1), over.a1);
                    break;
                case Type::band_stop: {
                    gain_check("BAND STOP GAIN (Hbs) is: \n", bv(2), over.a2);
                    Coef b0 = bv(0), b2 = bv(2);
                    double fz = number_in(got.text, "BAND STOP FREQUENCY", "\nfz = ", &divide);
                    if (zero(b2) == Zero::exactly) EXPECT_TRUE(divide);
                    else if (zero(b2) == Zero::doubtful || zero(b0) == Zero::doubtful) ++doubtful;
                    else if (b0.v / b2.v < 0 && ++events["negative Wz**2"])
                        EXPECT_TRUE(std::isnan(fz));
                    else
                        expect_number(fz, std::sqrt(b0.v / b2.v) / (2 * std::numbers::pi),
                                      b0.mag / std::abs(b0.v) + b2.mag / std::abs(b2.v),
                                      "fz\n" + got.text);
                    break;
                }
                default: break;
            }
        }
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf(
        "random second-order circuits: %d (skipped: singular %d, determinant not of second order "
        "%d; "
        "singular at the values %d), functions %d, numbers left unchecked as almost zero %d, %.1f "
        "s\n"
        "filter types:",
        tally.circuits, tally.skipped_singular, tally.skipped_first_order, tally.singular_at_values,
        tally.functions, doubtful, seconds);
    for (const auto& [t, n] : tally.types) std::printf("\n  %s: %d", t.c_str(), n);
    std::printf("\nover the circuit determinant:");
    for (const auto& [t, n] : tally.seen_first) std::printf(" %s %d;", t.c_str(), n);
    std::printf("\nover a denominator of their own:");
    for (const auto& [t, n] : tally.seen_second) std::printf(" %s %d;", t.c_str(), n);
    std::printf("\nnumeric outcomes:");
    for (const auto& [t, n] : events) std::printf("\n  %s: %d", t.c_str(), n);
    std::printf("\n");
    EXPECT_EQ(tally.circuits, 100);
    for (Type t : {Type::low_pass, Type::high_pass, Type::band_pass, Type::band_stop,
                   Type::all_pass, Type::none})
        EXPECT_GE(tally.types[type_name(t)], 1)
            << "no " << type_name(t) << " among the random circuits";
}
