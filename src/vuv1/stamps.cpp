// Matrix entries and the stamp helpers that element routines are made of.
#include <cctype>
#include <cstdio>

#include "common/fatal.h"
#include "vuv1/vuv1.h"

namespace tarvel::vuv1 {

namespace {

// The first pass sized every index the second pass may use.
void check_index(const Vuv1& run, Index i, const char* tag) {
    // Index 0 (ground) passes, and an index equal to dimension already fails, so dimension must
    // exceed every index the second pass writes.
    if (i < 0 || i >= run.dimension)
        fail(std::string("\n\nIndex out of range. (VUV1 : ") + tag + ")\n");
}

}  // namespace

// Only numbers from 1 up to max_node - 1 can be skipped; ground, max_node itself and every
// internal index above it never are, even when node_used lacks them.
bool skipped(const Vuv1& run, Index i) {
    return i >= 1 && i < run.max_node && !run.node_used.count(i);
}

// upper_bound(0) starts past ground. Node numbers up to max_node come from node_used, then every
// internal index is listed unchecked, e.g. node_used {0,2,5}, max_node 5, last_index 7 gives
// 2,5,6,7.
std::vector<Index> indices_in_use(const Vuv1& run) {
    std::vector<Index> in_use;
    for (auto it = run.node_used.upper_bound(0); it != run.node_used.end() && *it <= run.max_node;
         ++it)
        in_use.push_back(*it);
    for (Index i = run.max_node + 1; i <= run.last_index; ++i) in_use.push_back(i);
    return in_use;
}

// A removed or skipped row or column reads as empty whatever is stored; otherwise a cell absent
// from the sparse map reads as "+0".
std::string entry_at(const Vuv1& run, Index r, Index c) {
    if (skipped(run, r) || skipped(run, c) || run.removed_rows.count(r) ||
        run.removed_columns.count(c))
        return "";
    auto col = run.cols.find(c);
    if (col == run.cols.end()) return "+0";
    auto cell = col->second.find(r);
    return cell == col->second.end() ? "+0" : cell->second;
}

// Only removed rows blank a source entry; removed columns leave it alone.
std::string source_at(const Vuv1& run, Index i) {
    if (skipped(run, i) || run.removed_rows.count(i)) return "";
    auto it = run.sources.find(i);
    return it == run.sources.end() ? "+0" : it->second;
}

// The variable belongs to a column, so only removed columns blank it. "%-2ld" pads to two
// characters: index 3 gives "+V3 " with a trailing space, 12 gives "+V12".
std::string variable_at(const Vuv1& run, Index i) {
    if (skipped(run, i) || run.removed_columns.count(i)) return "";
    char name[32];
    std::snprintf(name, sizeof name, "+V%-2ld", i);
    return name;
}

// Both indices are checked before the map is touched, so a failing index creates no column;
// try_emplace keeps an existing entry and only inserts "+0" when none is there.
std::string& entry_cell(Vuv1& run, Index r, Index c) {
    check_index(run, r, "entry");
    check_index(run, c, "entry");
    return run.cols[c].try_emplace(r, "+0").first->second;
}

std::string& source_cell(Vuv1& run, Index i) {
    check_index(run, i, "source");
    return run.sources.try_emplace(i, "+0").first->second;
}

// Only the exact texts "+0" and "-0" count; "" is not zero, which is why the adders test empty
// separately.
bool is_zero(std::string_view entry) { return entry == "+0" || entry == "-0"; }

// Entries are signed term strings, so a sum is plain concatenation, e.g. "+a" and "-b" give
// "+a-b"; a zero or empty side yields the other side, and two zeros give "+0".
std::string add(const std::string& a, const std::string& b) {
    if (is_zero(a) && is_zero(b)) return "+0";
    if (is_zero(a) || a.empty()) return b;
    if (is_zero(b) || b.empty()) return a;
    std::string sum;
    sum.reserve(a.size() + b.size() + 8);
    sum += a;
    sum += b;
    return sum;
}

// The in-place forms append to the entry, so that an entry many elements
// share grows in linear time. An entry that cannot grow is the stage's
// out-of-memory end, which the stage guard reports.
void add_into(std::string& dest, const std::string& b) {
    if (is_zero(dest) && is_zero(b)) dest = "+0";
    else if (is_zero(dest) || dest.empty()) dest = b;
    else if (!is_zero(b) && !b.empty()) dest += b;
}

// Negation flips every sign in the appended copy of b, so dest "+a" and b "+b-c" give "+a-b+c"; a
// zero dest is cleared first so its "+0" is not kept in front.
void add_negated_into(std::string& dest, const std::string& b) {
    const bool dest_empty = is_zero(dest) || dest.empty();
    if (is_zero(b)) {
        if (dest_empty) dest = "+0";
        return;
    }
    if (dest_empty) dest.clear();
    const size_t start = dest.size();
    dest += b;
    // Flipping starts at the old end, so the part of dest already there keeps its signs.
    for (size_t i = start; i < dest.size(); ++i) {
        if (dest[i] == '+') dest[i] = '-';
        else if (dest[i] == '-') dest[i] = '+';
    }
}

// Puts a in front, e.g. a "+x" and dest "+y" give "+x+y", through a new string rather than in
// place.
void prepend_into(std::string& dest, const std::string& a) { dest = add(a, dest); }

// A zero b becomes "+0", so the result is then just a; otherwise every sign of the copy is flipped
// before the sum.
std::string add_negated(const std::string& a, const std::string& b) {
    std::string copy = b;
    if (is_zero(copy)) {
        copy = "+0";
    } else {
        for (char& c : copy) {
            if (c == '+') c = '-';
            else if (c == '-') c = '+';
        }
    }
    return add(a, copy);
}

// Emptying the sparse maps makes every entry read "+0" again; last_index restarts at max_node, so
// vccs_block hands out internal indices from max_node + 1.
void allocate_storage(Vuv1& run) {
    run.cols.clear();
    run.sources.clear();
    run.removed_rows.clear();
    run.removed_columns.clear();
    run.nullors.clear();
    run.last_index = run.max_node;
}

// y goes onto both diagonals and, negated, onto both off-diagonals; with exactly one end at ground
// only the other diagonal changes, e.g. stamp(run, 2, 0, "+G") adds "+G" to (2,2) only.
void stamp(Vuv1& run, Index p, Index q, const std::string& y) {
    if (p == 0 && q != 0) {
        add_into(entry_cell(run, q, q), y);
    } else if (p != 0 && q == 0) {
        add_into(entry_cell(run, p, p), y);
    } else {
        add_into(entry_cell(run, p, p), y);
        add_into(entry_cell(run, q, q), y);
        add_negated_into(entry_cell(run, p, q), y);
        add_negated_into(entry_cell(run, q, p), y);
    }
}

// All four indices are checked before the push, so a failing one adds no record.
void add_record(Vuv1& run, Index na, Index nb, Index ra, Index rb) {
    for (Index i : {na, nb, ra, rb}) check_index(run, i, "record");
    run.nullors.push_back({na, nb, ra, rb});
}

// Giving the same pair as nullator and norator joins p and q: equal voltages with any current
// between them.
void short_nodes(Vuv1& run, Index p, Index q) { add_record(run, p, q, p, q); }

// Uses the two fresh indices k+1 and k+2: cp and op are tied to k+1, cm and om to k+2, and y is
// stamped between them. E.g. last_index 7 uses 8 and 9, then becomes 9.
void vccs_block(Vuv1& run, Index cp, Index cm, Index op, Index om, const std::string& y) {
    const Index k = run.last_index;
    add_record(run, cp, k + 1, op, k + 1);
    add_record(run, cm, k + 2, om, k + 2);
    stamp(run, k + 1, k + 2, y);
    run.last_index += 2;
}

// The name is taken by value and upper-cased, so the search matches the folded table names
// whatever case the netlist used.
VscEntry getvsc(Vuv1& run, std::string name) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const VscEntry& e : run.vsc_table)
        if (e.name == name) return e;
    std::string message = "\n\nCould not find " + name + " in input file. (VUV1 : getvsc)\n";
    // An unknown name that is an AC source gets a hint on how to sense its current.
    if (run.ac_sources.count(name))
        message += name +
                   " has an AC part; F and H sense the current of a source without one: put " +
                   "a zero-volt source (Vsense a b 0) in series with " + name + " and name it.\n";
    fail(message);
}

}  // namespace tarvel::vuv1
