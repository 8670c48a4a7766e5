// Equations as linear forms, polynomial roots for the others, frequency
// grids, magnitude and phase, and the asymptotes at DC and high frequency.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include <unsupported/Eigen/Polynomials>

#include "numeric/numeric.h"

namespace tarvel::numeric {

namespace {

// A linear form of the unknowns plus a constant, for the parser below.
struct Form {
    // One coefficient per unknown, in the order of `unknowns`.
    Eigen::VectorXd v;
    double constant = 0;
    // Linear here means no constant term: the exact value 0 counts, any other constant does not.
    bool linear() const { return constant == 0; }
    // isZero(0) needs every coefficient to be exactly zero, so the form is a plain number.
    bool scalar() const { return v.isZero(0); }
};

// Recursive descent over text with no whitespace: a sum of signed products, a product of factors,
// and a factor that is a bracketed sum, a number, an unknown or V(...). Each level returns nullopt
// on failure, and pos_ is the single cursor that all levels advance.
class FormParser {
public:
    FormParser(std::string_view text, const std::vector<std::string>& unknowns,
               const NodeNames& node_names)
        : text_(text), unknowns_(unknowns), node_names_(node_names) {}

    // Stops at the first character after a term that is not + or -, such as '/' or a closing
    // bracket, and leaves it for the caller; only the first term may be unsigned.
    std::optional<Form> sum() {
        Form total = zero();
        bool first = true;
        for (;;) {
            double sign = 1;
            if (peek() == '+' || peek() == '-') {
                sign = peek() == '-' ? -1 : 1;
                ++pos_;
            } else if (!first) {
                return total;
            }
            // For "V2-V3", V2 adds +1 at its index and V3 adds -1 at its own.
            auto p = product();
            if (!p) return std::nullopt;
            total.v += sign * p->v;
            total.constant += sign * p->constant;
            first = false;
        }
    }

    bool at_end() const { return pos_ == text_.size(); }
    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
    void skip() { ++pos_; }

private:
    Form zero() const {
        return Form{Eigen::VectorXd::Zero(static_cast<Eigen::Index>(unknowns_.size())), 0};
    }

    std::optional<Form> product() {
        auto f = factor();
        if (!f) return std::nullopt;
        while (peek() == '*') {
            ++pos_;
            auto g = factor();
            if (!g) return std::nullopt;
            // Only a number times a form stays linear.
            if (f->scalar()) {
                g->v *= f->constant;
                g->constant *= f->constant;
                f = g;
            } else if (g->scalar()) {
                f->v *= g->constant;
                f->constant *= g->constant;
            } else {
                return std::nullopt;
            }
        }
        return f;
    }

    std::optional<Form> factor() {
        const char c = peek();
        if (c == '(' || c == '[' || c == '{') {
            const char close = c == '(' ? ')' : c == '[' ? ']' : '}';
            ++pos_;
            auto s = sum();
            // The sum has to close with the bracket kind that opened it, so "(V1]" fails.
            if (!s || peek() != close) return std::nullopt;
            ++pos_;
            return s;
        }
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') {
            const std::string rest(text_.substr(pos_));
            char* end = nullptr;
            const double v = std::strtod(rest.c_str(), &end);
            pos_ += static_cast<size_t>(end - rest.c_str());
            Form f = zero();
            f.constant = v;
            return f;
        }
        size_t end = pos_;
        while (end < text_.size() &&
               (std::isalnum(static_cast<unsigned char>(text_[end])) || text_[end] == '_'))
            ++end;
        if (end == pos_) return std::nullopt;
        std::string name(text_.substr(pos_, end - pos_));
        pos_ = end;
        Form f = zero();
        // V or v followed by '(' is read as a node voltage, never as an unknown named V.
        if ((name == "V" || name == "v") && peek() == '(') {
            // V(a) and V(a,b): node voltages by node name.
            const size_t close = text_.find(')', pos_);
            if (close == std::string_view::npos) return std::nullopt;
            std::string_view inside = text_.substr(pos_ + 1, close - pos_ - 1);
            pos_ = close + 1;
            const size_t comma = inside.find(',');
            auto a = node_index(inside.substr(0, comma));
            if (!a) return std::nullopt;
            f.v(*a) += 1;
            if (comma != std::string_view::npos) {
                const std::string_view other = inside.substr(comma + 1);
                // A second node of "gnd" in any case, or "0", leaves a single-ended voltage.
                if (same_name(other, "gnd") || other == "0") return f;  // to ground
                auto b = node_index(other);
                if (!b) return std::nullopt;
                f.v(*b) -= 1;
            }
            return f;
        }
        auto i = index_of(name);
        if (!i) return std::nullopt;
        f.v(*i) = 1;
        return f;
    }

