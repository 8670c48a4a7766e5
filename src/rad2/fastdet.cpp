#include "rad2/fastdet.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <new>
#include <unordered_map>

#include "algebra/algebra.h"
#include "driver/fatal.h"
#include "driver/stage_tag.h"
#include "rad2/rad2.h"

namespace tarvel {

namespace {

// ---------------------------------------------------------------------------
// Text helpers shared by both expansions.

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

struct EngineRun {
    std::size_t n = 0;
    bool error_analysis = false;
    bool track_z = false;
    FactorTable factors;
    std::vector<std::vector<Entry>> entries;   // [row][col]
    std::vector<std::size_t> order;             // columns in expansion order
    std::size_t memory_limit = 0;
    std::size_t live_bytes = 0;                 // finished minors held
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

template <class Id, class Coef>
struct Expansion {
    EngineRun& run;

    struct State {
        RowSet rows;
        Poly<Id, Coef> poly;
        std::size_t users = 0;
    };

    // Laplace expansion column by column; a minor is the determinant of the
    // first j columns (in expansion order) against one set of j rows.
    Poly<Id, Coef> expand() {
        const std::size_t n = run.n;
        const std::size_t words = (n + 63) / 64;
        std::vector<std::size_t> last_use(n, 0);  // expansion step of each row's last entry
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t r = 0; r < n; ++r)
                if (!run.entries[r][run.order[j]].terms.empty()) last_use[r] = j;

        std::vector<State> level(1);
        level[0].rows.assign(words, 0);
        level[0].poly.coef.push_back(1);
        level[0].poly.hash.push_back(0);
        level[0].poly.flags.push_back(0);
        level[0].poly.start.push_back(0);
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
                    st.poly = Poly<Id, Coef>();
                }
            for (std::size_t t = 0; t < next.size(); ++t) {
                std::size_t expect = 0;
                for (const Source& src : sources[t])
                    expect += level[src.from].poly.size() * run.entries[src.row][col].terms.size();
                PolyBuilder<Id, Coef> b(run, expect);
                for (const Source& src : sources[t])
                    b.add_product(run.entries[src.row][col], level[src.from].poly, src.sign);
                b.check_memory();
                next[t].poly = b.finish();
                run.live_bytes += next[t].poly.bytes();
                ++run.stats.minors;
                for (const Source& src : sources[t])
                    if (--level[src.from].users == 0) {
                        run.live_bytes -= level[src.from].poly.bytes();
                        level[src.from].poly = Poly<Id, Coef>();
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

template <class Id, class Coef>
std::string run_engine(EngineRun& run) {
    Expansion<Id, Coef> ex{run};
    Poly<Id, Coef> det = ex.expand();
    // the columns were taken in run.order: that permutation's sign
    bool odd = false;
    for (std::size_t a = 0; a < run.n; ++a)
        for (std::size_t b = a + 1; b < run.n; ++b)
            if (run.order[a] > run.order[b]) odd = !odd;
    return render<Id, Coef>(run, std::move(det), odd);
}

template <class Id>
std::string run_engine_widening(EngineRun& run, bool wide_first) {
    if (!wide_first) {
        try {
            return run_engine<Id, long long>(run);
        } catch (const CoefOverflow&) {
        }
    }
    run.stats.wide_coefficients = true;
    run.live_bytes = 0;
    try {
        return run_engine<Id, __int128>(run);
    } catch (const CoefOverflow&) {
        // a count beyond 2^127 copies of one term cannot be written out
        engine_out_of_memory();
    }
}

std::size_t default_memory_limit() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return std::size_t(1) << 32;
    return static_cast<std::size_t>(pages) / 4 * 3 * static_cast<std::size_t>(page);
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
    std::string out;
    try {
        if (run.n == 0) {
            out = "+1";
        } else if (run.n == 1) {
            // a single entry is only reduced
            out = y[0][0];
            reduce(AlgebraContext{Stage::rad2, error_analysis}, out);
            run.stats.characters = out.size();
        } else {
            parse_entries(run, y);
            run.order = column_order(run);
            if (run.factors.names.size() < 0xffff)
                out = run_engine_widening<std::uint16_t>(run, options.wide_coefficients);
            else
                out = run_engine_widening<std::uint32_t>(run, options.wide_coefficients);
        }
    } catch (const std::bad_alloc&) {
        engine_out_of_memory();
    }
    if (stats) *stats = run.stats;
    return out;
}

}  // namespace tarvel
