#include "rad2/fastdet.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <unordered_map>

#include "algebra/algebra.h"
#include "common/fatal.h"
#include "common/platform.h"
#include "common/stage_tag.h"
#include "rad2/rad2.h"

namespace tarvel {

namespace {

// ---------------------------------------------------------------------------
// Text helpers.

bool is_sign(char c) { return c == '+' || c == '-'; }

std::size_t sign_count(std::string_view e) {
    return static_cast<std::size_t>(std::count_if(e.begin(), e.end(), is_sign));
}

std::size_t k_count(std::string_view e) { return static_cast<std::size_t>(std::count(e.begin(), e.end(), 'k')); }

// The terms of an expression string, each with its sign; a term runs from
// one sign to the next.
std::vector<std::string_view> split_terms(std::string_view e) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    while (pos < e.size()) {
        std::size_t next = pos + 1;
        while (next < e.size() && !is_sign(e[next])) ++next;
        out.push_back(e.substr(pos, next - pos));
        pos = next;
    }
    return out;
}

std::vector<std::string_view> split_factors(std::string_view body) {
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    for (;;) {
        std::size_t star = body.find('*', pos);
        if (star == std::string_view::npos) {
            out.push_back(body.substr(pos));
            return out;
        }
        out.push_back(body.substr(pos, star - pos));
        pos = star + 1;
    }
}

bool bytes_less(std::string_view a, std::string_view b) {
    // char_traits<char> compares bytes as unsigned values, as memcmp does
    return a < b;
}

// ---------------------------------------------------------------------------
// Fast engine.

constexpr std::uint8_t flag_k = 1;  // the term carries a k factor (error analysis only)
constexpr std::uint8_t flag_z = 2;  // the term went through an entry made only of k terms

std::uint64_t mix64(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

const std::uint64_t z_hash = mix64(0xfeedfacecafef00dULL);

// Factor names interned once; ids follow descending byte order of the names,
// so a term whose ids ascend lists its factors as the canonical form does.
struct FactorTable {
    std::vector<std::string> names;
    std::vector<std::uint8_t> has_k;
    // a proper prefix of another factor that continues with a byte below
    // "*": joined bodies then order differently from the factor lists
    std::vector<std::uint8_t> awkward;
    std::vector<std::uint64_t> random;
    std::size_t zero_id = SIZE_MAX;  // the factor "0", whose lone term is a zero term
};

struct EntryTerm {
    std::vector<std::uint32_t> ids;  // ascending
    long long coef = 0;
    std::uint8_t flags = 0;
    std::uint64_t hash = 0;
};

struct Entry {
    std::vector<EntryTerm> terms;  // equal bodies collected; empty when they cancel
};

struct CoefOverflow {};

// A term's factors packed into machine words: the id i is written as the
// code top - i in `bits` bits, codes in descending order (ids ascending),
// first code in the most significant bits of word 0, 0 after the last.
// Comparing the words as unsigned integers compares the factor lists.
struct Packing {
    unsigned bits = 0;
    unsigned per_word = 0;
    std::uint64_t mask = 0;
    std::uint32_t top = 0;
};

struct EngineRun {
    std::size_t n = 0;
    bool error_analysis = false;
    bool track_z = false;
    FactorTable factors;
    std::vector<std::vector<Entry>> entries;   // [row][col]
    std::vector<std::size_t> order;             // columns in expansion order
    std::size_t memory_limit = 0;
    std::size_t live_bytes = 0;                 // finished minors held
    Packing packing;
    bool count_only = false;
    FastDetStats stats;
};

[[noreturn]] void engine_out_of_memory() { out_of_memory(stage_name(Stage::rad2), "mem_check"); }

void parse_entries(EngineRun& run, const SymMatrix& y) {
    const std::size_t n = run.n;
    std::unordered_map<std::string, std::uint32_t> first_ids;
    std::vector<std::string> first_names;
    struct RawTerm {
        int sign;
        std::vector<std::uint32_t> ids;
    };
    std::vector<std::vector<std::vector<RawTerm>>> raw(n, std::vector<std::vector<RawTerm>>(n));
    std::vector<std::vector<char>> pure_k(n, std::vector<char>(n, 0));
    bool weird_pure_k = false;
    for (std::size_t r = 0; r < n; ++r) {
        for (std::size_t c = 0; c < n; ++c) {
            const std::string& e = y[r][c];
            if (is_zero(e)) continue;
            bool every_term_k = true;
            for (auto t : split_terms(e)) {
                RawTerm rt;
                rt.sign = t[0] == '-' ? -1 : 1;
                std::string_view body = is_sign(t[0]) ? t.substr(1) : t;
                if (body.find('k') == std::string_view::npos) every_term_k = false;
                if (!(body.size() > 0 && body[0] == '1')) {
                    for (auto f : split_factors(body)) {
                        auto [it, fresh] = first_ids.try_emplace(std::string(f), static_cast<std::uint32_t>(first_names.size()));
                        if (fresh) first_names.emplace_back(f);
                        rt.ids.push_back(it->second);
                    }
                }
                raw[r][c].push_back(std::move(rt));
            }
            if (run.error_analysis && k_count(e) == sign_count(e)) {
                pure_k[r][c] = 1;
                if (!every_term_k) weird_pure_k = true;
            }
        }
    }
    // An entry made only of k terms already meets a k term in every product
    // with another such entry; only entries whose k count matches their term
    // count by accident need the transversal rule tracked separately.
    run.track_z = weird_pure_k;

    std::vector<std::uint32_t> by_name(first_names.size());
    for (std::uint32_t i = 0; i < by_name.size(); ++i) by_name[i] = i;
    std::sort(by_name.begin(), by_name.end(),
              [&](std::uint32_t a, std::uint32_t b) { return bytes_less(first_names[b], first_names[a]); });
    std::vector<std::uint32_t> remap(first_names.size());
    FactorTable& ft = run.factors;
    for (std::uint32_t i = 0; i < by_name.size(); ++i) {
        remap[by_name[i]] = i;
        ft.names.push_back(first_names[by_name[i]]);
    }
    const std::size_t f = ft.names.size();
    ft.has_k.assign(f, 0);
    ft.awkward.assign(f, 0);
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
            if (g.size() > s.size() && static_cast<unsigned char>(g[s.size()]) < static_cast<unsigned char>('*'))
                ft.awkward[i] = ft.awkward[j] = 1;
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
                    if (run.error_analysis && ft.has_k[id]) et.flags |= flag_k;
                }
                if (run.track_z && pure_k[r][c]) {
                    et.flags |= flag_z;
                    et.hash += z_hash;
                }
                run.entries[r][c].terms.push_back(std::move(et));
            }
        }
    }
}