    // Compares through toupper, so "v3" matches the unknown "V3".
    static bool same_name(std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::toupper(static_cast<unsigned char>(x)) ==
                          std::toupper(static_cast<unsigned char>(y));
               });
    }

    std::optional<Eigen::Index> index_of(std::string_view name) const {
        for (size_t i = 0; i < unknowns_.size(); ++i)
            if (same_name(unknowns_[i], name)) return static_cast<Eigen::Index>(i);
        return std::nullopt;
    }

    // The node of V(node): a node's name, else its number.
    std::optional<Eigen::Index> node_index(std::string_view node) const {
        // A named node maps to its unknown: with the pair (V5, out), V(out) gives the index of V5.
        // Without a name, node "3" is looked up as unknown "V3".
        for (const auto& [unknown, name] : node_names_)
            if (same_name(name, node)) return index_of(unknown);
        return index_of("V" + std::string(node));
    }

    // A view only: the parsed string has to outlive the parser, which is why linear_ratio keeps
    // `text` alive around p.
    std::string_view text_;
    const std::vector<std::string>& unknowns_;
    const NodeNames& node_names_;
    size_t pos_ = 0;
};

}  // namespace

std::optional<LinearRatio> linear_ratio(std::string_view equation,
                                        const std::vector<std::string>& unknowns,
                                        const NodeNames& node_names) {
    std::string text;
    for (char c : equation)
        if (!std::isspace(static_cast<unsigned char>(c))) text += c;
    FormParser p(text, unknowns, node_names);
    auto num = p.sum();
    // The numerator must hold unknowns and no constant: "V3+1" and "5" both give nullopt.
    if (!num || !num->linear() || num->scalar()) return std::nullopt;
    LinearRatio r{num->v, std::nullopt};
    if (p.at_end()) return r;
    if (p.peek() != '/') return std::nullopt;
    p.skip();
    auto den = p.sum();
    if (!den || !p.at_end()) return std::nullopt;
    // A number as denominator is folded in: "V3/2" gives num 0.5 at V3 and no den; a zero
    // denominator gives nullopt.
    if (den->scalar()) {
        if (den->constant == 0) return std::nullopt;
        r.num /= den->constant;
        return r;
    }
    if (!den->linear()) return std::nullopt;
    r.den = den->v;
    return r;
}

std::vector<cplx> polynomial_roots(const std::vector<double>& c0) {
    std::vector<double> c = c0;
    while (!c.empty() && c.back() == 0) c.pop_back();
    std::vector<cplx> roots;
    size_t low = 0;
    while (low < c.size() && c[low] == 0) ++low;
    roots.assign(low, cplx(0));
    c.erase(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(low));
    const size_t n = c.empty() ? 0 : c.size() - 1;
    if (n > 0) {
        // s = w0 z makes the first and last coefficients equal in size.
        const double w0 = std::pow(std::abs(c.front() / c.back()), 1.0 / static_cast<double>(n));
        Eigen::VectorXd z(static_cast<Eigen::Index>(n + 1));
        for (size_t k = 0; k <= n; ++k)
            z(static_cast<Eigen::Index>(k)) = c[k] * std::pow(w0, k) / c.front();
        Eigen::PolynomialSolver<double, Eigen::Dynamic> solver;
        solver.compute(z);
        for (Eigen::Index i = 0; i < solver.roots().size(); ++i) {
            cplx r = solver.roots()(i) * w0;
            // An imaginary part below 1e-13 of the magnitude is rounded away, so root_q sees a
            // real root and gives 0.
            if (std::abs(r.imag()) < 1e-13 * std::abs(r)) r = r.real();
            roots.push_back(r);
        }
    }
    // Ascending magnitude; equal magnitudes, as in conjugate pairs, put the negative imaginary
    // part first.
    std::sort(roots.begin(), roots.end(), [](cplx x, cplx y) {
        if (std::abs(x) != std::abs(y)) return std::abs(x) < std::abs(y);
        return x.imag() < y.imag();
    });
    return roots;
}

