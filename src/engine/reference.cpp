// Determinant expansion by transversals.
//
// Every choice of distinct rows, one per column, that meets only non-zero
// entries is visited depth first; the chosen entries are multiplied, the
// product gets the sign of the permutation, and all products are joined into
// one string that is reduced once at the end, where they cancel.
#include "engine/reference.h"

#include <algorithm>

namespace tarvel {

namespace {

// One chosen entry of a transversal: its row, its term count and its column.
struct Choice {
    int row = 0;
    size_t count = 0;
    int col = 0;
};

struct Expansion {
    const AlgebraContext& ctx;
    const std::vector<std::vector<std::string>>& y;
    size_t n;
    std::vector<std::vector<size_t>> count;  // term counts of y
    std::vector<Choice> perm;
    std::vector<size_t> P;  // P[j]: 1-based row chosen for column position j (1-based)
    std::string det;
};

void add_det_term(Expansion& e) {
    const size_t n = e.n;
    for (size_t i = 0; i < n; ++i) {
        size_t row = e.P[i + 1] - 1;
        e.perm[i] = Choice{static_cast<int>(row), e.count[row][i], static_cast<int>(i)};
    }

    // Two entries made only of k terms give a product of second order in k.
    if (e.ctx.error_analysis) {
        int pure_k = 0;
        for (size_t i = 0; i < n; ++i) {
            const std::string& entry = e.y[e.perm[i].row][i];
            if (count_char(entry, 'k') == e.perm[i].count && ++pure_k == 2) return;
        }
    }

    bool odd = false;
    for (size_t a = 0; a < n; ++a)
        for (size_t b = a + 1; b < n; ++b)
            if (e.perm[a].row > e.perm[b].row) odd = !odd;

    // Short entries first keeps the intermediate products short.
    std::stable_sort(e.perm.begin(), e.perm.end(),
                     [](const Choice& a, const Choice& b) { return a.count < b.count; });

    std::string product = e.y[e.perm[0].row][e.perm[0].col];
    for (size_t i = 1; i < n; ++i)
        product = multiply(e.ctx, e.y[e.perm[i].row][e.perm[i].col], product);
    if (odd) negate(product);
    e.det += product;
}

void enumerate_perms(Expansion& e) {
    const size_t n = e.n;
    // cand[c] lists the 1-based rows with a non-zero entry in column c, then 0.
    std::vector<std::vector<size_t>> cand(n + 1);
    for (size_t c = 1; c <= n; ++c) {
        for (size_t i = 1; i <= n; ++i)
            if (!is_zero(e.y[i - 1][c - 1])) cand[c].push_back(i);
        if (cand[c].empty()) return;  // a zero column: the determinant is zero
        cand[c].push_back(0);
    }
    std::vector<size_t> choice(n + 1, 1);  // 1-based index into cand[c]
    std::vector<char> used(n + 1, 0);
    e.P.assign(n + 1, 0);

    e.P[1] = cand[1][0];
    used[e.P[1]] = 1;
    size_t j = 2;
    for (;;) {
        size_t r = cand[j][choice[j] - 1];
        if (r == 0) {
            if (j == 1) return;
            choice[j] = 1;
            --j;
            used[e.P[j]] = 0;
            ++choice[j];
            continue;
        }
        if (used[r]) {
            ++choice[j];
            continue;
        }
        e.P[j] = r;
        used[r] = 1;
        if (j < n) {
            ++j;
            continue;
        }
        add_det_term(e);
        // Only one row was free for the last column: step back two columns' worth.
        used[e.P[n - 1]] = 0;
        used[e.P[n]] = 0;
        choice[n] = 1;
        ++choice[n - 1];
        j = n - 1;
    }
}

}  // namespace

std::string expand_det(const AlgebraContext& ctx, const std::vector<std::vector<std::string>>& y) {
    const size_t n = y.size();
    if (n == 0) return "+1";  // the empty product
    if (n == 1) return y[0][0];
    Expansion e{ctx, y, n, {}, std::vector<Choice>(n), {}, {}};
    e.count.assign(n, std::vector<size_t>(n, 0));
    for (size_t i = 0; i < n; ++i)
        for (size_t c = 0; c < n; ++c) e.count[i][c] = count_terms(y[i][c]);
    enumerate_perms(e);
    return std::move(e.det);
}

std::string expand_det_reference(const AlgebraContext& ctx,
                                 const std::vector<std::vector<std::string>>& y) {
    std::string det = expand_det(ctx, y);
    reduce(ctx, det);
    return det;
}

}  // namespace tarvel