// Columns in an order that keeps few rows half used: each step takes the
// column after which the fewest touched rows still wait for later columns.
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

template <class Id, class Coef>
struct Poly {
    std::vector<Coef> coef;
    std::vector<std::uint64_t> hash;
    std::vector<std::uint8_t> flags;
    std::vector<std::uint64_t> start{0};  // term i's ids are pool[start[i] .. start[i+1])
    std::vector<Id> pool;

    std::size_t size() const { return coef.size(); }
    static Poly unity() {
        Poly p;
        p.coef.push_back(1);
        p.hash.push_back(0);
        p.flags.push_back(0);
        p.start.push_back(0);
        return p;
    }
    std::size_t bytes() const {
        return coef.capacity() * sizeof(Coef) + hash.capacity() * 8 + flags.capacity() + start.capacity() * 8 +
               pool.capacity() * sizeof(Id);
    }
};

template <class Coef>
Coef checked_mul(Coef a, Coef b) {
    Coef r;
    if (__builtin_mul_overflow(a, b, &r)) throw CoefOverflow{};
    return r;
}

// Collects products into one minor: equal terms meet in an open-addressing
// table keyed by the order-free hash of their factor ids.
template <class Id, class Coef>
struct PolyBuilder {
    EngineRun& run;
    Poly<Id, Coef> p;
    std::vector<std::uint32_t> slots;  // term index + 1, 0 for free
    std::size_t mask = 0;
    std::size_t since_check = 0;

    explicit PolyBuilder(EngineRun& r, std::size_t expect) : run(r) {
        std::size_t cap = 16;
        while (cap < expect * 2 && cap < (std::size_t(1) << 26)) cap <<= 1;
        slots.assign(cap, 0);
        mask = cap - 1;
    }

    std::size_t bytes() const { return p.bytes() + slots.capacity() * 4; }

    void check_memory() {
        const std::size_t now = run.live_bytes + bytes();
        if (now > run.stats.peak_bytes) run.stats.peak_bytes = now;
        if (now > run.memory_limit) engine_out_of_memory();
    }

    void grow() {
        std::size_t cap = slots.size() * 2;
        if (run.live_bytes + bytes() + cap * 4 > run.memory_limit) engine_out_of_memory();
        slots.assign(cap, 0);
        mask = cap - 1;
        for (std::size_t i = 0; i < p.size(); ++i) {
            std::size_t s = p.hash[i] & mask;
            while (slots[s]) s = (s + 1) & mask;
            slots[s] = static_cast<std::uint32_t>(i + 1);
        }
    }

    // The new term's ids stand at the end of the pool from `from` on.
    void commit(std::size_t from, Coef c, std::uint64_t h, std::uint8_t f) {
        const std::size_t len = p.pool.size() - from;
        std::size_t s = h & mask;
        while (std::uint32_t at = slots[s]) {
            const std::size_t i = at - 1;
            if (p.hash[i] == h && p.flags[i] == f && p.start[i + 1] - p.start[i] == len &&
                (len == 0 || std::memcmp(p.pool.data() + p.start[i], p.pool.data() + from, len * sizeof(Id)) == 0)) {
                if (__builtin_add_overflow(p.coef[i], c, &p.coef[i])) throw CoefOverflow{};
                p.pool.resize(from);
                return;
            }
            s = (s + 1) & mask;
        }
        if (p.size() >= UINT32_MAX - 1) engine_out_of_memory();
        slots[s] = static_cast<std::uint32_t>(p.size() + 1);
        p.coef.push_back(c);
        p.hash.push_back(h);
        p.flags.push_back(f);
        p.start.push_back(p.pool.size());
        if (p.size() * 2 > slots.size()) grow();
        if (++since_check >= 4096) {
            since_check = 0;
            check_memory();
        }
    }

    // sign * entry * minor, term by term, truncated in k.
    void add_product(const Entry& e, const Poly<Id, Coef>& m, int sign) {
        for (const EntryTerm& et : e.terms) {
            const Coef ec = checked_mul<Coef>(static_cast<Coef>(et.coef), static_cast<Coef>(sign));
            const std::size_t el = et.ids.size();
            for (std::size_t i = 0; i < m.size(); ++i) {
                if (m.flags[i] & et.flags) continue;  // two k terms (or two all-k entries) meet
                const Id* a = m.pool.data() + m.start[i];
                const std::size_t al = m.start[i + 1] - m.start[i];
                const std::size_t from = p.pool.size();
                p.pool.resize(from + al + el);
                Id* out = p.pool.data() + from;
                std::size_t x = 0, z = 0;
                while (x < al && z < el) {
                    if (a[x] <= et.ids[z])
                        *out++ = a[x++];
                    else
                        *out++ = static_cast<Id>(et.ids[z++]);
                }
                while (x < al) *out++ = a[x++];
                while (z < el) *out++ = static_cast<Id>(et.ids[z++]);
                Coef c = m.coef[i];
                if (ec != 1) c = checked_mul<Coef>(c, ec);
                commit(from, c, m.hash[i] + et.hash, static_cast<std::uint8_t>(m.flags[i] | et.flags));
            }
            run.stats.products += m.size();
        }
    }