cplx evaluate(const std::vector<double>& num, const std::vector<double>& den, cplx s) {
    auto horner = [s](const std::vector<double>& c) {
        cplx v = 0;
        // Horner from the highest power down; an empty vector evaluates to 0.
        for (auto it = c.rbegin(); it != c.rend(); ++it) v = v * s + *it;
        return v;
    };
    return horner(num) / horner(den);
}

double root_hz(cplx r) { return std::abs(r) / (2 * std::numbers::pi); }

double root_q(cplx r) {
    if (r.imag() == 0) return 0;
    // For the pair -1 ± j√3, |r| = 2 and |Re r| = 1, so Q = 1.
    return std::abs(r) / (2 * std::abs(r.real()));
}

std::vector<double> plot_frequencies(const std::vector<cplx>& poles, const std::vector<cplx>& zeros,
                                     int per_decade) {
    double lo = INFINITY, hi = 0;
    for (const auto* set : {&poles, &zeros})
        for (cplx r : *set) {
            const double f = root_hz(r);
            // Zero roots have no place on a log axis and are skipped; with none left, hi stays 0
            // and the default range holds.
            if (f <= 0 || !std::isfinite(f)) continue;
            lo = std::min(lo, f);
            hi = std::max(hi, f);
        }
    int first = 0, last = 9;  // 1 Hz to 1 GHz
    if (hi > 0) {
        // The 1e-9 keeps exact powers of ten whole. With lo = 159 Hz and hi = 1592 Hz, first =
        // floor(2.2 - 1) = 1 and last = ceil(3.2 + 1) = 5, which gives 80 steps and 81 points from
        // 10 Hz to 100 kHz.
        first = static_cast<int>(std::floor(std::log10(lo) - 1 + 1e-9));
        last = static_cast<int>(std::ceil(std::log10(hi) + 1 - 1e-9));
        // Roots a few decades beyond any circuit's range would give a plot of
        // nothing but asymptotes.
        first = std::max(first, -6);
        // At least one decade, and never above 1e15 Hz.
        last = std::min(std::max(last, first + 1), 15);
    }
    std::vector<double> f;
    const int steps = (last - first) * per_decade;
    for (int i = 0; i <= steps; ++i)
        f.push_back(std::pow(10.0, first + static_cast<double>(i) / per_decade));
    return f;
}

std::vector<ResponsePoint> response(const std::vector<double>& frequencies,
                                    const std::vector<cplx>& h) {
    std::vector<ResponsePoint> out;
    double previous = 0;
    // Stops at the shorter of the two inputs.
    for (size_t i = 0; i < frequencies.size() && i < h.size(); ++i) {
        double deg = std::arg(h[i]) * 180 / std::numbers::pi;
        if (!out.empty() && std::isfinite(previous))
            deg += 360 * std::round((previous - deg) / 360);
        out.push_back({frequencies[i], 20 * std::log10(std::abs(h[i])), deg});
        // A non-finite phase never becomes the reference for later points.
        if (std::isfinite(deg)) previous = deg;
    }
    return out;
}

namespace {

// First (or last) power with a non-zero coefficient; -1 when none.
int end_power(const std::vector<double>& c, bool lowest) {
    if (lowest) {
        for (size_t i = 0; i < c.size(); ++i)
            if (c[i] != 0) return static_cast<int>(i);
    } else {
        // i-- > 0 counts down to index 0 without wrapping the unsigned index.
        for (size_t i = c.size(); i-- > 0;)
            if (c[i] != 0) return static_cast<int>(i);
    }
    return -1;
}

Asymptote asymptote(const std::vector<double>& num, const std::vector<double>& den, bool low) {
    const int pn = end_power(num, low), pd = end_power(den, low);
    // A polynomial with no non-zero coefficient gives the default, undefined asymptote.
    if (pn < 0 || pd < 0) return {};
    // For num [0, 1] and den [1, 1], low gives gain 1 and power 1 (s), and high gives gain 1 and
    // power 0.
    return {num[pn] / den[pd], pn - pd, true};
}

}  // namespace

Asymptote low_frequency(const std::vector<double>& num, const std::vector<double>& den) {
    return asymptote(num, den, true);
}

Asymptote high_frequency(const std::vector<double>& num, const std::vector<double>& den) {
    return asymptote(num, den, false);
}

}  // namespace tarvel::numeric
