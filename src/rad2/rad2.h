// RAD2: loads the symbolic system Y*V = I, asks for the run's options,
// expands determinants by Cramer's rule and writes the determinant file,
// the data file, the request files and the hand-off entries.
//
// The whole run state lives in one record, Rad2, created by the stage entry;
// every routine takes it, so a test can build one by hand.
#pragma once

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/algebra.h"
#include "common/file.h"
#include "common/output_file.h"
#include "common/values.h"
#include "engine/determinant.h"

namespace tarvel::rad2 {

// The files RAD2's abort path removes; the outputs themselves are
// temporaries until the run completes (OutputFile).
enum class AbortSlot { handoff = 0, input = 1, side = 2 };

// RAD2's value questions: a k is asked for as an op amp's GBP; its factors
// are passed over in term values (the results are those of ideal op amps).
inline constexpr ValueOptions value_options{
    .stage = Stage::rad2, .gbp_question = true, .k_in_terms = false, .capacitor_aliases = false};

struct Rad2 {
    // ---- options (all cleared at the stage entry)
    bool system_mode = false;
    bool data_file_mode = false;
    bool sort_by_variable = false;
    bool numeric = false;
    bool filter_request = false;
    // ctx.error_analysis: the circuit holds op amps with a finite GBP.
    AlgebraContext ctx{Stage::rad2, false};

    // ---- file names
    std::string handoff_name;
    std::string input_name;  // the matrix file, or the data file in Data File Mode
    std::string input_copy;  // kept for the deletion after loading
    std::string base_name;   // input_name without its extension
    std::string det_name;
    std::string request_name;
    std::string data_name;
    std::string side_name;  // temporary second section of a filter request

    double threshold = 0.0;     // 0: no approximation
    std::string sort_variable;  // upper-cased

    // ---- open streams, closed with the record however the stage ends; an
    // output not committed by then leaves no file
    File input;
    OutputFile det;
    OutputFile request;  // handed on to the follow-on stage
    OutputFile data;
    File side;

    // ---- the system Y*V = I
    size_t n = 0;
    std::vector<std::vector<std::string>> Y;  // Y[row][col]
    std::vector<std::vector<char>> Y_flag;
    std::vector<std::string> I;
    std::vector<char> I_flag;
    std::vector<std::string> V;  // names as signed terms: +V1
    std::vector<char> V_flag;
    // Slot 0: the circuit determinant; slot k + 1: the numerator of unknown k.
    // Each slot is filled at most once per run (by expansion or from the data file).
    std::vector<std::optional<std::string>> result;
    // What the engine knew of each term of a slot it wrote, with numeric
    // evaluation on and every value known then; empty otherwise.
    std::vector<TermFacts> result_facts;
    ValueTable values;
    std::string title;    // first line not starting with "*", with its newline
    std::string comment;  // first "*" line, with its newline; empty without one
    // Named nodes of a SPICE deck: the unknown (V5) and the node's name (out).
    std::vector<std::pair<std::string, std::string>> node_names;

    bool request_pending() const { return filter_request || ctx.error_analysis; }
};

// ---- loading: the matrix file reader and its layout (load.h)

// ---- Cramer's rule (expand.cpp)
// A Cramer determinant whose flat text would not fit the memory budget is
// not expanded; the message gives its size in one line.
struct ResultTooLarge {
    std::string message;
};
// Slot k + 1 of the result table (k = -1: the circuit determinant), formed on
// first use: column k is exchanged with the source vector for the expansion
// and restored; the record goes to the data file, and the determinant to the
// request file when a request is pending. Throws ResultTooLarge (nothing
// written, the slot left empty) when the result is too large to write.
const std::string& cramer_det(Rad2& r, int k);

// What the expansion graph gives for a Cramer determinant too large to
// write, with the run's threshold (values asked for as the flat numbers ask).
struct GraphAnswer {
    std::string text;           // the approximated result, canonical
    std::string kept;           // its terms, counted with their copies
    std::string products;       // products of the flat sum before cancellation
    std::vector<double> exact;  // exact coefficient of each power of s
    std::vector<double> error;  // (kept sum - exact) / exact; NaN where exact is 0
};
// Throws ResultTooLarge when the search for the kept terms would pass the
// memory budget.
GraphAnswer graph_answer(Rad2& r, int k);

// ---- the order of the run (rad2_main.cpp)
void run_analysis(Rad2& r);

// ---- dialogue (dialogue.cpp)
void detiofil(Rad2& r);
void inform(Rad2& r);
// The request file's name, asked with the proposal <name>.fun / .err; a
// name the run reads or one of `taken` is refused and asked again.
std::string request_name_prompt(const std::string& name, const std::string& extension,
                                std::initializer_list<const std::string*> taken = {});
// Why `name` cannot be this run's output (with its newlines, to print), or
// empty: it names a file the run reads, or one of `taken`.
std::string output_refusal(const std::string& name,
                           std::initializer_list<const std::string*> taken);
void open_file(File& stream, const std::string& name, const char* mode);
// Starts an output under its temporary name (from_existing: as a copy of
// the file `name` holds, to append to); stops the stage when it cannot.
void open_file(OutputFile& out, const std::string& name, const char* mode,
               bool from_existing = false);
// Closes a written file; a write or close that failed (a full disk) stops
// the stage with open_file's message, since the file is not whole.
void close_file(File& stream, const std::string& name);
void close_file(OutputFile& out, const std::string& name);
// Stops the stage when `name` is the input file being read, or another
// file the run reads (the netlist, a file it includes): opening it for
// writing would destroy it.
void refuse_input_as_output(const Rad2& r, const std::string& name, std::string_view routine);

// ---- request file (request.cpp; its layout: report/request_file.h)
void write_request_head(Rad2& r);
// Ends the first section, appends the side file as the second section of a
// filter request (and removes it), and closes the request file.
void close_request(Rad2& r);

// ---- numeric value of a result (numeric.cpp)
// ---- matrix picture (matrix_print.cpp)
enum class CellKind { source, matrix, unknown };
void print_matrix(Rad2& r);
void print_cell(Rad2& r, const std::string& entry, size_t i, size_t j, CellKind kind);
void print_listing(Rad2& r);

}  // namespace tarvel::rad2