    // Drops the terms that cancelled and hands the minor over.
    Poly<Id, Coef> finish() {
        std::vector<std::uint32_t>().swap(slots);
        Poly<Id, Coef> q;
        std::size_t kept = 0, ids = 0;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (p.coef[i] != 0) {
                ++kept;
                ids += p.start[i + 1] - p.start[i];
            }
        if (kept == p.size()) return std::move(p);
        q.coef.reserve(kept);
        q.hash.reserve(kept);
        q.flags.reserve(kept);
        q.start.reserve(kept + 1);
        q.pool.reserve(ids);
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p.coef[i] == 0) continue;
            q.coef.push_back(p.coef[i]);
            q.hash.push_back(p.hash[i]);
            q.flags.push_back(p.flags[i]);
            q.pool.insert(q.pool.end(), p.pool.begin() + p.start[i], p.pool.begin() + p.start[i + 1]);
            q.start.push_back(q.pool.size());
        }
        p = Poly<Id, Coef>();
        return q;
    }
};

using RowSet = std::vector<std::uint64_t>;

struct RowSetHash {
    std::size_t operator()(const RowSet& s) const {
        std::uint64_t h = 0;
        for (auto w : s) h = mix64(h ^ w);
        return h;
    }
};

bool has_row(const RowSet& s, std::size_t r) { return (s[r / 64] >> (r % 64)) & 1; }

std::size_t rows_below(const RowSet& s, std::size_t r) {
    std::size_t count = 0;
    for (std::size_t w = 0; w < r / 64; ++w) count += static_cast<std::size_t>(__builtin_popcountll(s[w]));
    if (r % 64) count += static_cast<std::size_t>(__builtin_popcountll(s[r / 64] & ((std::uint64_t(1) << (r % 64)) - 1)));
    return count;
}

template <class P, class Builder>
struct Expansion {
    EngineRun& run;

    struct State {
        RowSet rows;
        P poly;
        std::size_t users = 0;
    };

    // Laplace expansion column by column; a minor is the determinant of the
    // first j columns (in expansion order) against one set of j rows.
    P expand() {
        const std::size_t n = run.n;
        const std::size_t words = (n + 63) / 64;
        std::vector<std::size_t> last_use(n, 0);  // expansion step of each row's last entry
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t r = 0; r < n; ++r)
                if (!run.entries[r][run.order[j]].terms.empty()) last_use[r] = j;

        std::vector<State> level(1);
        level[0].rows.assign(words, 0);
        level[0].poly = P::unity();
        run.live_bytes = level[0].poly.bytes();

        for (std::size_t j = 0; j < n; ++j) {
            const std::size_t col = run.order[j];
            struct Source {
                std::size_t from, row;
                int sign;
            };
            std::vector<State> next;
            std::vector<std::vector<Source>> sources;
            std::unordered_map<RowSet, std::size_t, RowSetHash> index;
            std::vector<std::size_t> due;  // rows whose last entry is in this column
            for (std::size_t r = 0; r < n; ++r)
                if (last_use[r] == j && !run.entries[r][col].terms.empty()) due.push_back(r);
            for (std::size_t s = 0; s < level.size(); ++s) {
                const RowSet& rows = level[s].rows;
                for (std::size_t r = 0; r < n; ++r) {
                    if (run.entries[r][col].terms.empty() || has_row(rows, r)) continue;
                    bool ok = true;
                    for (std::size_t d : due)
                        if (d != r && !has_row(rows, d)) ok = false;
                    if (!ok) continue;
                    RowSet grown = rows;
                    grown[r / 64] |= std::uint64_t(1) << (r % 64);
                    auto [it, fresh] = index.try_emplace(grown, next.size());
                    if (fresh) {
                        next.emplace_back();
                        next.back().rows = std::move(grown);
                        sources.emplace_back();
                    }
                    // row r stands at position rows_below+1 of the j+1 rows, the column at j+1
                    const std::size_t pos = rows_below(rows, r) + 1;
                    sources[it->second].push_back({s, r, ((pos + j + 1) % 2) ? -1 : 1});
                    ++level[s].users;
                }
            }
            for (auto& st : level)
                if (st.users == 0) {
                    run.live_bytes -= st.poly.bytes();
                    st.poly = P();
                }
            for (std::size_t t = 0; t < next.size(); ++t) {
                std::size_t expect = 0;
                for (const Source& src : sources[t])
                    expect += level[src.from].poly.size() * run.entries[src.row][col].terms.size();
                Builder b(run, expect);
                for (const Source& src : sources[t])
                    b.add_product(run.entries[src.row][col], level[src.from].poly, src.sign);
                b.check_memory();
                if constexpr (requires { b.count(); }) {
                    if (run.count_only && j + 1 == n) {
                        b.count();  // the determinant is counted as it streams out, never held
                        return P();
                    }
                }
                next[t].poly = b.finish();
                run.live_bytes += next[t].poly.bytes();
                ++run.stats.minors;
                for (const Source& src : sources[t])
                    if (--level[src.from].users == 0) {
                        run.live_bytes -= level[src.from].poly.bytes();
                        level[src.from].poly = P();
                    }
            }
            level.clear();
            for (auto& st : next)
                if (st.poly.size() > 0) level.push_back(std::move(st));
                else run.live_bytes -= st.poly.bytes();
            if (level.empty()) return {};
        }
        return std::move(level[0].poly);
    }
};

