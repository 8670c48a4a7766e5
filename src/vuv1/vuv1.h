// VUV1: netlist to matrix file.
//
// The netlist is read twice, each element line as its entry in the element
// table (elements.h) says: getnodes counts (highest node, internal indices,
// nullor records), then build_matrix stamps every element into the entry
// matrix. Ideal elements become nullor records that nullator/norator remove by
// merging columns and rows; senddata writes what is left.
//
// Everything one run needs lives in the Vuv1 record, so a test can run the
// whole flow, or any step of it, on a netlist held in memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tarvel::vuv1 {

// Node numbers and row/column indices; internal indices are counted above
// the highest node number.
using Index = long;
// Node numbers are refused above this, which leaves room for the internal
// indices counted above the highest one.
constexpr Index max_node_number = 999999999999999999;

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

// Where the matrix goes: the room the file may take and the memory the
// next stage has to hold it. A run without limits set has none.
struct Limits {
    std::uintmax_t disk_free = UINTMAX_MAX;
    std::uintmax_t memory = UINTMAX_MAX;
};
// The next stage keeps every entry of the matrix as a string object.
constexpr std::uintmax_t reader_bytes_per_entry = 32;

struct Vuv1 {
    // Netlist text and read position (both passes read the same text).
    std::string text;
    size_t pos = 0;

    // Warnings go to `console` when set, and are always kept in `log`.
    FILE* console = nullptr;
    std::string log;

    std::string title;  // first netlist line with its newline
    Limits limits;

    // First pass.
    std::set<Index> node_used;
    std::vector<VscEntry> vsc_table;
    std::set<std::string> vsc_named;   // VSC names that F or H sources name
    std::set<std::string> ac_sources;  // V sources with an ac part, which none senses
    // Second pass: for a VSC that a source has realised, the two indices
    // whose voltage difference is its current.
    std::map<std::string, std::pair<Index, Index>> vsc_sensed;
    Index max_node = 0;
    Index dimension = 0;     // bound of every index the second pass may use
    Index record_count = 0;  // bound of the records it may add

    // Storage of the second pass, kept sparse so that it grows with the
    // netlist, not with the node numbers: an entry never written is "+0";
    // a row or column that a reduction removed, and that of a skipped node
    // number, reads as empty. Use the functions below to read and write it.
    Index last_index = 0;
    std::map<Index, std::map<Index, std::string>> cols;  // cols[c][r]: entry (r, c)
    std::map<Index, std::string> sources;                // source entries written
    std::set<Index> removed_rows, removed_columns;
    std::vector<NullorRecord> nullors;  // record i is nullors[i - 1]

    std::vector<SymbolValue> value_list;  // in insertion order
    std::vector<std::string> nv_list;
    std::unordered_set<std::string> value_names, nv_names;  // the names of the two lists
    bool nonideal_flag = false;
    long degenerate_nullators = 0;
    long degenerate_norators = 0;
};

// ---- netlist reading (netlist.cpp) ----------------------------------------

// Takes the netlist text; CR LF line ends are read as LF.
void load_netlist(Vuv1& run, std::string_view text);

// Reads the next word into `token`, folded and signed; true when the
// netlist has ended (".END"/".end" exactly, or the end of the text).
bool read_token(Vuv1& run, std::string& token);

// Mode 1: the rest of the current line. Mode 0: whole lines up to and
// including the first one beginning with ".ends" or ".ENDS".
void skip_lines(Vuv1& run, int mode);

bool has_ac(std::string_view rest);

// What a line's name makes of it; the element kinds have their entries in
// the element table.
enum class Kind {
    comment,
    subckt,
    resistor,
    diode,
    capacitor,
    inductor,
    current_source,
    voltage_source,
    nullor,
    opamp,
    transformer,
    bipolar,
    mos,
    fet,
    vcvs,
    ccvs,
    cccs,
    vccs,
    ota,
    vsc,
    ignored
};
Kind classify(std::string_view name);  // name without its sign

// The second pass.
void build_matrix(Vuv1& run);

// Reads the next line: an element line with the fields its kind has, or a
// line either pass passes over.
struct Line;
enum class Step { element, skipped, ignored, end };
Step next_line(Vuv1& run, Line& line);

// The first pass: node flags, VSC table, sizes. Prints the warnings.
void getnodes(Vuv1& run);

// Node fields (count of them) read as "%d" conversions; a missing or
// non-numeric field, a negative or an oversized one is fatal, naming the
// element. The first field whose digits another character follows ("2.5")
// goes to `glued`, when given.
std::vector<Index> read_nodes(Vuv1& run, std::string_view name, int count,
                              std::string* glued = nullptr);
// The controlling VSC name of F and H: the next word, as "%s" reads it.
std::string read_control_name(Vuv1& run, std::string_view name);
std::string read_rest_of_line(Vuv1& run);

void say(Vuv1& run, std::string_view text);

// ---- entries and stamps (stamps.cpp) ----------------------------------------

bool is_zero(std::string_view entry);
std::string add(const std::string& a, const std::string& b);
std::string add_negated(const std::string& a, const std::string& b);
// dest = add(dest, b), add_negated(dest, b) and add(a, dest) in place.
void add_into(std::string& dest, const std::string& b);
void add_negated_into(std::string& dest, const std::string& b);
void prepend_into(std::string& dest, const std::string& a);

// Readies the storage after the first pass: every entry "+0", every
// variable named "+V%-2d", last_index at max_node.
void allocate_storage(Vuv1& run);

// A node number at or below max_node that no element uses: its row and
// column are removed, as the record (n, 0, n, 0) of each such number would.
bool skipped(const Vuv1& run, Index i);
// The indices 1 to last_index that are not skipped, in increasing order.
std::vector<Index> indices_in_use(const Vuv1& run);

// Reading the storage: "" for a removed or skipped row or column.
std::string entry_at(const Vuv1& run, Index r, Index c);
std::string source_at(const Vuv1& run, Index i);
std::string variable_at(const Vuv1& run, Index i);
// Writing it: the entry, created as "+0" when it was never written.
std::string& entry_cell(Vuv1& run, Index r, Index c);
std::string& source_cell(Vuv1& run, Index i);

// The admittance y between p and q (0 is ground).
void stamp(Vuv1& run, Index p, Index q, const std::string& y);
void add_record(Vuv1& run, Index na, Index nb, Index ra, Index rb);
void short_nodes(Vuv1& run, Index p, Index q);
void vccs_block(Vuv1& run, Index cp, Index cm, Index op, Index om, const std::string& y);
VscEntry getvsc(Vuv1& run, std::string name);

// ---- reductions (reduce.cpp) ----------------------------------------------

void nullator(Vuv1& run);
void norator(Vuv1& run);
void kirchhoff_check(const Vuv1& run);

// ---- the whole flow (matrix_file.cpp) ---------------------------------------

// Receives the matrix file's text piece by piece.
using Sink = std::function<void(std::string_view)>;

// The whole flow on a netlist text: the matrix file text to `put`, or
// returned (run.nonideal_flag then gives the hand-off indicator). Failures
// throw tarvel::Fatal.
void netlist_to_matrix(std::string_view netlist, Vuv1& run, const Sink& put);
std::string netlist_to_matrix(std::string_view netlist, Vuv1& run);

}  // namespace tarvel::vuv1
