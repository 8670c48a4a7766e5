// SPICE decks: turns a netlist as SPICE users write it into element lines of
// the program's own form, which the two passes then read.
//
// What it does, line by line after the title:
//   - comment lines (*), inline comments (after ";" or a blank and "$"),
//     .control ... .endc blocks and analysis, option and model cards go;
//   - a continuation line (+ at the start, not a signed element of the
//     program's own form) joins the line before it;
//   - .include reads a file relative to the file that names it;
//   - .param values and {expression} fields become numbers;
//   - .SUBCKT definitions are expanded at each instance X... (nested), with
//     the elements renamed R1 -> R1_X2 (in X2) and R1_X2_X1 (X2 in X1), and
//     the internal nodes made unique the same way;
//   - node names (a field beginning with a letter or "_", or of letters,
//     digits and "_" that is no whole number such as "1a"; case-insensitive;
//     gnd is ground) get numbers above the highest numbered node, in the
//     order they first appear.
// A line that needs none of this is passed on byte for byte, so a netlist of
// numbered nodes only reads exactly as before.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::vuv1 {

struct NodeName {
    long number = 0;
    std::string name;  // folded to lower case; mid_x1 for node mid inside X1
};

struct Deck {
    std::string text;             // title line, element lines, end line
    std::vector<NodeName> names;  // the named nodes, in increasing number
    // For each line of `text`, where it came from: "Line 7: R1 in out 1k"
    // (the line as the deck wrote it, continuations joined).
    std::vector<std::string> origins;
};

// Reads a file named by .include into `text`; false when it cannot.
using IncludeReader = std::function<bool(const std::string& path, std::string& text)>;

// The whole file as it is on disk.
bool read_include_file(const std::string& path, std::string& text);

// `directory` is the netlist's folder ("" for the current one): .include
// names are read relative to it. Refused lines throw tarvel::Fatal naming the
// line number and showing the line.
Deck read_deck(std::string_view netlist, const std::string& directory,
               const IncludeReader& reader = read_include_file);

// For a refusal of the passes over deck.text about the element they were
// reading when they stopped at `pos`: the line it came from,
// "Line 7: R1 in\n"; "" for a message about no single line.
std::string refused_line(const Deck& deck, size_t pos, std::string_view message);

// The optional last section of the matrix file: "NODES <count>" and a line
// "<number> <name>" per named node; empty when the deck names no node.
std::string node_name_section(const std::vector<NodeName>& names);

}  // namespace tarvel::vuv1