template <class Coef>
Coef coef_abs(Coef c) {
    return c < 0 ? -c : c;
}

// The canonical text of the collected determinant.
template <class Id, class Coef>
std::string render(EngineRun& run, Poly<Id, Coef> p, bool negate_all) {
    const FactorTable& ft = run.factors;
    if (run.track_z) {
        // terms that differ only in the all-k mark are the same term
        PolyBuilder<Id, Coef> b(run, p.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            const std::size_t from = b.p.pool.size();
            b.p.pool.insert(b.p.pool.end(), p.pool.begin() + p.start[i], p.pool.begin() + p.start[i + 1]);
            const bool z = p.flags[i] & flag_z;
            b.commit(from, p.coef[i], p.hash[i] - (z ? z_hash : 0), static_cast<std::uint8_t>(p.flags[i] & ~flag_z));
        }
        p = Poly<Id, Coef>();
        p = b.finish();
    }
    std::vector<std::uint32_t> keep;
    keep.reserve(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p.coef[i] == 0) continue;
        if (p.start[i + 1] - p.start[i] == 1 && p.pool[p.start[i]] == ft.zero_id) continue;  // a "+0" term
        keep.push_back(static_cast<std::uint32_t>(i));
    }
    auto body_text = [&](std::uint32_t i) {
        std::string s;
        if (p.start[i] == p.start[i + 1]) return std::string("1");
        for (std::size_t x = p.start[i]; x < p.start[i + 1]; ++x) {
            if (x != p.start[i]) s += '*';
            s += ft.names[p.pool[x]];
        }
        return s;
    };
    // true when term a's body is the greater text, so stands first
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        const Id* ia = p.pool.data() + p.start[a];
        const Id* ib = p.pool.data() + p.start[b];
        const std::size_t la = p.start[a + 1] - p.start[a], lb = p.start[b + 1] - p.start[b];
        if (la == 0 || lb == 0) return body_text(b) < body_text(a);  // the unity term reads "1"
        std::size_t i = 0;
        while (i < la && i < lb && ia[i] == ib[i]) ++i;
        if (i == la) return false;  // a's text is a prefix of b's
        if (i == lb) return true;
        const Id x = ia[i], y = ib[i];
        bool a_greater = x < y;
        if (ft.awkward[x] || ft.awkward[y]) {
            // the lesser name may be a prefix of the greater one; then the
            // byte after it ("*" or the end) decides
            const bool a_is_lesser = !a_greater;
            const std::string& lesser = ft.names[a_is_lesser ? x : y];
            const std::string& greater = ft.names[a_is_lesser ? y : x];
            const bool lesser_goes_on = a_is_lesser ? (i + 1 < la) : (i + 1 < lb);
            if (greater.size() > lesser.size() && greater.compare(0, lesser.size(), lesser) == 0 && lesser_goes_on &&
                static_cast<unsigned char>(greater[lesser.size()]) < static_cast<unsigned char>('*'))
                a_greater = !a_greater;
        }
        return a_greater;
    };
    std::sort(keep.begin(), keep.end(), before);

    std::vector<std::size_t> name_len(ft.names.size());
    for (std::size_t i = 0; i < ft.names.size(); ++i) name_len[i] = ft.names[i].size();
    std::size_t total = 0, copies = 0;
    const Coef ceiling = static_cast<Coef>(run.memory_limit);
    for (std::uint32_t i : keep) {
        std::size_t len = 1;
        if (p.start[i] == p.start[i + 1])
            len += 1;
        else {
            len += p.start[i + 1] - p.start[i] - 1;
            for (std::size_t x = p.start[i]; x < p.start[i + 1]; ++x) len += name_len[p.pool[x]];
        }
        const Coef m = coef_abs(p.coef[i]);
        if (m > ceiling) engine_out_of_memory();
        const std::size_t count = static_cast<std::size_t>(m);
        if (__builtin_mul_overflow(count, len, &len) || __builtin_add_overflow(total, len, &total))
            engine_out_of_memory();
        copies += count;
    }
    if (total == 0) return "+0";
    if (run.live_bytes + total > run.memory_limit) engine_out_of_memory();
    run.stats.peak_bytes = std::max(run.stats.peak_bytes, run.live_bytes + total);
    std::string out;
    out.resize(total);
    char* w = out.data();
    for (std::uint32_t i : keep) {
        const bool negative = (p.coef[i] < 0) != negate_all;
        char* first = w;
        *w++ = negative ? '-' : '+';
        if (p.start[i] == p.start[i + 1])
            *w++ = '1';
        else
            for (std::size_t x = p.start[i]; x < p.start[i + 1]; ++x) {
                if (x != p.start[i]) *w++ = '*';
                const std::string& name = ft.names[p.pool[x]];
                std::memcpy(w, name.data(), name.size());
                w += name.size();
            }
        const std::size_t one = static_cast<std::size_t>(w - first);
        for (Coef m = coef_abs(p.coef[i]); m > 1; --m) {
            std::memcpy(w, first, one);
            w += one;
        }
    }
    run.stats.bodies = keep.size();
    run.stats.terms = copies;
    run.stats.characters = total;
    return out;
}

