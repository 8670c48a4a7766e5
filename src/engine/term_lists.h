// Terms as lists of factor ids: the general form, taken when a product does
// not fit in eight words or when names clash as prefixes. A minor collects
// its products in a hash table keyed by the order-free hash of the ids.
#pragma once

#include <algorithm>
#include <cstring>

#include "engine/render.h"
#include "engine/run.h"

namespace tarvel::engine {

template <class Id, class Coef>
struct ListPoly {
    std::vector<Coef> coef;
    std::vector<std::uint64_t> hash;
    std::vector<std::uint8_t> marks;
    std::vector<std::uint64_t> start{0};  // term i's ids are pool[start[i] .. start[i+1])
    std::vector<Id> pool;

    std::size_t size() const { return coef.size(); }
    static ListPoly unity() {
        ListPoly p;
        p.coef.push_back(1);
        p.hash.push_back(0);
        p.marks.push_back(0);
        p.start.push_back(0);
        return p;
    }
    std::size_t bytes() const {
        return coef.capacity() * sizeof(Coef) + hash.capacity() * 8 + marks.capacity() +
               start.capacity() * 8 + pool.capacity() * sizeof(Id);
    }
};

// Collects products into one minor: equal terms meet in an open-addressing
// table keyed by the order-free hash of their factor ids.
template <class Id, class Coef>
struct ListBuilder {
    EngineRun& run;
    ListPoly<Id, Coef> p;
    std::vector<std::uint32_t> slots;  // term index + 1, 0 for free
    std::size_t mask = 0;
    std::size_t since_check = 0;

    explicit ListBuilder(EngineRun& r, std::size_t expect) : run(r) {
        std::size_t cap = 16;
        while (cap < expect * 2 && cap < (std::size_t(1) << 26)) cap <<= 1;
        slots.assign(cap, 0);
        mask = cap - 1;
    }

    std::size_t bytes() const { return p.bytes() + slots.capacity() * 4; }

    void check_memory() { run.check_memory(bytes()); }

    void grow() {
        std::size_t cap = slots.size() * 2;
        if (run.live_bytes + bytes() + cap * 4 > run.memory_limit) EngineRun::out_of_memory();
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
            if (p.hash[i] == h && p.marks[i] == f && p.start[i + 1] - p.start[i] == len &&
                (len == 0 || std::memcmp(p.pool.data() + p.start[i], p.pool.data() + from,
                                         len * sizeof(Id)) == 0)) {
                checked_add(p.coef[i], c);
                p.pool.resize(from);
                return;
            }
            s = (s + 1) & mask;
        }
        if (p.size() >= UINT32_MAX - 1) EngineRun::out_of_memory();
        slots[s] = static_cast<std::uint32_t>(p.size() + 1);
        p.coef.push_back(c);
        p.hash.push_back(h);
        p.marks.push_back(f);
        p.start.push_back(p.pool.size());
        if (p.size() * 2 > slots.size()) grow();
        if (++since_check >= 4096) {
            since_check = 0;
            check_memory();
        }
    }

    // sign * entry * minor, term by term, truncated in k.
    void add_product(const Entry& e, const ListPoly<Id, Coef>& m, int sign) {
        for (const EntryTerm& et : e.terms) {
            const Coef ec = checked_mul<Coef>(static_cast<Coef>(et.coef), static_cast<Coef>(sign));
            const std::size_t el = et.ids.size();
            for (std::size_t i = 0; i < m.size(); ++i) {
                if (m.marks[i] & et.marks) continue;  // two k terms (or two all-k entries) meet
                const Id* a = m.pool.data() + m.start[i];
                const std::size_t al = m.start[i + 1] - m.start[i];
                const std::size_t from = p.pool.size();
                p.pool.resize(from + al + el);
                Id* out = p.pool.data() + from;
                std::size_t x = 0, z = 0;
                while (x < al && z < el) {
                    if (a[x] <= et.ids[z]) *out++ = a[x++];
                    else *out++ = static_cast<Id>(et.ids[z++]);
                }
                while (x < al) *out++ = a[x++];
                while (z < el) *out++ = static_cast<Id>(et.ids[z++]);
                Coef c = m.coef[i];
                if (ec != 1) c = checked_mul<Coef>(c, ec);
                commit(from, c, m.hash[i] + et.hash,
                       static_cast<std::uint8_t>(m.marks[i] | et.marks));
            }
            run.stats.products += m.size();
        }
    }

