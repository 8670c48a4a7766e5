// The numeric system G + sC, its generalized eigenvalues and its response.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <numbers>

#include <Eigen/Eigenvalues>
#include <Eigen/LU>

#include "common/factors.h"
#include "numeric/numeric.h"

namespace tarvel::numeric {

namespace {

// One signed term of an expression string: its value without s and its
// power of s; nullopt when a symbol has no value.
struct TermValue {
    // The sign times the numeric and non-k symbol factors, while s is only counted in s_power.
    double value = 0;
    int s_power = 0;
    // Set when any factor's name starts with 'k'; those factors go into k_value, not value, so
    // callers can drop or rescale them.
    bool has_k = false;
    double k_value = 1;  // the product of the k factors' values
};

// Strips one leading sign, counts powers of s, and multiplies numeric factors and symbol values;
// it returns nullopt as soon as a symbol has no value.
std::optional<TermValue> term_of(std::string_view term, const Values& values) {
    TermValue t;
    bool negative = false;
    if (!term.empty() && (term[0] == '+' || term[0] == '-')) {
        negative = term[0] == '-';
        term.remove_prefix(1);
    }
    // Every 's' character counts, including one inside a symbol name such as "sC1".
    for (char c : term) t.s_power += c == 's';
    double product = 1;
    const bool known = for_each_factor(term, [&](std::string_view factor) {
        if (factor.empty()) return true;
        // A factor starting with a digit is a number, and strtod reads its leading numeric part.
        if (std::isdigit(static_cast<unsigned char>(factor[0]))) {
            product *= std::strtod(std::string(factor).c_str(), nullptr);
            return true;
        }
        auto v = value_of_symbol(factor, values);
        if (!v) return false;
        if (factor[0] == 'k') {
            t.has_k = true;
            t.k_value *= *v;
        } else {
            product *= *v;
        }
        return true;
    });
    if (!known) return std::nullopt;
    t.value = negative ? -product : product;
    return t;
}

// The terms of expr but zero ones; false when f refuses one.
template <typename F>
bool for_each_nonzero_term(std::string_view expr, F&& f) {
    // Terms spelled "0", "+0" or "-0" are skipped before f sees them, so they never need values.
    return for_each_term(expr, [&](std::string_view term) {
        return term == "0" || term == "+0" || term == "-0" || f(term);
    });
}

}  // namespace

// Tries the exact name first; a name of two or more characters starting with 's' is then retried
// without it, so "sC1" finds C1.
std::optional<double> value_of_symbol(std::string_view name, const Values& values) {
    for (const auto& v : values)
        if (v.name == name) return v.value;
    // Tables that keep capacitors without their s.
    if (name.size() > 1 && name[0] == 's')
        for (const auto& v : values)
            if (v.name == name.substr(1)) return v.value;
    return std::nullopt;
}

// Entry p of the result is the sum of value × k_value over the terms with s^p. For example, terms
// in s^0 and s^2 only give three entries with entry 1 at 0; only zero terms give {0}.
std::optional<std::vector<double>> coefficients(std::string_view expr, const Values& values) {
    std::vector<double> c;
    bool ok = for_each_nonzero_term(expr, [&](std::string_view term) {
        auto t = term_of(term, values);
        if (!t) return false;
        // New slots are filled with zero, so skipped powers stay 0.
        if (static_cast<int>(c.size()) <= t->s_power) c.resize(t->s_power + 1, 0.0);
        c[t->s_power] += t->value * t->k_value;
        return true;
    });
    if (!ok) return std::nullopt;
    if (c.empty()) c.push_back(0.0);
    return c;
}

// Splits each entry into its s^0 part (G) and s^1 part (C), and the sources into b. A higher
// power, an unknown symbol or a row of the wrong length makes the whole build nullopt. Extra
// sources are ignored, and missing ones leave b at zero.
std::optional<Pencil> build_pencil(const std::vector<std::vector<std::string>>& matrix,
                                   const std::vector<std::string>& sources, const Values& values,
                                   KSymbols k) {
    const auto n = static_cast<Eigen::Index>(matrix.size());
    Pencil p{Eigen::MatrixXd::Zero(n, n), Eigen::MatrixXd::Zero(n, n), Eigen::VectorXd::Zero(n)};
    // `c` is null for sources, so a term in s there is refused.
    auto add = [&](std::string_view entry, double& g, double* c) {
        return for_each_nonzero_term(entry, [&](std::string_view term) {
            auto t = term_of(term, values);
            if (!t || t->s_power > 1) return false;
            // Ideal: k terms are dropped entirely.
            if (t->has_k && k == KSymbols::ideal) return true;
            // Finite GBP: a k term must have no s and goes into C divided by 2π, so a term of
            // value 3 with k_value 2π adds 3 to C.
            if (t->has_k && k == KSymbols::finite_gbp) {
                if (t->s_power != 0 || !c) return false;
                *c += t->value * t->k_value / (2 * std::numbers::pi);
                return true;
            }
            const double v = t->value * t->k_value;
            if (t->s_power == 0) {
                g += v;
            } else {
                if (!c) return false;
                *c += v;
            }
            return true;
        });
    };
    for (Eigen::Index i = 0; i < n; ++i) {
        if (static_cast<Eigen::Index>(matrix[i].size()) != n) return std::nullopt;
        for (Eigen::Index j = 0; j < n; ++j)
            if (!add(matrix[i][j], p.G(i, j), &p.C(i, j))) return std::nullopt;
        if (i < static_cast<Eigen::Index>(sources.size()) && !add(sources[i], p.b(i), nullptr))
            return std::nullopt;
    }
    return p;
}

// Builds [[G, b], [cᵀ, 0]] with C bordered by zeros. Its determinant is −cᵀ·adj(G + sC)·b, so
// pencil_roots on the result finds the response's numerator roots. `c` must have n entries.
void border(const Pencil& p, const Eigen::VectorXd& c, Eigen::MatrixXd& G, Eigen::MatrixXd& C) {
    const Eigen::Index n = p.G.rows();
    G = Eigen::MatrixXd::Zero(n + 1, n + 1);
    C = Eigen::MatrixXd::Zero(n + 1, n + 1);
    G.topLeftCorner(n, n) = p.G;
    C.topLeftCorner(n, n) = p.C;
    G.col(n).head(n) = p.b;
    G.row(n).head(n) = c.transpose();
}

// Finite roots of det(G0 + sC0), sorted by magnitude and then by imaginary part. An empty matrix
// gives no roots; a singular pencil, a zero row or column, or a solver failure gives nullopt.
std::optional<std::vector<cplx>> pencil_roots(const Eigen::MatrixXd& G0,
                                              const Eigen::MatrixXd& C0) {
    const Eigen::Index n = G0.rows();
    std::vector<cplx> roots;
    if (n == 0) return roots;
    // s = w0 z brings G and C to one scale; rows and columns are then
    // scaled by powers of two, which changes no eigenvalue but evens out
    // entries that span many decades (conductances beside unit entries).
    const double gn = G0.cwiseAbs().maxCoeff(), cn = C0.cwiseAbs().maxCoeff();
    // For example, gn = 1e-3 and cn = 1e-12 give w0 = 1e9, so the scaled C also peaks at 1e-3; if
    // either matrix is all zero, w0 is 1.
    const double w0 = (gn > 0 && cn > 0) ? gn / cn : 1.0;
    Eigen::MatrixXd G = G0, C = C0 * w0;
    // frexp writes m = f·2^e with f in [0.5, 1), so each pass brings every row's and then every
    // column's largest entry, over G and C together, into [0.5, 1) exactly.
    for (int pass = 0; pass < 4; ++pass) {
        for (Eigen::Index i = 0; i < n; ++i) {
            double m = std::max(G.row(i).cwiseAbs().maxCoeff(), C.row(i).cwiseAbs().maxCoeff());
            if (m == 0) return std::nullopt;  // a zero row: det is identically zero
            int e;
            std::frexp(m, &e);
            G.row(i) = G.row(i) * std::ldexp(1.0, -e);
            C.row(i) = C.row(i) * std::ldexp(1.0, -e);
        }
        for (Eigen::Index j = 0; j < n; ++j) {
            double m = std::max(G.col(j).cwiseAbs().maxCoeff(), C.col(j).cwiseAbs().maxCoeff());
            if (m == 0) return std::nullopt;
            int e;
            std::frexp(m, &e);
            G.col(j) = G.col(j) * std::ldexp(1.0, -e);
            C.col(j) = C.col(j) * std::ldexp(1.0, -e);
        }
    }
    // A singular pencil has det(G + zC) = 0 for every z: try one z off any axis.
    {
        Eigen::MatrixXcd probe = G.cast<cplx>() + cplx(0.3711, 0.6173) * C.cast<cplx>();
        Eigen::FullPivLU<Eigen::MatrixXcd> lu(probe);
        lu.setThreshold(1e-13);
        if (lu.rank() < n) return std::nullopt;
    }
    // Solving Gx = λ(−C)x makes each λ a root of det(G + λC) in the scaled variable z; no
    // eigenvectors are computed.
    Eigen::GeneralizedEigenSolver<Eigen::MatrixXd> ges(G, -C, false);
    if (ges.info() != Eigen::Success) return std::nullopt;
    const auto alphas = ges.alphas();
    const auto betas = ges.betas();
    for (Eigen::Index i = 0; i < n; ++i) {
        const cplx a = alphas(i);
        const double b = betas(i);
        // Infinite eigenvalues (C singular) come with a beta at the
        // rounding level of the scaled entries.
        if (std::abs(b) <= 1e-11 * std::abs(a) || b == 0) continue;
        cplx z = a / b;
        // Snapping tiny magnitudes to zero and tiny imaginary parts to real lets real roots and
        // conjugate pairs compare exactly.
        if (std::abs(z) < 1e-13) z = 0;
        if (std::abs(z.imag()) < 1e-13 * std::abs(z)) z = z.real();
        // Multiplying by w0 undoes s = w0·z.
        roots.push_back(z * w0);
    }
    std::sort(roots.begin(), roots.end(), [](cplx x, cplx y) {
        if (std::abs(x) != std::abs(y)) return std::abs(x) < std::abs(y);
        return x.imag() < y.imag();
    });
    return roots;
}

// Each zero cancels the first pole within 1e-7 of the larger magnitude. For example, pole −1000
// and zero −1000.00005 differ by 5e-5 ≤ 1e-4, so both are removed. Because i is not advanced after
// an erase, the next zero slides into place. Returns the number of pairs removed.
int cancel_pairs(std::vector<cplx>& poles, std::vector<cplx>& zeros) {
    int cancelled = 0;
    for (size_t i = 0; i < zeros.size();) {
        size_t best = poles.size();
        for (size_t j = 0; j < poles.size(); ++j) {
            const double scale = std::max(std::abs(poles[j]), std::abs(zeros[i]));
            if (std::abs(poles[j] - zeros[i]) <= 1e-7 * scale) {
                best = j;
                break;
            }
        }
        if (best == poles.size()) {
            ++i;
            continue;
        }
        poles.erase(poles.begin() + static_cast<std::ptrdiff_t>(best));
        zeros.erase(zeros.begin() + static_cast<std::ptrdiff_t>(i));
        ++cancelled;
    }
    return cancelled;
}

// Solves (G + sC)x = b by partial-pivot LU and returns num·x, divided by den·x when a denominator
// is given. Eigen's dot conjugates its first operand, which is real here.
cplx evaluate(const Pencil& p, const LinearRatio& f, cplx s) {
    Eigen::MatrixXcd a = p.G.cast<cplx>() + s * p.C.cast<cplx>();
    Eigen::VectorXcd x = a.partialPivLu().solve(p.b.cast<cplx>());
    cplx num = f.num.cast<cplx>().dot(x);
    if (!f.den) return num;
    return num / f.den->cast<cplx>().dot(x);
}

}  // namespace tarvel::numeric