// Sign of the permutation in which the columns were expanded.
bool column_order_odd(const EngineRun& run) {
    bool odd = false;
    for (std::size_t a = 0; a < run.n; ++a)
        for (std::size_t b = a + 1; b < run.n; ++b)
            if (run.order[a] > run.order[b]) odd = !odd;
    return odd;
}

template <class Id, class Coef>
std::string run_engine(EngineRun& run) {
    Expansion<Poly<Id, Coef>, PolyBuilder<Id, Coef>> ex{run};
    Poly<Id, Coef> det = ex.expand();
    // the columns were taken in run.order: that permutation's sign
    return render<Id, Coef>(run, std::move(det), column_order_odd(run));
}

// Runs an expansion with 64-bit coefficients and, when a count overflows,
// again with 128-bit ones.
template <class Narrow, class Wide>
std::string run_widening(EngineRun& run, bool wide_first, Narrow narrow, Wide wide) {
    if (!wide_first) {
        try {
            return narrow();
        } catch (const CoefOverflow&) {
        }
    }
    run.stats.wide_coefficients = true;
    run.live_bytes = 0;
    try {
        return wide();
    } catch (const CoefOverflow&) {
        // a count beyond 2^127 copies of one term cannot be written out
        engine_out_of_memory();
    }
}

template <class Id>
std::string run_engine_widening(EngineRun& run, bool wide_first) {
    run.live_bytes = 0;
    return run_widening(
        run, wide_first, [&] { return run_engine<Id, long long>(run); },
        [&] { return run_engine<Id, __int128>(run); });
}


// ---------------------------------------------------------------------------
// Packed terms: when every product fits in W words, a term is its packed
// factor list with its coefficient; terms compare as whole words instead of
// variable-length lists.

template <std::size_t W, class Coef>
struct PackedTerm {
    std::uint64_t key[W];
    Coef coef;
    std::uint8_t flags;
};

template <std::size_t W, class Coef>
struct PackedPoly {
    std::vector<PackedTerm<W, Coef>> terms;
    std::size_t size() const { return terms.size(); }
    // the reserved tail beyond size() is address space that was never touched
    std::size_t bytes() const { return terms.size() * sizeof(PackedTerm<W, Coef>); }
    static PackedPoly unity() {
        PackedPoly p;
        PackedTerm<W, Coef> t{};
        t.coef = 1;
        p.terms.push_back(t);
        return p;
    }
};

