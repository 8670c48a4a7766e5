// Numbers in the frequency domain for the report written after a run: the
// numeric system G + sC from the matrix entries and the values, poles and
// zeros as generalized eigenvalues of that pencil, and the frequency
// response with the phase unwrapped.
//
// Every matrix entry is a sum of signed single symbols, each at most one
// power of s, so the matrix is G + sC exactly. The zeros of a linear form
// c.V of the unknowns are those of det [[G + sC, b], [c, 0]], which is again
// linear in s: poles and zeros both come from a pencil, never from the roots
// of an expanded polynomial, whose coefficients may span many decades.
#pragma once

#include <complex>
#include <optional>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include <Eigen/Dense>

#include "common/handoff.h"

namespace tarvel::numeric {

using cplx = std::complex<double>;
using Values = std::vector<NamedValue>;

// The value of a symbol as it stands in a term (sC1, G1, k1); nullopt when
// the run gave it none.
std::optional<double> value_of_symbol(std::string_view name, const Values& values);

// Coefficients by power of s (index = power) of an expression string whose
// terms hold s at any power; nullopt when a symbol has no value. An "s"
// counts wherever it stands in a term, as the reports count it.
std::optional<std::vector<double>> coefficients(std::string_view expr, const Values& values);

// How the op amps' k symbols (1/GBP in Hz) enter the numeric system.
enum class KSymbols {
    as_values,   // k stands for its value, like any other symbol
    ideal,       // k = 0: infinite open-loop gain
    finite_gbp,  // k is 1/A(s) = s/(2 pi GBP): it goes to C with k/(2 pi)
};

struct Pencil {
    Eigen::MatrixXd G, C;  // Y = G + sC
    Eigen::VectorXd b;     // the source vector
};

// nullopt when an entry holds a symbol without value or a term with s more
// than once.
std::optional<Pencil> build_pencil(const std::vector<std::vector<std::string>>& matrix,
                                   const std::vector<std::string>& sources, const Values& values,
                                   KSymbols k = KSymbols::as_values);

// The finite generalized eigenvalues s of det(G + sC) = 0, in ascending
// magnitude. nullopt when the pencil is singular (det identically zero).
std::optional<std::vector<cplx>> pencil_roots(const Eigen::MatrixXd& G, const Eigen::MatrixXd& C);

// G and C bordered by the source b (a last column) and the row c: the
// determinant of G + sC bordered is -det(G + sC) times c.V.
void border(const Pencil& p, const Eigen::VectorXd& c, Eigen::MatrixXd& G, Eigen::MatrixXd& C);

// The function as a ratio of two linear forms of the unknowns,
// num.V / den.V; without `den` the function is num.V itself.
struct LinearRatio {
    Eigen::VectorXd num;
    std::optional<Eigen::VectorXd> den;
};

// Nodes of a netlist that named them: the unknown (V5) and the name (out).
using NodeNames = std::vector<std::pair<std::string, std::string>>;

// Recognises an equation that is a ratio of sums of (number times) unknowns,
// V(a) and V(a,b) included, by number or by a node's name: "V3/V1",
// "(V2-V3)/V1", "V(2,3)", "2*V4", "V(out)/V(in)", "V(out,gnd)". Other
// equations give nullopt.
std::optional<LinearRatio> linear_ratio(std::string_view equation,
                                        const std::vector<std::string>& unknowns,
                                        const NodeNames& node_names = {});

// Roots of a polynomial (coefficients by ascending power), in ascending
// magnitude; zero roots included. For functions that are no linear ratio.
std::vector<cplx> polynomial_roots(const std::vector<double>& c);

// Removes the pole and zero pairs that coincide (common factors); returns
// how many pairs went.
int cancel_pairs(std::vector<cplx>& poles, std::vector<cplx>& zeros);

// Value of the function at s for a linear ratio: solves (G + sC) V = b.
cplx evaluate(const Pencil& p, const LinearRatio& f, cplx s);
// Value of a ratio of polynomials at s.
cplx evaluate(const std::vector<double>& num, const std::vector<double>& den, cplx s);

// Frequencies for a plot: a decade below the lowest non-zero pole or zero
// frequency to a decade above the highest (1 Hz to 1 GHz without any), on
// whole decades, `per_decade` points in each.
std::vector<double> plot_frequencies(const std::vector<cplx>& poles, const std::vector<cplx>& zeros,
                                     int per_decade = 20);

struct ResponsePoint {
    double f;        // Hz
    double db;       // 20 log10 |H|
    double degrees;  // unwrapped phase
};

// Magnitude and phase of `h` at each frequency, the phase unwrapped from the
// first point on (each step the smallest turn from the one before).
std::vector<ResponsePoint> response(const std::vector<double>& frequencies,
                                    const std::vector<cplx>& h);

// The leading behaviour of N/D at s -> 0 or s -> infinity: gain * s**power.
struct Asymptote {
    double gain = 0;
    int power = 0;
    bool defined = false;  // false when N or D is zero
};
Asymptote low_frequency(const std::vector<double>& num, const std::vector<double>& den);
Asymptote high_frequency(const std::vector<double>& num, const std::vector<double>& den);

// Frequency in Hz of a root, and Q of a complex pair (0 for a real root).
double root_hz(cplx r);
double root_q(cplx r);

}  // namespace tarvel::numeric
