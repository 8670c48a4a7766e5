// The element table: one entry per element kind says everything the two
// passes need to know about it. Adding or changing an element touches its
// entry (and its stamp routine in elements.cpp) alone.
//
//   letters       name prefixes that select the kind, tested in table order
//   models        model letters that may follow the kind letter (QL, MH, EK)
//   node_fields   node numbers after the name ("%d" fields)
//   control_name  a controlling VSC name follows the nodes (F, H)
//   node_use      how the first pass counts the nodes
//   adds          records and internal indices the stamp routine may add,
//                 which size the second pass's storage
//   symbols       every symbol the element puts into entries, main first
//   value         how the line's value is taken: by the main symbol as
//                 written, as its reciprocal (R gives G = 1/R), or not at all
//   stamp         the stamp routine: entries and nullor records
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "vuv1/vuv1.h"

namespace tarvel::vuv1 {

// One element line as read; the entry of its kind decided what was read.
struct Line {
    const struct ElementKind* kind = nullptr;
    char sign = '+';    // the name's sign, '+' when none was written
    std::string name;   // folded, without sign
    char model = '\0';  // the model letter when one of the kind's follows its letters
    std::string tail;   // the name after its letters and model letter
    std::vector<Index> nodes;
    std::string glued_node;  // a node field such as "2.5", read as node 2
    std::string control;     // F and H: the controlling VSC name as written
    std::string rest;        // the rest of the line, its newline kept
};

using Symbols = std::vector<std::string>;  // signed: "+G1", "-sC2"

enum class NodeUse {
    listed,             // every listed node counts
    listed_and_ground,  // the stamps touch ground as well
    ac_only,            // the nodes count towards the highest only with "ac"
};

enum class Value { none, direct, reciprocal };

struct Adds {
    Index records = 0;
    Index indices = 0;
};

struct ElementKind {
    Kind kind;
    std::array<std::string_view, 2> letters;
    std::string_view models;
    int node_fields;
    bool control_name;
    NodeUse node_use;
    Adds (*adds)(const Line&);
    Symbols (*symbols)(const Line&);
    // The symbols name other elements (the /R and *SC forms of I), so two
    // lines sharing them is intended.
    bool symbols_refer;
    Value value;
    void (*stamp)(Vuv1&, const Line&, const std::string& main_symbol);
    // First-pass bookkeeping beyond the counts (the VSC table), or null.
    void (*note)(Vuv1&, const Line&);
};

// The entry whose letters begin `name` (folded, without sign), or null.
const ElementKind* find_kind(std::string_view name);
const ElementKind& kind_entry(Kind kind);

// What a line's kind says about it, in the order the entries are tested.
const std::vector<ElementKind>& element_table();

}  // namespace tarvel::vuv1