// Large buffers are filled once and read front to back: huge pages spare
// most page faults and TLB misses.
void advise_huge_pages(void* data, std::size_t bytes) {
    constexpr std::uintptr_t huge = std::uintptr_t(1) << 21;
    if (bytes < 4 * huge) return;
    const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(huge - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

template <std::size_t W>
bool key_equal(const std::uint64_t* a, const std::uint64_t* b) {
    for (std::size_t w = 0; w < W; ++w)
        if (a[w] != b[w]) return false;
    return true;
}

// The top `n` bits of a word set.
inline std::uint64_t top_mask(unsigned n) { return n == 0 ? 0 : n >= 64 ? ~std::uint64_t(0) : ~(~std::uint64_t(0) >> n); }

// Inserting the same codes into two packed lists keeps their order, so a
// minor kept in descending key order times one entry term is again in
// descending order. A new minor is then a merge of a few sorted streams,
// read and written front to back, with equal terms meeting as neighbours.
template <std::size_t W, class Coef>
struct MergeBuilder {
    EngineRun& run;
    const Packing& pk;
    std::size_t expect;

    struct Stream {
        const PackedPoly<W, Coef>* m;
        std::uint64_t codes[8];
        std::size_t code_count;
        Coef coef;
        std::uint8_t flags;
        std::size_t at;
        std::uint64_t key[W];  // product at the head
    };
    std::vector<Stream> streams;

    MergeBuilder(EngineRun& r, std::size_t e) : run(r), pk(r.packing), expect(e) {}

    void add_product(const Entry& e, const PackedPoly<W, Coef>& m, int sign) {
        for (const EntryTerm& et : e.terms) {
            if (et.ids.size() <= 8) {
                add_stream(et, m, sign);
                continue;
            }
            // a term too long for a stream record: multiply it out into a
            // sorted poly of its own, merged as a stream times unity
            auto q = std::make_unique<PackedPoly<W, Coef>>();
            const Coef ec = checked_mul<Coef>(static_cast<Coef>(et.coef), static_cast<Coef>(sign));
            std::vector<std::uint64_t> codes;
            for (auto id : et.ids) codes.push_back(pk.top - id);
            for (const auto& t : m.terms) {
                if (t.flags & et.flags) continue;
                PackedTerm<W, Coef> u{};
                product_key(t.key, codes.data(), codes.size(), u.key);
                u.coef = checked_mul<Coef>(t.coef, ec);
                u.flags = static_cast<std::uint8_t>(t.flags | et.flags);
                q->terms.push_back(u);
            }
            run.stats.products += m.size();
            EntryTerm unity;
            unity.coef = 1;
            add_stream(unity, *q, 1);
            run.stats.products -= q->size();
            owned.push_back(std::move(q));
        }
    }

    std::vector<std::unique_ptr<PackedPoly<W, Coef>>> owned;

    void add_stream(const EntryTerm& et, const PackedPoly<W, Coef>& m, int sign) {
        Stream st{};
        st.m = &m;
        st.code_count = et.ids.size();
        for (std::size_t i = 0; i < et.ids.size(); ++i) st.codes[i] = pk.top - et.ids[i];
        st.coef = checked_mul<Coef>(static_cast<Coef>(et.coef), static_cast<Coef>(sign));
        st.flags = et.flags;
        st.at = 0;
        streams.push_back(st);
        run.stats.products += m.size();
    }

    void product_key(const std::uint64_t* key, const std::uint64_t* codes, std::size_t el, std::uint64_t* out) const {
        const unsigned bits = pk.bits, per_word = pk.per_word;
        const std::uint64_t dmask = pk.mask;
        for (std::size_t w = 0; w < W; ++w) out[w] = 0;
        std::size_t ow = 0;
        unsigned oi = 0;
        auto put = [&](std::uint64_t d) {
            out[ow] |= d << (64 - bits * (oi + 1));
            if (++oi == per_word) {
                oi = 0;
                ++ow;
            }
        };
        std::size_t z = 0;
        if (el == 0) {
            for (std::size_t w = 0; w < W; ++w) out[w] = key[w];
            return;
        }
        if (el == 1) {
            // one code: the digits below its place move one place down,
            // the last digit of a word moving to the front of the next
            const std::uint64_t c = codes[0];
            const unsigned used = bits * per_word;
            bool placed = false;
            std::uint64_t carry = 0;
            for (std::size_t w = 0; w < W; ++w) {
                const std::uint64_t word = key[w];
                if (!placed) {
                    unsigned i = 0;
                    while (i < per_word && ((word >> (64 - bits * (i + 1))) & dmask) >= c) ++i;
                    if (i == per_word) {
                        out[w] = word;
                        continue;
                    }
                    const unsigned top_bits = bits * i;  // digits that stay
                    const std::uint64_t keep = word & top_mask(top_bits);
                    const std::uint64_t rest = word << top_bits;  // digits that move, at the top
                    carry = (word >> (64 - used)) & dmask;         // the word's last digit
                    const std::uint64_t moved =
                        top_bits + bits < 64 ? (rest >> (top_bits + bits)) & top_mask(used) : 0;
                    out[w] = keep | (c << (64 - bits * (i + 1))) | moved;
                    placed = true;
                } else {
                    const std::uint64_t next_carry = (word >> (64 - used)) & dmask;
                    out[w] = ((carry << (64 - bits)) | (word >> bits)) & top_mask(used);
                    carry = next_carry;
                }
            }
            return;
        }
        for (std::size_t w = 0; w < W; ++w) {
            const std::uint64_t word = key[w];
            if (word == 0) break;
            for (unsigned i = 0; i < per_word; ++i) {
                const std::uint64_t d = (word >> (64 - bits * (i + 1))) & dmask;
                if (d == 0) break;
                while (z < el && codes[z] > d) put(codes[z++]);
                put(d);
            }
        }
        while (z < el) put(codes[z++]);
    }

    // Moves the stream to its next formable product; false at its end.
    bool settle(Stream& st) {
        const auto& terms = st.m->terms;
        while (st.at < terms.size() && (terms[st.at].flags & st.flags)) ++st.at;
        if (st.at == terms.size()) return false;
        product_key(terms[st.at].key, st.codes, st.code_count, st.key);
        return true;
    }

    static bool greater(const std::uint64_t* a, const std::uint64_t* b) {
        for (std::size_t w = 0; w < W; ++w)
            if (a[w] != b[w]) return a[w] > b[w];
        return false;
    }

    PackedPoly<W, Coef> finish() {
        PackedPoly<W, Coef> p;
        auto& out = p.terms;
        // address space only: pages are touched as terms arrive, and the
        // unused tail is never touched at all
        out.reserve(std::min(expect, run.memory_limit / sizeof(PackedTerm<W, Coef>)));
        advise_huge_pages(out.data(), out.capacity() * sizeof(PackedTerm<W, Coef>));
        std::vector<Stream*> live;
        for (auto& st : streams)
            if (settle(st)) live.push_back(&st);
        // many streams (long entries, many rows) are kept in a heap
        const bool heap = live.size() > 8;
        auto lesser = [](const Stream* a, const Stream* b) { return greater(b->key, a->key); };
        if (heap) std::make_heap(live.begin(), live.end(), lesser);
        std::size_t since_check = 0;
        while (!live.empty()) {
            std::size_t best = 0;
            if (heap) {
                std::pop_heap(live.begin(), live.end(), lesser);
                best = live.size() - 1;
            } else {
                for (std::size_t i = 1; i < live.size(); ++i)
                    if (greater(live[i]->key, live[best]->key)) best = i;
            }
            Stream& st = *live[best];
            const PackedTerm<W, Coef>& t = st.m->terms[st.at];
            Coef c = t.coef;
            if (st.coef != 1) c = checked_mul<Coef>(c, st.coef);
            const std::uint8_t f = static_cast<std::uint8_t>(t.flags | st.flags);
            // equal keys arrive together; a key may stand twice, with and
            // without the all-k mark
            bool merged = false;
            for (std::size_t back = 1; back <= 2 && back <= out.size(); ++back) {
                PackedTerm<W, Coef>& o = out[out.size() - back];
                if (!key_equal<W>(o.key, st.key)) break;
                if (o.flags == f) {
                    if (__builtin_add_overflow(o.coef, c, &o.coef)) throw CoefOverflow{};
                    merged = true;
                    break;
                }
            }
            if (!merged) {
                if (out.size() > 0 && out.back().coef == 0 && !key_equal<W>(out.back().key, st.key)) {
                    // the previous key cancelled: reuse its place
                    out.pop_back();
                    if (out.size() > 0 && out.back().coef == 0 && !key_equal<W>(out.back().key, st.key)) out.pop_back();
                }
                PackedTerm<W, Coef> u;
                std::memcpy(u.key, st.key, sizeof u.key);
                u.coef = c;
                u.flags = f;
                out.push_back(u);
                if (++since_check >= 4096) {
                    since_check = 0;
                    const std::size_t now = run.live_bytes + out.size() * sizeof(PackedTerm<W, Coef>);
                    if (now > run.stats.peak_bytes) run.stats.peak_bytes = now;
                    if (now > run.memory_limit) engine_out_of_memory();
                }
            }
            ++st.at;
            if (!settle(st)) {
                live[best] = live.back();
                live.pop_back();
            } else if (heap) {
                std::push_heap(live.begin(), live.end(), lesser);
            }
        }
        out.erase(std::remove_if(out.begin(), out.end(), [](const PackedTerm<W, Coef>& t) { return t.coef == 0; }),
                  out.end());
        const std::size_t now = run.live_bytes + p.bytes();
        if (now > run.stats.peak_bytes) run.stats.peak_bytes = now;
        return p;
    }


    // The determinant's size as its terms stream out of the last merge:
    // distinct bodies, terms with their copies, characters of the text.
    void count() {
        const FactorTable& ft = run.factors;
        std::vector<Stream*> live;
        for (auto& st : streams)
            if (settle(st)) live.push_back(&st);
        // many streams (long entries, many rows) are kept in a heap
        const bool heap = live.size() > 8;
        auto lesser = [](const Stream* a, const Stream* b) { return greater(b->key, a->key); };
        if (heap) std::make_heap(live.begin(), live.end(), lesser);
        std::uint64_t key[W] = {};
        Coef acc = 0;
        bool have = false;
        std::size_t bodies = 0, terms = 0, chars = 0;
        auto close_key = [&] {
            if (!have || acc == 0) return;
            std::size_t len = 0, factors = 0;
            std::size_t lone = SIZE_MAX;
            for (std::size_t w = 0; w < W; ++w)
                for (unsigned i = 0; i < pk.per_word; ++i) {
                    const std::uint64_t d = (key[w] >> (64 - pk.bits * (i + 1))) & pk.mask;
                    if (d == 0) { w = W; break; }
                    lone = pk.top - d;
                    len += ft.names[lone].size();
                    ++factors;
                }
            if (factors == 1 && lone == ft.zero_id) return;  // a "+0" term
            len = factors == 0 ? 2 : len + factors;           // sign, stars, or "+1"
            const Coef m = coef_abs(acc);
            if (m > static_cast<Coef>(SIZE_MAX / 4096)) engine_out_of_memory();
            const std::size_t copies = static_cast<std::size_t>(m);
            ++bodies;
            terms += copies;
            chars += copies * len;
        };
        while (!live.empty()) {
            std::size_t best = 0;
            if (heap) {
                std::pop_heap(live.begin(), live.end(), lesser);
                best = live.size() - 1;
            } else {
                for (std::size_t i = 1; i < live.size(); ++i)
                    if (greater(live[i]->key, live[best]->key)) best = i;
            }
            Stream& st = *live[best];
            Coef c = st.m->terms[st.at].coef;
            if (st.coef != 1) c = checked_mul<Coef>(c, st.coef);
            if (!have || !key_equal<W>(key, st.key)) {
                close_key();
                std::memcpy(key, st.key, sizeof key);
                acc = 0;
                have = true;
            }
            if (__builtin_add_overflow(acc, c, &acc)) throw CoefOverflow{};
            ++st.at;
            if (!settle(st)) {
                live[best] = live.back();
                live.pop_back();
            } else if (heap) {
                std::push_heap(live.begin(), live.end(), lesser);
            }
        }
        close_key();
        run.stats.bodies = bodies;
        run.stats.terms = terms;
        run.stats.characters = chars == 0 ? 2 : chars;
    }

    void check_memory() {}
};

template <std::size_t W, class Coef>
std::string render_packed(EngineRun& run, PackedPoly<W, Coef> p, bool negate_all) {
    const FactorTable& ft = run.factors;
    const Packing& pk = run.packing;
    auto& v = p.terms;
    auto key_greater = [](const PackedTerm<W, Coef>& a, const PackedTerm<W, Coef>& b) {
        for (std::size_t w = 0; w < W; ++w)
            if (a.key[w] != b.key[w]) return a.key[w] > b.key[w];
        return false;
    };
    if (!std::is_sorted(v.begin(), v.end(), key_greater)) std::sort(v.begin(), v.end(), key_greater);
    if (run.track_z) {
        // terms that differ only in the all-k mark are the same term
        std::size_t out = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (out > 0 && key_equal<W>(v[out - 1].key, v[i].key)) {
                if (__builtin_add_overflow(v[out - 1].coef, v[i].coef, &v[out - 1].coef)) throw CoefOverflow{};
            } else {
                v[out++] = v[i];
            }
        }
        v.resize(out);
    }
    auto ids_of = [&](const PackedTerm<W, Coef>& t, std::vector<std::uint32_t>& ids) {
        ids.clear();
        for (std::size_t w = 0; w < W; ++w)
            for (unsigned i = 0; i < pk.per_word; ++i) {
                const std::uint64_t d = (t.key[w] >> (64 - pk.bits * (i + 1))) & pk.mask;
                if (d == 0) return;
                ids.push_back(pk.top - static_cast<std::uint32_t>(d));
            }
    };
    std::vector<std::uint32_t> ids;
    auto body_text = [&](const PackedTerm<W, Coef>& t) {
        ids_of(t, ids);
        if (ids.empty()) return std::string("1");
        std::string s;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i) s += '*';
            s += ft.names[ids[i]];
        }
        return s;
    };
    // drop what cancelled and the lone zero factor; the unity term (no
    // factors, written "1") sorted last by its key, so move it to its place
    std::size_t out = 0;
    bool unity = false;
    PackedTerm<W, Coef> unity_term{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        const PackedTerm<W, Coef>& t = v[i];
        if (t.coef == 0) continue;
        ids_of(t, ids);
        if (ids.empty()) {
            unity = true;
            unity_term = t;
            continue;
        }
        if (ids.size() == 1 && ids[0] == ft.zero_id) continue;  // a "+0" term
        v[out++] = t;
    }
    v.resize(out);
    if (unity) {
        auto at = std::partition_point(v.begin(), v.end(),
                                       [&](const PackedTerm<W, Coef>& t) { return bytes_less("1", body_text(t)); });
        v.insert(at, unity_term);
    }

    std::size_t total = 0, copies = 0;
    const Coef ceiling = static_cast<Coef>(run.memory_limit);
    for (const auto& t : v) {
        ids_of(t, ids);
        std::size_t len = 1;
        if (ids.empty())
            len += 1;
        else {
            len += ids.size() - 1;
            for (auto id : ids) len += ft.names[id].size();
        }
        const Coef m = coef_abs(t.coef);
        if (m > ceiling) engine_out_of_memory();
        const std::size_t count = static_cast<std::size_t>(m);
        if (__builtin_mul_overflow(count, len, &len) || __builtin_add_overflow(total, len, &total))
            engine_out_of_memory();
        copies += count;
    }
    if (total == 0) return "+0";
    if (run.live_bytes + total > run.memory_limit) engine_out_of_memory();
    run.stats.peak_bytes = std::max(run.stats.peak_bytes, run.live_bytes + total);
    std::string text;
    text.reserve(total);
    advise_huge_pages(text.data(), total);
    text.resize(total);
    char* w = text.data();
    for (const auto& t : v) {
        ids_of(t, ids);
        const bool negative = (t.coef < 0) != negate_all;
        char* first = w;
        *w++ = negative ? '-' : '+';
        if (ids.empty())
            *w++ = '1';
        else
            for (std::size_t i = 0; i < ids.size(); ++i) {
                if (i) *w++ = '*';
                const std::string& name = ft.names[ids[i]];
                std::memcpy(w, name.data(), name.size());
                w += name.size();
            }
        const std::size_t one = static_cast<std::size_t>(w - first);
        for (Coef m = coef_abs(t.coef); m > 1; --m) {
            std::memcpy(w, first, one);
            w += one;
        }
    }
    run.stats.bodies = v.size();
    run.stats.terms = copies;
    run.stats.characters = total;
    return text;
}

