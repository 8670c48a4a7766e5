// The element table and every element's stamp routine.
#include "vuv1/elements.h"

#include <cctype>

namespace tarvel::vuv1 {

namespace {

// Builds a signed symbol from the line's sign, a prefix and the name without its sign: sign '-',
// prefix "s" and name "C2" give "-sC2".
std::string signed_name(const Line& l, std::string_view prefix) {
    std::string s(1, l.sign);
    s += prefix;
    s += l.name;
    return s;
}

// Adds that do not depend on the line. For example, fixed<3, 4> for Q covers its largest case, the
// B model, which takes three records and four indices (x plus three more).
template <Index records, Index indices>
Adds fixed(const Line&) {
    return {records, indices};
}

// Used by kinds whose stamps use only constants such as "+1", so they declare no symbol to take a
// value.
Symbols no_symbols(const Line&) { return {}; }

// ---- R, C, L, D -----------------------------------------------------------

Symbols resistor_symbols(const Line& l) { return {std::string(1, l.sign) + "G" + l.tail}; }

void resistor(Vuv1& run, const Line& l, const std::string& g) {
    stamp(run, l.nodes[0], l.nodes[1], g);
}

// The '@' model reserves one record for the short_nodes call that capacitor makes instead of a
// stamp, and it adds no index.
Adds capacitor_adds(const Line& l) { return {l.model == '@' ? 1 : 0, 0}; }

Symbols capacitor_symbols(const Line& l) {
    if (l.model == '@') return {};
    return {signed_name(l, "s")};
}

void capacitor(Vuv1& run, const Line& l, const std::string& sc) {
    if (l.model == '@') short_nodes(run, l.nodes[0], l.nodes[1]);
    else stamp(run, l.nodes[0], l.nodes[1], sc);
}

// With no model letter no symbol is returned, and diode reads that empty list as a short. H adds
// "+sCD" to the "+GD" of L.
Symbols diode_symbols(const Line& l) {
    if (l.model == 'L') return {"+GD" + l.tail};
    if (l.model == 'H') return {"+GD" + l.tail, "+sCD" + l.tail};
    return {};
}

// A diode without model letter is a short.
void diode(Vuv1& run, const Line& l, const std::string&) {
    // Both symbols of an H diode are stamped across the same two nodes.
    const Symbols s = diode_symbols(l);
    if (s.empty()) short_nodes(run, l.nodes[0], l.nodes[1]);
    for (const std::string& y : s) stamp(run, l.nodes[0], l.nodes[1], y);
}

Symbols inductor_symbols(const Line& l) { return {signed_name(l, "s")}; }

// A gyrator of unit conductance loaded by sL keeps every entry a polynomial in s.
void inductor(Vuv1& run, const Line& l, const std::string& sl) {
    // The two internal indices lie just past last_index and are claimed only after the stamps. The
    // single record and two indices match fixed<1, 2> in the table.
    const Index x = run.last_index + 1, y = run.last_index + 2;
    stamp(run, x, y, sl);
    stamp(run, l.nodes[0], x, "-1");
    stamp(run, l.nodes[1], y, "+1");
    add_record(run, l.nodes[0], y, l.nodes[1], x);
    run.last_index += 2;
}

// ---- sources ----------------------------------------------------------------

// The /R and *SC forms are the current of a unit voltage behind that
// resistor or capacitor: the symbol is that element's.
Symbols current_source_symbols(const Line& l) {
    // '/' is searched first, so '*' is tried only when the name holds no '/'. With neither mark
    // the source has no symbol, and current_source then uses "+1".
    size_t mark = l.name.rfind('/');
    if (mark == std::string::npos) mark = l.name.rfind('*');
    if (mark == std::string::npos) return {};
    // The part from the mark on becomes the named element's symbol. "I1/R3" gives "/R3", then
    // "/G3", then "+G3", as resistor_symbols writes it for R3. "I2*SC4" gives "+sC4", as
    // capacitor_symbols writes it for C4.
    std::string y = l.name.substr(mark);
    if (y.size() > 1) {
        if (y[1] == 'S') y[1] = 's';
        else if (y[1] == 'R') y[1] = 'G';
    }
    y[0] = '+';
    return {y};
}

void current_source(Vuv1& run, const Line& l, const std::string& symbol) {
    // A source without an ac part adds nothing, and its ac_only node use keeps its nodes out of
    // the count as well.
    if (!has_ac(l.rest)) return;
    const std::string y = symbol.empty() ? "+1" : symbol;
    const Index plus = l.nodes[0], minus = l.nodes[1];
    // The current y is added into the minus node's source cell and negated into the plus node's.
    // Ground, node 0, is skipped on either side.
    if (minus != 0) add_into(source_cell(run, minus), y);
    if (plus != 0) add_negated_into(source_cell(run, plus), y);
}

// One record in both cases, for the short or for the source record. One index only when there is
// an ac part.
Adds voltage_source_adds(const Line& l) { return {1, has_ac(l.rest) ? 1 : 0}; }

// Without an ac part an ideal voltage source is a short.
void voltage_source(Vuv1& run, const Line& l, const std::string&) {
    const Index plus = l.nodes[0], minus = l.nodes[1];
    if (!has_ac(l.rest)) {
        short_nodes(run, plus, minus);
        return;
    }
    // The new index k carries the source. Its record ties k to plus and minus, k's source cell
    // gets +1 and the minus node's gets -1 unless minus is ground, and k is stamped to minus with
    // "+1".
    run.last_index += 1;
    const Index k = run.last_index;
    add_record(run, plus, k, plus, minus);
    add_into(source_cell(run, k), "+1");
    if (minus != 0) add_negated_into(source_cell(run, minus), "+1");
    stamp(run, k, minus, "+1");
}

// F and H sense a zero-volt source: getvsc tells a user who names one
// with an ac part how to sense its current.
void note_voltage_source(Vuv1& run, const Line& l) {
    // Only names with an ac part are kept, so that getvsc can tell them apart from the zero-volt
    // sources.
    if (has_ac(l.rest)) run.ac_sources.insert(l.name);
}

void note_vsc(Vuv1& run, const Line& l) {
    // Each VSC is listed in the first pass with its two nodes, so that an F or H line can find it
    // by name through getvsc.
    run.vsc_table.push_back({l.name, l.nodes[0], l.nodes[1]});
}

// A zero-volt source that no F or H source senses is a short.
void vsc(Vuv1& run, const Line& l, const std::string&) {
    // vsc_named is filled by note_sensed in the first pass, so every F and H is known before any
    // VSC is stamped. A sensed VSC adds nothing here.
    if (!run.vsc_named.count(l.name)) short_nodes(run, l.nodes[0], l.nodes[1]);
}

// ---- ideal elements ---------------------------------------------------------

void nullor(Vuv1& run, const Line& l, const std::string&) {
    // The four nodes go into a single record, matching fixed<1, 0>.
    add_record(run, l.nodes[0], l.nodes[1], l.nodes[2], l.nodes[3]);
}

// Only names beginning XOA are ideal; the kind's other prefix, XNOA, takes the non-ideal path.
bool ideal_opamp(const Line& l) { return std::string_view(l.name).starts_with("XOA"); }

Symbols opamp_symbols(const Line& l) {
    if (ideal_opamp(l)) return {};
    return {"+k" + l.tail};
}

// The non-ideal op amp: a VCVS in inverse-gain form with gain 1/k.
void opamp(Vuv1& run, const Line& l, const std::string& k_symbol) {
    // The ideal case uses one record with ground as its fourth node. The non-ideal case uses three
    // records and the indices k + 1 to k + 3, as fixed<3, 3> reserves.
    const Index p = l.nodes[0], q = l.nodes[1], r = l.nodes[2];
    if (ideal_opamp(l)) {
        add_record(run, p, q, r, 0);
        return;
    }
    run.nonideal_flag = true;
    const Index k = run.last_index;
    add_record(run, q, k + 1, k + 3, k + 1);
    add_record(run, p, k + 2, k + 2, 0);
    add_record(run, r, k + 3, r, 0);
    // The k symbol is stamped from ground to k + 3, and the "+1" stamp joins k + 1 and k + 2.
    stamp(run, 0, k + 3, k_symbol);
    stamp(run, k + 1, k + 2, "+1");
    run.last_index += 3;
}

Symbols gm_symbols(const Line& l) { return {"+gm" + l.tail}; }

void ota(Vuv1& run, const Line& l, const std::string& gm) {
    // The call follows bipolar's argument order (B, E, then C, E): nodes 0 and 1 are the first
    // pair, and ground with node 2 the second.
    vccs_block(run, l.nodes[0], l.nodes[1], 0, l.nodes[2], gm);
}

Symbols transformer_symbols(const Line& l) { return {"+N" + l.tail}; }

void transformer(Vuv1& run, const Line& l, const std::string& ratio) {
    const Index a = l.nodes[0], b = l.nodes[1], c = l.nodes[2], d = l.nodes[3];
    // Seven indices, k + 1 to k + 7, and six records, as fixed<6, 7> reserves. The ratio is
    // stamped twice, from b to k + 3 and from k + 6 to k + 7.
    const Index k = run.last_index;
    add_record(run, k + 1, c, k + 1, k + 2);
    add_record(run, k + 2, k + 3, a, k + 3);
    add_record(run, b, k + 4, c, k + 4);
    stamp(run, k + 2, k + 4, "+1");
    stamp(run, b, k + 3, ratio);
    add_record(run, d, k + 5, k + 7, k + 5);
    add_record(run, b, k + 6, k + 1, k + 6);
    add_record(run, a, k + 7, d, k + 1);
    stamp(run, k + 1, k + 5, "+1");
    stamp(run, k + 6, k + 7, ratio);
    run.last_index += 7;
}

// ---- controlled sources -----------------------------------------------------

Symbols vcvs_symbols(const Line& l) { return {l.model == 'K' ? "+K" + l.tail : "+a" + l.tail}; }

// V(plus) - V(minus) = gain * (V(cplus) - V(cminus)); with `inverse_gain`
// the gain symbol stands for its reciprocal.
void vcvs_block(Vuv1& run, Index plus, Index minus, Index cplus, Index cminus,
                const std::string& gain, bool inverse_gain) {
    // Three indices and three records. In direct form the gain goes on the k + 1 to k + 2 stamp,
    // and in inverse form on the minus to k + 3 stamp, with "+1" taking the other place.
    const Index k = run.last_index;
    add_record(run, cminus, k + 1, k + 3, k + 1);
    add_record(run, cplus, k + 2, k + 2, minus);
    add_record(run, plus, k + 3, plus, minus);
    if (inverse_gain) {
        stamp(run, k + 1, k + 2, "+1");
        stamp(run, minus, k + 3, gain);
    } else {
        stamp(run, minus, k + 3, "+1");
        stamp(run, k + 1, k + 2, gain);
    }
    run.last_index += 3;
}

// EK takes the gain K in inverse form; E takes it as a.
void vcvs(Vuv1& run, const Line& l, const std::string& gain) {
    // Model 'K' selects the inverse form, matching the "+K" that vcvs_symbols gives it instead of
    // "+a".
    vcvs_block(run, l.nodes[0], l.nodes[1], l.nodes[2], l.nodes[3], gain, l.model == 'K');
}

void vccs(Vuv1& run, const Line& l, const std::string& gm) {
    // G writes its output nodes first, so they go in the second pair and the controlling nodes in
    // the first.
    vccs_block(run, l.nodes[2], l.nodes[3], l.nodes[0], l.nodes[1], gm);
}

void note_sensed(Vuv1& run, const Line& l) {
    // The controlling name is upper-cased before it is kept; vsc looks up the VSC line's own name
    // in this set.
    std::string vname = l.control;
    for (char& c : vname) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    run.vsc_named.insert(vname);
}

Symbols cccs_symbols(const Line& l) { return {"+b" + l.tail}; }

void cccs(Vuv1& run, const Line& l, const std::string& b) {
    // getvsc receives the name as written. Its entry gives the VSC's nodes c.a and c.b, and c.name
    // keys vsc_sensed.
    const VscEntry c = getvsc(run, l.control);
    const Index plus = l.nodes[0], minus = l.nodes[1];
    const Index k = run.last_index;
    // Only the first F or H on a given VSC builds the sensing records. Every later one reuses the
    // pair of indices stored here.
    if (const auto sensed = run.vsc_sensed.find(c.name); sensed != run.vsc_sensed.end()) {
        // A second zero-volt source in parallel with the first would leave
        // the split of the current free; sense the voltage that the first
        // source's realisation carries for it instead.
        vccs_block(run, sensed->second.first, sensed->second.second, plus, minus, b);
        return;
    }
    run.vsc_sensed[c.name] = {k + 1, k + 3};  // the current flows through the unit conductance
    // Three records and indices k + 1 to k + 3, as fixed<3, 3> reserves. The first record spans
    // the VSC's own nodes, and b is stamped from minus to k + 2.
    add_record(run, c.a, c.b, c.a, k + 1);
    add_record(run, k + 1, k + 2, plus, k + 2);
    add_record(run, minus, k + 3, c.b, k + 3);
    stamp(run, k + 1, k + 3, "+1");
    stamp(run, minus, k + 2, b);
    run.last_index += 3;
}

Symbols ccvs_symbols(const Line& l) { return {"+RM" + l.tail}; }

void ccvs(Vuv1& run, const Line& l, const std::string& rm) {
    const VscEntry c = getvsc(run, l.control);
    const Index plus = l.nodes[0], minus = l.nodes[1];
    const Index k = run.last_index;
    if (const auto sensed = run.vsc_sensed.find(c.name); sensed != run.vsc_sensed.end()) {
        // As for the F source: a voltage-controlled voltage source of gain
        // RM on the voltage that carries the current already sensed.
        vcvs_block(run, plus, minus, sensed->second.first, sensed->second.second, rm, false);
        return;
    }
    // The sensed current i enters k+1 and leaves it through the conductance
    // -1 towards k+4, so that V(k+4) - V(k+1) = i.
    run.vsc_sensed[c.name] = {k + 4, k + 1};
    // Four records and indices k + 1 to k + 4, as fixed<4, 4> reserves. The first record spans the
    // VSC's nodes, and rm is stamped from k + 3 to k + 4.
    add_record(run, c.a, c.b, c.a, k + 1);
    add_record(run, minus, k + 2, k + 4, k + 2);
    add_record(run, k + 1, k + 3, k + 2, c.b);
    add_record(run, plus, k + 1, plus, minus);
    stamp(run, k + 3, k + 2, "+1");
    stamp(run, k + 1, k + 4, "-1");
    stamp(run, k + 3, k + 4, rm);
    run.last_index += 4;
}

// ---- transistors --------------------------------------------------------------

bool small_signal(const Line& l) { return l.model == 'L' || l.model == 'H'; }

Symbols bipolar_symbols(const Line& l) {
    const std::string& t = l.tail;
    // For B the first symbol is "+GPI", and bipolar stamps it by name rather than through its
    // main_symbol argument. L adds "+GO" after gm and GPI, and H adds both capacitances before GO.
    if (l.model == 'B') return {"+GPI" + t, "+b" + t};
    if (!small_signal(l)) return {"+gm" + t, "+GPI" + t};
    if (l.model == 'L') return {"+gm" + t, "+GPI" + t, "+GO" + t};
    return {"+gm" + t, "+GPI" + t, "+sCPI" + t, "+sCMU" + t, "+GO" + t};
}

void bipolar(Vuv1& run, const Line& l, const std::string& gm) {
    const Index C = l.nodes[0], B = l.nodes[1], E = l.nodes[2];
    const std::string& t = l.tail;
    if (small_signal(l)) {
        // Control B–E and output C–E, then GPI across B–E, GO across C–E and, for H, CPI and CMU.
        vccs_block(run, B, E, C, E, gm);
        stamp(run, B, E, "+GPI" + t);
        if (l.model == 'H') {
            stamp(run, B, E, "+sCPI" + t);
            stamp(run, B, C, "+sCMU" + t);
        }
        stamp(run, C, E, "+GO" + t);
    } else if (l.model == 'B') {
        // The base current through GPI into the internal node x is sensed
        // by the nullator from x to E and, times b, flows from C to E.
        run.last_index += 1;
        // x is claimed at once because the GPI stamp needs it. With k equal to x, the further
        // indices are x + 1 to x + 3, four in all, matching fixed<3, 4>.
        const Index x = run.last_index;
        stamp(run, x, B, "+GPI" + t);
        const Index k = x;
        add_record(run, x, E, x, k + 1);
        add_record(run, k + 1, k + 2, C, k + 2);
        add_record(run, E, k + 3, E, k + 3);
        stamp(run, k + 1, k + 3, "+1");
        stamp(run, E, k + 2, "+b" + t);
        run.last_index += 3;
    } else {
        // The plain model takes two records and two indices with gm between them, then GPI across
        // B and E.
        const Index k = run.last_index;
        add_record(run, B, k + 1, C, k + 1);
        add_record(run, E, k + 2, E, k + 2);
        stamp(run, k + 1, k + 2, gm);
        run.last_index += 2;
        stamp(run, B, E, "+GPI" + t);
    }
}

// Bulk counts as its own node only when it differs from the source node, so a bulk tied to the
// source gives the three-node form.
bool has_bulk(const Line& l) { return l.nodes[2] != l.nodes[3]; }

Adds mos_adds(const Line& l) {
    // Each transconductance stage takes two records and two indices. With bulk there are two
    // stages, four of each; without it, two.
    const Index n = has_bulk(l) ? 4 : 2;
    return {n, n};
}

Symbols mos_symbols(const Line& l) {
    const std::string& t = l.tail;
    Symbols s = {"+GM" + t};
    if (has_bulk(l)) {
        s.push_back("+GMB" + t);
        if (l.model == 'H') s.push_back("+sCBS" + t);
    }
    if (small_signal(l)) s.push_back("+GDS" + t);
    if (l.model == 'H')
        for (const char* c : {"+sCGD", "+sCGS", "+sCBD", "+sCGB"}) s.push_back(c + t);
    return s;
}

void mos(Vuv1& run, const Line& l, const std::string& gm) {
    const Index D = l.nodes[0], G = l.nodes[1], S = l.nodes[2], U = l.nodes[3];
    const std::string& t = l.tail;
    Index k = run.last_index;
    add_record(run, G, k + 1, D, k + 1);
    add_record(run, S, k + 2, S, k + 2);
    stamp(run, k + 1, k + 2, gm);
    run.last_index += 2;
    if (has_bulk(l)) {
        // k is read again after the GM stage advanced last_index, so the GMB stage's indices
        // follow GM's.
        k = run.last_index;
        add_record(run, U, k + 1, D, k + 1);
        add_record(run, S, k + 2, S, k + 2);
        stamp(run, k + 1, k + 2, "+GMB" + t);
        run.last_index += 2;
        if (l.model == 'H') stamp(run, U, S, "+sCBS" + t);
    }
    if (small_signal(l)) stamp(run, D, S, "+GDS" + t);
    // With bulk tied to the source, the drain–bulk and gate–bulk capacitances land on S.
    if (l.model == 'H') {
        stamp(run, G, D, "+sCGD" + t);
        stamp(run, G, S, "+sCGS" + t);
        stamp(run, D, U, "+sCBD" + t);
        stamp(run, G, U, "+sCGB" + t);
    }
}

Symbols fet_symbols(const Line& l) {
    const std::string& t = l.tail;
    // The main "+gm" comes first in every case. H adds the two gate capacitances, and both L and H
    // add "+GDS".
    if (l.model == 'H') return {"+gm" + t, "+sCGD" + t, "+sCGS" + t, "+GDS" + t};
    if (l.model == 'L') return {"+gm" + t, "+GDS" + t};
    return {"+gm" + t};
}

void fet(Vuv1& run, const Line& l, const std::string& gm) {
    const Index D = l.nodes[0], G = l.nodes[1], S = l.nodes[2];
    const std::string& t = l.tail;
    if (small_signal(l)) {
        // The small-signal form controls with G–S and drives D–S. The plain form builds two
        // records and two indices directly, as fixed<2, 2> reserves.
        vccs_block(run, G, S, D, S, gm);
        if (l.model == 'H') {
            stamp(run, D, G, "+sCGD" + t);
            stamp(run, G, S, "+sCGS" + t);
        }
        stamp(run, D, S, "+GDS" + t);
    } else {
        const Index k = run.last_index;
        add_record(run, G, k + 1, D, k + 1);
        add_record(run, S, k + 2, S, k + 2);
        stamp(run, k + 1, k + 2, gm);
        run.last_index += 2;
    }
}

using NU = NodeUse;

// Tested in this order: VSC before V.
const std::vector<ElementKind> table = {
    // kind                letters         models nodes ctrl  node use
    {Kind::resistor,
     {"R"},
     "",
     2,
     false,
     NU::listed,
     fixed<0, 0>,
     resistor_symbols,
     false,
     Value::reciprocal,
     resistor,
     nullptr},
    {Kind::diode,
     {"D"},
     "LH",
     2,
     false,
     NU::listed,
     fixed<1, 0>,
     diode_symbols,
     false,
     Value::none,
     diode,
     nullptr},
    {Kind::capacitor,
     {"C"},
     "@",
     2,
     false,
     NU::listed,
     capacitor_adds,
     capacitor_symbols,
     false,
     Value::direct,
     capacitor,
     nullptr},
    {Kind::inductor,
     {"L"},
     "",
     2,
     false,
     NU::listed,
     fixed<1, 2>,
     inductor_symbols,
     false,
     Value::direct,
     inductor,
     nullptr},
    {Kind::current_source,
     {"I"},
     "",
     2,
     false,
     NU::ac_only,
     fixed<0, 0>,
     current_source_symbols,
     true,
     Value::none,
     current_source,
     nullptr},
    {Kind::vsc,
     {"VSC"},
     "",
     2,
     false,
     NU::listed,
     fixed<1, 0>,
     no_symbols,
     false,
     Value::none,
     vsc,
     note_vsc},
    {Kind::voltage_source,
     {"V"},
     "",
     2,
     false,
     NU::listed,
     voltage_source_adds,
     no_symbols,
     false,
     Value::none,
     voltage_source,
     note_voltage_source},
    {Kind::nullor,
     {"XNN"},
     "",
     4,
     false,
     NU::listed,
     fixed<1, 0>,
     no_symbols,
     false,
     Value::none,
     nullor,
     nullptr},
    {Kind::opamp,
     {"XOA", "XNOA"},
     "",
     3,
     false,
     NU::listed_and_ground,
     fixed<3, 3>,
     opamp_symbols,
     false,
     Value::none,
     opamp,
     nullptr},
    {Kind::transformer,
     {"XFMR"},
     "",
     4,
     false,
     NU::listed,
     fixed<6, 7>,
     transformer_symbols,
     false,
     Value::none,
     transformer,
     nullptr},
    {Kind::bipolar,
     {"Q"},
     "LHB",
     3,
     false,
     NU::listed_and_ground,
     fixed<3, 4>,
     bipolar_symbols,
     false,
     Value::none,
     bipolar,
     nullptr},
    {Kind::mos,
     {"M"},
     "LH",
     4,
     false,
     NU::listed,
     mos_adds,
     mos_symbols,
     false,
     Value::none,
     mos,
     nullptr},
    {Kind::fet,
     {"J", "B"},
     "LH",
     3,
     false,
     NU::listed_and_ground,
     fixed<2, 2>,
     fet_symbols,
     false,
     Value::none,
     fet,
     nullptr},
    {Kind::vcvs,
     {"E"},
     "K",
     4,
     false,
     NU::listed,
     fixed<3, 3>,
     vcvs_symbols,
     false,
     Value::direct,
     vcvs,
     nullptr},
    {Kind::ccvs,
     {"H"},
     "",
     2,
     true,
     NU::listed,
     fixed<4, 4>,
     ccvs_symbols,
     false,
     Value::direct,
     ccvs,
     note_sensed},
    {Kind::cccs,
     {"F"},
     "",
     2,
     true,
     NU::listed,
     fixed<3, 3>,
     cccs_symbols,
     false,
     Value::direct,
     cccs,
     note_sensed},
    {Kind::vccs,
     {"G"},
     "",
     4,
     false,
     NU::listed,
     fixed<2, 2>,
     gm_symbols,
     false,
     Value::direct,
     vccs,
     nullptr},
    {Kind::ota,
     {"XOTA"},
     "",
     3,
     false,
     NU::listed_and_ground,
     fixed<2, 2>,
     gm_symbols,
     false,
     Value::none,
     ota,
     nullptr},
};

}  // namespace

const std::vector<ElementKind>& element_table() { return table; }

// Returns the first entry, in table order, that has a non-empty prefix beginning the name. So
// "VSC1" is a vsc because that entry precedes V, while "V1" is a voltage source. The empty second
// prefix of a one-prefix entry is skipped, since every name starts with "".
const ElementKind* find_kind(std::string_view name) {
    for (const ElementKind& k : table)
        for (std::string_view letters : k.letters)
            if (!letters.empty() && name.starts_with(letters)) return &k;
    return nullptr;
}

const ElementKind& kind_entry(Kind kind) {
    for (const ElementKind& k : table)
        if (k.kind == kind) return k;
    // A kind that is absent from the table gets the first entry, the resistor, rather than null.
    return table.front();
}

}  // namespace tarvel::vuv1
