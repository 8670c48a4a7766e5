// The matrix as interned terms, and the order in which its columns are
// expanded.
#include <sys/mman.h>

#include <algorithm>
#include <map>
#include <unordered_map>

#include "algebra/algebra.h"
#include "common/fatal.h"
#include "common/stage_tag.h"
#include "engine/run.h"

namespace tarvel::engine {

void EngineRun::out_of_memory() { tarvel::out_of_memory(stage_name(Stage::rad2), "mem_check"); }

// A term whose body starts with "1" but goes on ("10", "1*G1") is unity
// inside the reference's products, yet it stands written as it is when every
// other term of its transversal is unity as well, and which one then stands
// depends on the order in which the reference multiplies. The memoised
// expansion cannot follow that order; such matrices (hand-edited files
// only) take the reference expansion.
bool has_number_body(const SymMatrix& y) {
    const AlgebraContext text{Stage::rad2, false};
    std::string term;
    for (const auto& row : y)
        for (const std::string& e : row)
            for (std::size_t pos = 0; pos < e.size();) {
                pos = getterm(text, e, pos, term);
                const std::size_t body = (term[0] == '+' || term[0] == '-') ? 1 : 0;
                if (term.size() > body + 1 && term[body] == '1') return true;
            }
    return false;
}

void read_entries(EngineRun& run, const SymMatrix& y) {
    const std::size_t n = run.n;
    const AlgebraContext text{Stage::rad2, false};
    std::unordered_map<std::string, std::uint32_t> first_ids;
    std::vector<std::string> first_names;
    struct RawTerm {
        int sign;
        std::vector<std::uint32_t> ids;
    };
    std::vector<std::vector<std::vector<RawTerm>>> raw(n, std::vector<std::vector<RawTerm>>(n));
    std::vector<std::vector<char>> all_k(n, std::vector<char>(n, 0));
    bool all_k_by_count_only = false;
    std::string term, factor;
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            const std::string& e = y[r][c];
            if (is_zero(e)) continue;
            bool every_term_k = true;
            for (std::size_t pos = 0; pos < e.size();) {
                pos = getterm(text, e, pos, term);
                if (term[0] != '+' && term[0] != '-') term.insert(term.begin(), '+');
                RawTerm rt;
                rt.sign = term[0] == '-' ? -1 : 1;
                const std::string_view body = std::string_view(term).substr(1);
                if (body.find('k') == std::string_view::npos) every_term_k = false;
                if (!(body.size() > 0 && body[0] == '1')) {
                    for (std::size_t at = 0; at < term.size();) {
                        at = getfactor(term, at, factor);
                        auto [it, fresh] = first_ids.try_emplace(
                            factor, static_cast<std::uint32_t>(first_names.size()));
                        if (fresh) first_names.push_back(factor);
                        rt.ids.push_back(it->second);
                    }
                }
                raw[r][c].push_back(std::move(rt));
            }
            if (run.error_analysis && count_char(e, 'k') == count_terms(e)) {
                all_k[r][c] = 1;
                if (!every_term_k) all_k_by_count_only = true;
            }
        }
    }
    // An entry made only of k terms already meets a k term in every product
    // with another such entry; only entries whose k count matches their term
    // count by accident need the transversal rule tracked separately.
    run.track_all_k_entries = all_k_by_count_only;

    std::vector<std::uint32_t> by_name(first_names.size());
    for (std::uint32_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
    // char_traits<char> compares bytes as unsigned values, as memcmp does
    std::sort(by_name.begin(), by_name.end(),
              [&](std::uint32_t a, std::uint32_t b) { return first_names[b] < first_names[a]; });
    std::vector<std::uint32_t> remap(first_names.size());
    FactorTable& ft = run.factors;
    for (std::uint32_t i = 0; i < by_name.size(); ++i) {
        remap[by_name[i]] = i;
        ft.names.push_back(first_names[by_name[i]]);
    }
    const std::size_t f = ft.names.size();
    ft.has_k.assign(f, 0);
    ft.prefix_clash.assign(f, 0);
    ft.random.resize(f);
    for (std::size_t i = 0; i < f; ++i) {
        ft.has_k[i] = ft.names[i].find('k') != std::string::npos;
        ft.random[i] = mix64(i * 0x632be59bd9b4e019ULL + 12345);
        if (ft.names[i] == "0") ft.zero_id = i;
    }
    // Names in descending order: every extension of name i stands before it.
    for (std::size_t i = 0; i < f; ++i) {
        const std::string& s = ft.names[i];
        for (std::size_t j = i; j-- > 0;) {
            const std::string& g = ft.names[j];
            if (g.compare(0, s.size(), s) != 0) break;
            if (g.size() > s.size() &&
                static_cast<unsigned char>(g[s.size()]) < static_cast<unsigned char>('*'))
                ft.prefix_clash[i] = ft.prefix_clash[j] = 1;
        }
    }

    run.entries.assign(n, std::vector<Entry>(n));
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            std::map<std::vector<std::uint32_t>, long long> collected;
            for (auto& rt : raw[r][c]) {
                for (auto& id : rt.ids) id = remap[id];
                std::sort(rt.ids.begin(), rt.ids.end());
                collected[rt.ids] += rt.sign;
            }
            for (auto& [ids, coef] : collected) {
                if (coef == 0) continue;
                EntryTerm et;
                et.ids = ids;
                et.coef = coef;
                for (auto id : ids) {
                    et.hash += ft.random[id];
                    if (run.error_analysis && ft.has_k[id]) et.marks |= mark_k_term;
                }
                if (run.track_all_k_entries && all_k[r][c]) {
                    et.marks |= mark_all_k_entry;
                    et.hash += all_k_entry_hash;
                }
                run.entries[r][c].terms.push_back(std::move(et));
            }
        }
    }
}