template <std::size_t W, class Coef>
std::string run_packed(EngineRun& run) {
    Expansion<PackedPoly<W, Coef>, MergeBuilder<W, Coef>> ex{run};
    PackedPoly<W, Coef> det = ex.expand();
    if (run.count_only) return std::string();
    return render_packed<W, Coef>(run, std::move(det), column_order_odd(run));
}

template <std::size_t W>
std::string run_packed_widening(EngineRun& run, bool wide_first) {
    return run_widening(
        run, wide_first, [&] { return run_packed<W, long long>(run); },
        [&] { return run_packed<W, __int128>(run); });
}

// Words a packed term needs: the longest product has, per column, the
// longest term of that column.
std::size_t packed_words(EngineRun& run) {
    const FactorTable& ft = run.factors;
    const std::size_t f = ft.names.size();
    for (auto a : ft.awkward)
        if (a) return SIZE_MAX;  // such names need the byte-wise order of the general path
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

// Three quarters of the memory that is free when the expansion starts, so
// that a result too large to hold ends with the message, not in swapping
// or in the neighbours' memory.
std::size_t default_memory_limit() {
    const std::size_t free_bytes = available_memory();
    if (free_bytes == 0) return std::size_t(1) << 32;
    return std::max<std::size_t>(free_bytes / 4 * 3, std::size_t(256) << 20);
}

}  // namespace

