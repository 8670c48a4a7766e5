// RAD2: loads the symbolic system Y*V = I, asks for the run's options,
// expands determinants by Cramer's rule and writes the determinant file,
// the data file, the request files and the hand-off entries.
//
// The whole run state lives in one record, Rad2, created by the stage entry;
// every routine takes it, so a test can build one by hand.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "algebra/algebra.h"
#include "common/values.h"

namespace tarvel {

// Abort slots of the files abort_rad2 removes.
enum Rad2Slot { slot_handoff = 0, slot_input = 1, slot_det = 2, slot_request = 3, slot_side = 4 };

// One chosen entry of a transversal: its row, its term count and its column.
struct PermRecord {
    int row = 0;
    size_t count = 0;
    int col = 0;
};

struct Rad2 {
    // ---- options (all cleared at the stage entry)
    bool system_mode = false;
    bool data_file_mode = false;
    bool sort_by_variable = false;
    bool numeric = false;
    bool filter_request = false;
    int error_analysis = 0;  // 1: the circuit holds op amps with finite GBP
    AlgebraContext ctx{Stage::rad2, false};  // ctx.error_analysis follows error_analysis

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

    // ---- open streams
    FILE* input = nullptr;
    FILE* det = nullptr;
    FILE* request = nullptr;
    FILE* data = nullptr;
    FILE* side = nullptr;

    // ---- the system Y*V = I
    size_t n = 0;
    std::vector<std::vector<std::string>> Y;  // Y[row][col]
    std::vector<std::vector<size_t>> Y_count;
    std::vector<std::vector<size_t>> saved_count;
    std::vector<std::vector<char>> Y_flag;
    std::vector<std::string> I;
    std::vector<size_t> I_count;
    std::vector<char> I_flag;
    std::vector<std::string> V;  // names as signed terms: +V1
    std::vector<char> V_flag;
    std::vector<std::string> saved_column;
    std::vector<PermRecord> perm;
    // Slot 0: the circuit determinant; slot k + 1: the numerator of unknown k.
    // Each slot is filled at most once per run (by expansion or from the data file).
    std::vector<std::optional<std::string>> result;
    ValueTable values;
    std::string title;    // first line not starting with "*", with its newline
    std::string comment;  // first "*" line, with its newline; empty without one
    // Named nodes of a SPICE deck: the unknown (V5) and the node's name (out).
    std::vector<std::pair<std::string, std::string>> node_names;

    bool request_pending() const { return filter_request || error_analysis != 0; }
};

// ---- loading (load.cpp)
size_t getdata(Rad2& r);
void alloc_matrix(Rad2& r, size_t n);
void normalize_entry(std::string& entry);
bool blank_line(std::string_view line);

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

// ---- text input (load.cpp)
// One line with its newline (a last line may lack it); false at end of file.
bool rad2_read_line(FILE* in, std::string& line);
// One whitespace-delimited word of any length; false at end of file.
bool rad2_read_word(FILE* in, std::string& word);

// ---- dialogue (dialogue.cpp)
void run_analysis(Rad2& r);
void detiofil(Rad2& r);
void inform(Rad2& r);
std::string request_name_prompt(const std::string& name, const std::string& extension);
void open_file(FILE*& stream, const std::string& name, const char* mode);
// Closes a written file; a write or close that failed (a full disk) stops
// the stage with open_file's message, since the file is not whole.
void close_file(FILE*& stream, const std::string& name);
// Pushes what the data file holds so far to disk, so that the file an
// interrupt leaves ends after a whole record. A data file this run writes
// afresh is removed when it cannot be written.
void flush_data(Rad2& r);
// Stops the stage when `name` is the input file being read: opening it for
// writing would destroy it before it is loaded.
void refuse_input_as_output(const Rad2& r, const std::string& name, std::string_view routine);
[[noreturn]] void abort_rad2();

// ---- data file (datafile.cpp)
void read_determinants(Rad2& r);
void write_request_head(Rad2& r);
void close_request(Rad2& r);

// ---- matrix picture (matrix_print.cpp)
enum class CellKind { source, matrix, unknown };
void print_matrix(Rad2& r);
void print_cell(Rad2& r, const std::string& entry, size_t i, size_t j, CellKind kind);
void print_listing(Rad2& r);

}  // namespace tarvel