// Each step takes the column after which the fewest touched rows still wait
// for later columns; ties go to the column with fewer entries.
std::vector<std::size_t> column_order(const EngineRun& run) {
    const std::size_t n = run.n;
    std::vector<std::size_t> remaining(n, 0);  // unprocessed nonzero columns per row
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c < n; ++c)
            if (!run.entries[r][c].terms.empty()) ++remaining[r];
    std::vector<char> touched(n, 0), done(n, 0);
    std::vector<std::size_t> order;
    for (std::size_t step = 0; step < n; ++step) {
        std::size_t best = SIZE_MAX, best_frontier = SIZE_MAX, best_rows = SIZE_MAX;
        for (std::size_t c = 0; c < n; ++c) {
            if (done[c]) continue;
            std::size_t frontier = 0, rows = 0;
            for (std::size_t r = 0; r < n; ++r) {
                const bool here = !run.entries[r][c].terms.empty();
                rows += here;
                const bool t = touched[r] || here;
                const std::size_t left = remaining[r] - (here ? 1 : 0);
                if (t && left > 0) ++frontier;
            }
            if (frontier < best_frontier || (frontier == best_frontier && rows < best_rows)) {
                best = c;
                best_frontier = frontier;
                best_rows = rows;
            }
        }
        done[best] = 1;
        order.push_back(best);
        for (std::size_t r = 0; r < n; ++r)
            if (!run.entries[r][best].terms.empty()) {
                touched[r] = 1;
                --remaining[r];
            }
    }
    return order;
}

bool column_order_odd(const EngineRun& run) {
    bool odd = false;
    for (std::size_t a = 0; a < run.n; ++a)
        for (std::size_t b = a + 1; b < run.n; ++b)
            if (run.order[a] > run.order[b]) odd = !odd;
    return odd;
}

// The longest product has, per column, the longest term of that column.
std::size_t packed_words(EngineRun& run) {
    const FactorTable& ft = run.factors;
    const std::size_t f = ft.names.size();
    for (auto a : ft.prefix_clash)
        if (a) return SIZE_MAX;
    Packing& pk = run.packing;
    pk.top = static_cast<std::uint32_t>(f);
    pk.bits = 1;
    while ((std::size_t(1) << pk.bits) <= f) ++pk.bits;
    pk.per_word = 64 / pk.bits;
    pk.mask = (std::uint64_t(1) << pk.bits) - 1;
    std::size_t longest = 0;
    for (std::size_t c = 0; c < run.n; ++c) {
        std::size_t col = 0;
        for (std::size_t r = 0; r < run.n; ++r)
            for (const auto& t : run.entries[r][c].terms) col = std::max(col, t.ids.size());
        longest += col;
    }
    return (longest + pk.per_word - 1) / pk.per_word;
}

void advise_huge_pages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t huge = std::uintptr_t(1) << 21;
    if (bytes < 4 * huge) return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace tarvel::engine