std::string fast_determinant(const SymMatrix& y, bool error_analysis) {
    return fast_determinant(y, error_analysis, FastDetOptions{}, nullptr);
}

std::string fast_determinant(const SymMatrix& y, bool error_analysis, const FastDetOptions& options,
                             FastDetStats* stats) {
    EngineRun run;
    run.n = y.size();
    run.error_analysis = error_analysis;
    run.memory_limit = options.memory_limit ? options.memory_limit : default_memory_limit();
    run.count_only = options.count_only;
    std::string out;
    try {
        if (run.n == 0) {
            out = "+1";
        } else if (run.n == 1) {
            // a single entry is only reduced
            out = y[0][0];
            reduce(AlgebraContext{Stage::rad2, error_analysis}, out);
            if (out != "+0") run.stats.terms = sign_count(out);
            run.stats.characters = out.size();
        } else {
            parse_entries(run, y);
            run.order = column_order(run);
            const std::size_t words = options.packed_terms ? packed_words(run) : SIZE_MAX;
            const bool wide = options.wide_coefficients;
            if (words <= 1)
                out = run_packed_widening<1>(run, wide);
            else if (words <= 2)
                out = run_packed_widening<2>(run, wide);
            else if (words <= 4)
                out = run_packed_widening<4>(run, wide);
            else if (words <= 8)
                out = run_packed_widening<8>(run, wide);
            else if (run.factors.names.size() < 0xffff)
                out = run_engine_widening<std::uint16_t>(run, wide);
            else
                out = run_engine_widening<std::uint32_t>(run, wide);
        }
    } catch (const std::bad_alloc&) {
        engine_out_of_memory();
    }
    if (run.count_only) {
        out.clear();
        if (run.stats.terms == 0) run.stats.characters = 2;  // "+0"
    }
    if (stats) *stats = run.stats;
    return out;
}

}  // namespace tarvel
