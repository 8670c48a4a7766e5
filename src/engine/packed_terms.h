// Terms packed into machine words: when every product fits in W words, a
// term is its packed factor list with its coefficient; terms compare as
// whole words instead of variable-length lists.
#pragma once

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <span>

#include "engine/render.h"
#include "engine/run.h"

namespace tarvel::engine {

template <std::size_t W, class Coef>
struct PackedTerm {
    std::uint64_t key[W];
    Coef coef;
    std::uint8_t marks;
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

template <std::size_t W>
bool key_equal(const std::uint64_t* a, const std::uint64_t* b) {
    for (std::size_t w = 0; w < W; ++w)
        if (a[w] != b[w]) return false;
    return true;
}

// Keys compare as words, most significant first.
template <std::size_t W>
bool key_greater(const std::uint64_t* a, const std::uint64_t* b) {
    for (std::size_t w = 0; w < W; ++w)
        if (a[w] != b[w]) return a[w] > b[w];
    return false;
}

// Hands each factor id of a packed key to f, ascending, while f returns
// true.
template <std::size_t W, class F>
inline void for_each_key_id(const Packing& pk, const std::uint64_t* key, F&& f) {
    // Copies: f may write through a char pointer, which could alias pk.
    const unsigned bits = pk.bits, per_word = pk.per_word, drop = 64 - bits;
    const std::uint32_t top = pk.top;
    for (std::size_t w = 0; w < W; ++w) {
        std::uint64_t x = key[w];
        for (unsigned i = 0; i < per_word; ++i) {
            const std::uint64_t d = x >> drop;  // the code at the top
            if (d == 0 || !f(top - static_cast<std::uint32_t>(d))) return;
            x <<= bits;
        }
    }
}

// The ascending factor ids of a packed key, decoded into a buffer of room
// for the most a key holds; valid until the next key is decoded. With
// `most`, only the first `most` of them.
template <std::size_t W>
class KeyIds {
public:
    std::span<const std::uint32_t> operator()(const Packing& pk, const std::uint64_t* key,
                                              std::size_t most = 64 * W) {
        std::size_t n = 0;
        if (most > 0)
            for_each_key_id<W>(pk, key, [&](std::uint32_t id) {
                ids_[n++] = id;
                return n < most;
            });
        return {ids_, n};
    }

private:
    std::uint32_t ids_[64 * W];
};

// The top `n` bits of a word set.
inline std::uint64_t top_mask(unsigned n) {
    return n == 0 ? 0 : n >= 64 ? ~std::uint64_t(0) : ~(~std::uint64_t(0) >> n);
}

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
        std::uint8_t marks;
        std::size_t at;
        std::uint64_t key[W];  // product at the head
    };
    std::vector<Stream> streams;

    // How many digits of a word are at least c. The digits of a key fall
    // from the top, so they are the digits before c's place. Scanning them
    // one by one costs a shift and a branch each; instead every other digit
    // is masked out, which leaves the lowest bit of the empty digit above
    // each kept one as its guard: set the guards, subtract c from every
    // kept digit at once, and a guard survives where its digit was at least
    // c. Those digits come first, so the lowest surviving guard tells how
    // many; the top digit, with no room above it, is compared alone when
    // no guard survives.
    struct DigitCount {
        std::uint64_t mask[2] = {}, guard[2] = {}, ones[2] = {};  // even digits from 2, odd
        std::uint8_t through[64] = {};  // offset of digit i-1 (digit i's guard) -> i
        unsigned drop = 0;
        explicit DigitCount(const Packing& pk) : drop(64 - pk.bits) {
            for (unsigned i = 1; i < pk.per_word; ++i) {
                const unsigned at = 64 - pk.bits * (i + 1);  // offset of digit i
                const int half = i % 2 ? 1 : 0;
                mask[half] |= pk.mask << at;
                guard[half] |= std::uint64_t(1) << (at + pk.bits);
                ones[half] |= std::uint64_t(1) << at;
                through[at + pk.bits] = static_cast<std::uint8_t>(i);
            }
        }
        unsigned operator()(std::uint64_t word, std::uint64_t c) const {
            std::uint64_t kept = 0;
            for (int h = 0; h < 2; ++h)
                kept |= (((word & mask[h]) | guard[h]) - c * ones[h]) & guard[h];
            if (kept) return 1u + through[std::countr_zero(kept)];
            return (word >> drop) >= c ? 1 : 0;
        }
    };
    DigitCount at_least;

