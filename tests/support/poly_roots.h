// An independent root finder for checking poles and zeros: the Aberth
// iteration in long double on a polynomial given by its coefficients,
// after scaling s so that the first and last coefficients are alike.
#pragma once

#include <cmath>
#include <complex>
#include <vector>

namespace tarvel_test {

using lcplx = std::complex<long double>;

// Roots of sum c[k] s**k (zero roots included).
inline std::vector<lcplx> aberth_roots(std::vector<long double> c) {
    while (!c.empty() && c.back() == 0) c.pop_back();
    std::vector<lcplx> roots;
    size_t low = 0;
    while (low < c.size() && c[low] == 0) ++low;
    roots.assign(low, lcplx(0));
    c.erase(c.begin(), c.begin() + static_cast<long>(low));
    if (c.size() < 2) return roots;
    const size_t n = c.size() - 1;
    const long double w0 = std::pow(std::fabs(c.front() / c.back()), 1.0L / n);
    std::vector<long double> a(n + 1);
    for (size_t k = 0; k <= n; ++k)
        a[k] = c[k] * std::pow(w0, static_cast<long double>(k)) / c.back();
    auto eval = [&](lcplx z, lcplx& d) {
        lcplx p = 0;
        d = 0;
        for (size_t k = n + 1; k-- > 0;) {
            d = d * z + p;
            p = p * z + a[k];
        }
        return p;
    };
    std::vector<lcplx> z(n);
    for (size_t k = 0; k < n; ++k) z[k] = std::polar(1.0L, 6.283185307179586L * k / n + 0.4L);
    for (int iter = 0; iter < 2000; ++iter) {
        long double change = 0;
        for (size_t k = 0; k < n; ++k) {
            lcplx d;
            const lcplx p = eval(z[k], d);
            if (p == lcplx(0)) continue;
            const lcplx w = p / d;
            lcplx sum = 0;
            for (size_t j = 0; j < n; ++j)
                if (j != k) sum += 1.0L / (z[k] - z[j]);
            const lcplx step = w / (1.0L - w * sum);
            z[k] -= step;
            change = std::max(change, std::abs(step) / std::max(std::abs(z[k]), 1e-30L));
        }
        if (change < 1e-17L) break;
    }
    for (auto& r : z) roots.push_back(r * w0);
    return roots;
}

}  // namespace tarvel_test