    // Drops the terms that cancelled and hands the minor over.
    ListPoly<Id, Coef> finish() {
        std::vector<std::uint32_t>().swap(slots);
        ListPoly<Id, Coef> q;
        std::size_t kept = 0, ids = 0;
        for (std::size_t i = 0; i < p.size(); ++i)
            if (p.coef[i] != 0) {
                ++kept;
                ids += p.start[i + 1] - p.start[i];
            }
        if (kept == p.size()) return std::move(p);
        q.coef.reserve(kept);
        q.hash.reserve(kept);
        q.marks.reserve(kept);
        q.start.reserve(kept + 1);
        q.pool.reserve(ids);
        for (std::size_t i = 0; i < p.size(); ++i) {
            if (p.coef[i] == 0) continue;
            q.coef.push_back(p.coef[i]);
            q.hash.push_back(p.hash[i]);
            q.marks.push_back(p.marks[i]);
            q.pool.insert(q.pool.end(), p.pool.begin() + p.start[i],
                          p.pool.begin() + p.start[i + 1]);
            q.start.push_back(q.pool.size());
        }
        p = ListPoly<Id, Coef>();
        return q;
    }
};

// The canonical text of the collected determinant.
template <class Id, class Coef>
std::string render_lists(EngineRun& run, ListPoly<Id, Coef> p, bool negate_all) {
    const FactorTable& ft = run.factors;
    if (run.track_all_k_entries) {
        // terms that differ only in the all-k mark are the same term
        ListBuilder<Id, Coef> b(run, p.size());
        for (std::size_t i = 0; i < p.size(); ++i) {
            const std::size_t from = b.p.pool.size();
            b.p.pool.insert(b.p.pool.end(), p.pool.begin() + p.start[i],
                            p.pool.begin() + p.start[i + 1]);
            const bool all_k = p.marks[i] & mark_all_k_entry;
            b.commit(from, p.coef[i], p.hash[i] - (all_k ? all_k_entry_hash : 0),
                     static_cast<std::uint8_t>(p.marks[i] & ~mark_all_k_entry));
        }
        p = ListPoly<Id, Coef>();
        p = b.finish();
    }
    std::vector<std::uint32_t> keep;
    keep.reserve(p.size());
    for (std::size_t i = 0; i < p.size(); ++i) {
        if (p.coef[i] == 0) continue;
        if (p.start[i + 1] - p.start[i] == 1 && p.pool[p.start[i]] == ft.zero_id)
            continue;  // a "+0" term
        keep.push_back(static_cast<std::uint32_t>(i));
    }
    auto text_of = [&](std::uint32_t i) {
        return body_text(ft, std::vector<std::uint32_t>(p.pool.begin() + p.start[i],
                                                        p.pool.begin() + p.start[i + 1]));
    };
    // true when term a's body is the greater text, so stands first
    auto before = [&](std::uint32_t a, std::uint32_t b) {
        const Id* ia = p.pool.data() + p.start[a];
        const Id* ib = p.pool.data() + p.start[b];
        const std::size_t la = p.start[a + 1] - p.start[a], lb = p.start[b + 1] - p.start[b];
        if (la == 0 || lb == 0) return text_of(b) < text_of(a);  // the unity term reads "1"
        std::size_t i = 0;
        while (i < la && i < lb && ia[i] == ib[i]) ++i;
        if (i == la) return false;  // a's text is a prefix of b's
        if (i == lb) return true;
        const Id x = ia[i], y = ib[i];
        bool a_greater = x < y;
        if (ft.prefix_clash[x] || ft.prefix_clash[y]) {
            // the lesser name may be a prefix of the greater one; then the
            // byte after it ("*" or the end) decides
            const bool a_is_lesser = !a_greater;
            const std::string& lesser = ft.names[a_is_lesser ? x : y];
            const std::string& greater = ft.names[a_is_lesser ? y : x];
            const bool lesser_goes_on = a_is_lesser ? (i + 1 < la) : (i + 1 < lb);
            if (greater.size() > lesser.size() && greater.compare(0, lesser.size(), lesser) == 0 &&
                lesser_goes_on &&
                static_cast<unsigned char>(greater[lesser.size()]) <
                    static_cast<unsigned char>('*'))
                a_greater = !a_greater;
        }
        return a_greater;
    };
    std::sort(keep.begin(), keep.end(), before);

    auto ids_of = [&](std::size_t k, auto&& f) {
        const std::uint32_t i = keep[k];
        for (auto j = p.start[i]; j < p.start[i + 1]; ++j)
            if (!f(std::uint32_t{p.pool[j]})) return;
    };
    return write_terms<Coef>(
        run, keep.size(), ids_of, [&](std::size_t k) { return p.coef[keep[k]]; }, negate_all);
}

}  // namespace tarvel::engine