    MergeBuilder(EngineRun& r, std::size_t e)
        : run(r), pk(r.packing), expect(e), at_least(r.packing) {}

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
                if (t.marks & et.marks) continue;
                PackedTerm<W, Coef> u{};
                product_key(t.key, codes.data(), codes.size(), u.key);
                u.coef = checked_mul<Coef>(t.coef, ec);
                u.marks = static_cast<std::uint8_t>(t.marks | et.marks);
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
        st.marks = et.marks;
        st.at = 0;
        streams.push_back(st);
        run.stats.products += m.size();
    }

    void product_key(const std::uint64_t* key, const std::uint64_t* codes, std::size_t el,
                     std::uint64_t* out) const {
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
                    const unsigned i = at_least(word, c);
                    if (i == per_word) {
                        out[w] = word;
                        continue;
                    }
                    const unsigned top_bits = bits * i;  // digits that stay
                    const std::uint64_t keep = word & top_mask(top_bits);
                    const std::uint64_t rest = word << top_bits;  // digits that move, at the top
                    carry = (word >> (64 - used)) & dmask;        // the word's last digit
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
        while (st.at < terms.size() && (terms[st.at].marks & st.marks)) ++st.at;
        if (st.at == terms.size()) return false;
        product_key(terms[st.at].key, st.codes, st.code_count, st.key);
        return true;
    }

    static bool greater(const std::uint64_t* a, const std::uint64_t* b) {
        return key_greater<W>(a, b);
    }

    // The k-way merge: visit(key, coef, marks) for every product of the
    // streams, in descending key order (equal keys together).
    template <class Visit>
    void merge(Visit visit) {
        std::vector<Stream*> live;
        for (auto& st : streams)
            if (settle(st)) live.push_back(&st);
        // many streams (long entries, many rows) are kept in a heap
        const bool heap = live.size() > 8;
        auto lesser = [](const Stream* a, const Stream* b) { return greater(b->key, a->key); };
        if (heap) std::make_heap(live.begin(), live.end(), lesser);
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
            visit(st.key, c, static_cast<std::uint8_t>(t.marks | st.marks));
            ++st.at;
            if (!settle(st)) {
                live[best] = live.back();
                live.pop_back();
            } else if (heap) {
                std::push_heap(live.begin(), live.end(), lesser);
            }
        }
    }

    PackedPoly<W, Coef> finish() {
        PackedPoly<W, Coef> p;
        auto& out = p.terms;
        // address space only: pages are touched as terms arrive, and the
        // unused tail is never touched at all
        out.reserve(std::min(expect, run.memory_limit / sizeof(PackedTerm<W, Coef>)));
        advise_huge_pages(out.data(), out.capacity() * sizeof(PackedTerm<W, Coef>));
        std::size_t since_check = 0;
        merge([&](const std::uint64_t* key, Coef c, std::uint8_t f) {
            // equal keys arrive together; a key may stand twice, with and
            // without the all-k mark
            for (std::size_t back = 1; back <= 2 && back <= out.size(); ++back) {
                PackedTerm<W, Coef>& o = out[out.size() - back];
                if (!key_equal<W>(o.key, key)) break;
                if (o.marks == f) {
                    checked_add(o.coef, c);
                    return;
                }
            }
            if (out.size() > 0 && out.back().coef == 0 && !key_equal<W>(out.back().key, key)) {
                // the previous key cancelled: reuse its place
                out.pop_back();
                if (out.size() > 0 && out.back().coef == 0 && !key_equal<W>(out.back().key, key))
                    out.pop_back();
            }
            PackedTerm<W, Coef> u;
            std::memcpy(u.key, key, sizeof u.key);
            u.coef = c;
            u.marks = f;
            out.push_back(u);
            if (++since_check >= 4096) {
                since_check = 0;
                run.check_memory(out.size() * sizeof(PackedTerm<W, Coef>));
            }
        });
        out.erase(std::remove_if(out.begin(), out.end(),
                                 [](const PackedTerm<W, Coef>& t) { return t.coef == 0; }),
                  out.end());
        const std::size_t now = run.live_bytes + p.bytes();
        if (now > run.stats.peak_bytes) run.stats.peak_bytes = now;
        return p;
    }

    // The determinant's size as its terms stream out of the last merge:
    // distinct bodies, terms with their copies, characters of the text.
    void count() {
        const FactorTable& ft = run.factors;
        std::uint64_t key[W] = {};
        Coef acc = 0;
        bool have = false;
        std::size_t bodies = 0, terms = 0, chars = 0;
        KeyIds<W> decode;
        auto close_key = [&] {
            if (!have || acc == 0) return;
            const std::span<const std::uint32_t> ids = decode(pk, key);
            if (is_zero_term(ft, ids)) return;
            std::size_t len = ids.empty() ? 2 : ids.size();  // sign, stars, or "+1"
            for (auto id : ids) len += ft.names[id].size();
            const Coef m = coef_abs<Coef>(acc);
            if (m > static_cast<Coef>(SIZE_MAX / 4096)) EngineRun::out_of_memory();
            const std::size_t copies = static_cast<std::size_t>(m);
            ++bodies;
            terms += copies;
            chars += copies * len;
        };
        merge([&](const std::uint64_t* at, Coef c, std::uint8_t) {
            if (!have || !key_equal<W>(key, at)) {
                close_key();
                std::memcpy(key, at, sizeof key);
                acc = 0;
                have = true;
            }
            checked_add(acc, c);
        });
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
    auto before = [](const PackedTerm<W, Coef>& a, const PackedTerm<W, Coef>& b) {
        return key_greater<W>(a.key, b.key);
    };
    if (!std::is_sorted(v.begin(), v.end(), before)) std::sort(v.begin(), v.end(), before);
    if (run.track_all_k_entries) {
        // terms that differ only in the all-k mark are the same term
        std::size_t out = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (out > 0 && key_equal<W>(v[out - 1].key, v[i].key)) {
                checked_add(v[out - 1].coef, v[i].coef);
            } else {
                v[out++] = v[i];
            }
        }
        v.resize(out);
    }
    KeyIds<W> decode;
    auto text_of = [&](const PackedTerm<W, Coef>& t) { return body_text(ft, decode(pk, t.key)); };
    // drop what cancelled and the lone zero factor; the unity term (no
    // factors, written "1") sorted last by its key, so move it to its place
    std::size_t out = 0;
    bool unity = false;
    PackedTerm<W, Coef> unity_term{};
    for (std::size_t i = 0; i < v.size(); ++i) {
        const PackedTerm<W, Coef>& t = v[i];
        if (t.coef == 0) continue;
        // no factor, or one: the first two tell
        const std::span<const std::uint32_t> ids = decode(pk, t.key, 2);
        if (ids.empty()) {
            unity = true;
            unity_term = t;
            continue;
        }
        if (is_zero_term(ft, ids)) continue;
        v[out++] = t;
    }
    v.resize(out);
    if (unity) {
        auto at = std::partition_point(v.begin(), v.end(), [&](const PackedTerm<W, Coef>& t) {
            return std::string_view("1") < text_of(t);
        });
        v.insert(at, unity_term);
    }

    return write_terms<Coef>(
        run, v.size(),
        [&](std::size_t i, auto&& f) { for_each_key_id<W>(pk, v[i].key, f); },
        [&](std::size_t i) { return v[i].coef; }, negate_all);
}

}  // namespace tarvel::engine
