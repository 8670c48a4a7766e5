// VUV1: netlist to matrix file.
//
// The netlist is read twice: getnodes counts (highest node, internal indices,
// nullor records), then build_matrix stamps every element into the entry
// matrix. Ideal elements become nullor records that nullator/norator remove by
// merging columns and rows; senddata writes what is left.
//
// Everything one run needs lives in the Vuv1 record, so a test can run the
// whole flow, or any step of it, on a netlist held in memory.
#pragma once

#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::vuv1 {

// Node numbers and row/column indices. Node numbers on the netlist must fit
// in an int; internal indices are counted above them.
using Index = long;

// A nullator pair forces two node voltages equal; a norator pair lets any
// current flow between two nodes.
struct NullorRecord {
    Index nullator_a = 0, nullator_b = 0;
    Index norator_a = 0, norator_b = 0;
    bool operator==(const NullorRecord&) const = default;
};

struct VscEntry {
    std::string name;  // folded, without sign
    Index a = 0, b = 0;
};

struct SymbolValue {
    std::string name;
    double value = 0;
};

struct Vuv1 {
    // Netlist text and read position (both passes read the same text).
    std::string text;
    size_t pos = 0;

    // Warnings go to `console` when set, and are always kept in `log`.
    FILE* console = nullptr;
    std::string log;

    std::string title;   // first netlist line with its newline
    std::string symbol;  // the symbol buffer: sign, then name or symbol

    // First pass.
    std::set<Index> node_used;
    std::vector<VscEntry> vsc_table;
    std::set<std::string> vsc_named;  // VSC names that F or H sources name
    Index max_node = 0;
    Index dimension = 0;
    Index record_count = 0;

    // Storage of the second pass.
    Index last_index = 0;
    std::vector<std::string> cells;  // entry (r, c) at r * dimension + c
    std::vector<std::string> source;
    std::vector<std::string> variable;
    std::vector<NullorRecord> nullors;  // record i is nullors[i - 1]

    std::vector<SymbolValue> value_list;
    std::vector<std::string> nv_list;
    bool nonideal_flag = false;
    long degenerate_nullators = 0;
    long degenerate_norators = 0;

    std::string& entry(Index r, Index c);
};

// ---- netlist reading (netlist.cpp) ----------------------------------------

// Takes the netlist text; CR LF line ends are read as LF.
void load_netlist(Vuv1& run, std::string_view text);

// Reads the next word into the symbol buffer, folded and signed; true when
// the netlist has ended (".END"/".end" exactly, or the end of the text).
bool read_token(Vuv1& run);

// Mode 1: the rest of the current line. Mode 0: whole lines up to and
// including the first one beginning with ".ends" or ".ENDS".
void skip_lines(Vuv1& run, int mode);

bool has_ac(std::string_view rest);

// The element kinds, in the order the name is tested.
enum class Kind {
    comment, subckt, resistor, diode, capacitor, inductor, current_source,
    voltage_source, nullor, opamp, transformer, bipolar, mos, fet, vcvs, ccvs,
    cccs, vccs, ota, vsc, ignored
};
Kind classify(std::string_view name);  // name without its sign

// The first pass: node flags, VSC table, sizes. Prints the warnings.
void getnodes(Vuv1& run);

// Node fields of the current line (count of them); a missing or non-numeric
// field, a negative or an oversized one is fatal, naming the element.
std::vector<Index> read_nodes(Vuv1& run, int count);
std::string read_word_in_line(Vuv1& run);
std::string read_rest_of_line(Vuv1& run);

void say(Vuv1& run, std::string_view text);

// ---- entries and stamps (stamps.cpp) ----------------------------------------

bool is_zero(std::string_view entry);
std::string add(const std::string& a, const std::string& b);
std::string add_negated(const std::string& a, const std::string& b);
// dest = add(dest, b) without copying dest; a failed growth is reported
// under "add".
void add_into(std::string& dest, const std::string& b);

// Sizes the storage from the first pass and fills it with "+0" and the
// variable names "+V%-2d".
void allocate_storage(Vuv1& run);

void stamp_admittance(Vuv1& run, Index p, Index q);           // symbol buffer
void stamp(Vuv1& run, Index p, Index q, const std::string& y);  // y into the buffer first
void add_record(Vuv1& run, Index na, Index nb, Index ra, Index rb);
void short_nodes(Vuv1& run, Index p, Index q);
void vccs_block(Vuv1& run, Index cp, Index cm, Index op, Index om, const std::string& y);
VscEntry getvsc(Vuv1& run, std::string name);

// The second pass.
void build_matrix(Vuv1& run);

// ---- reductions (reduce.cpp) ----------------------------------------------

void nullator(Vuv1& run);
void norator(Vuv1& run);
void kirchhoff_check(const Vuv1& run);

// ---- values and the matrix file (matrix_file.cpp) ---------------------------

double parse_value(std::string_view rest);
// Enters the symbol buffer's name with the line's value; `keep_rm` keeps an
// RM name of a current-controlled voltage source as it is.
void record_value(Vuv1& run, std::string_view rest, bool keep_rm = false);
void collect_symbols(Vuv1& run, std::string_view entry);

// Kirchhoff check, then the matrix file text.
std::string senddata(Vuv1& run);

// The whole flow on a netlist text: the matrix file text (run.nonideal_flag
// then gives the hand-off indicator). Failures throw tarvel::Fatal.
std::string netlist_to_matrix(std::string_view netlist, Vuv1& run);

}  // namespace tarvel::vuv1
