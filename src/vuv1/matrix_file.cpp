// Element values, the symbol lists and the matrix file.
#include <cctype>
#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include "common/fatal.h"
#include "common/number_text.h"
#include "common/values.h"
#include "vuv1/matrix_file.h"

namespace tarvel::vuv1 {

namespace {

bool in_values(const Vuv1& run, const std::string& name) {
    return run.value_names.count(name) != 0;
}

bool in_nv(const Vuv1& run, const std::string& name) { return run.nv_names.count(name) != 0; }

// value_list keeps the order for the file and value_names answers the membership tests, so both
// must change together.
void append_value(Vuv1& run, const std::string& name, double v) {
    run.value_list.push_back({name, v});
    run.value_names.insert(name);
}

void append_nv(Vuv1& run, const std::string& name) {
    run.nv_list.push_back(name);
    run.nv_names.insert(name);
}

// Resistor symbols are kept as conductances; RM is a transresistance.
void resistor_to_conductance(std::string& name) {
    // For example, "R1" becomes "G1" and "r2" becomes "g2", while "RM3" is left as it is. Only an
    // uppercase M is tested.
    if (name.empty() || (name[0] != 'R' && name[0] != 'r')) return;
    if (name.size() > 1 && name[1] == 'M') return;
    name[0] = name[0] == 'R' ? 'G' : 'g';
}

// The file's text, handed to the sink in large pieces as it is made.
class Out {
public:
    explicit Out(const Sink& put) : put_(put) {}
    ~Out() = default;
    Out& operator+=(std::string_view s) {
        buf_ += s;
        // Text is held until 1 MiB (1 << 20 bytes) has built up. The destructor does not flush, so
        // the last piece reaches the sink only through an explicit flush().
        if (buf_.size() >= chunk) flush();
        return *this;
    }
    Out& operator+=(char c) { return *this += std::string_view(&c, 1); }
    void flush() {
        if (!buf_.empty()) put_(buf_);
        buf_.clear();
    }

private:
    static constexpr size_t chunk = size_t{1} << 20;
    const Sink& put_;
    std::string buf_;
};

std::string bytes_text(std::uintmax_t n) {
    char text[48];
    const double v = static_cast<double>(n);
    // The units are decimal: 1500000 gives "1.5 MB", and anything below 1000 is shown as an exact
    // count.
    if (v >= 1e9) std::snprintf(text, sizeof text, "%.1f GB", v / 1e9);
    else if (v >= 1e6) std::snprintf(text, sizeof text, "%.1f MB", v / 1e6);
    else if (v >= 1e3) std::snprintf(text, sizeof text, "%.1f kB", v / 1e3);
    else std::snprintf(text, sizeof text, "%ju bytes", n);
    return text;
}

// A matrix that cannot be written where it goes, or that the next stage
// could not hold to expand, is refused before the first byte is written.
void check_size(const Vuv1& run, Index m) {
    // There are m source lines plus m columns of m entries, so m(m+1) lines. For m = 1000 that is
    // 1001000 lines, at least 2002000 bytes. The values are widened to uintmax_t before the
    // multiplication.
    const std::uintmax_t lines =
        static_cast<std::uintmax_t>(m) * (static_cast<std::uintmax_t>(m) + 1);
    const std::uintmax_t file_bytes = 2 * lines;  // every entry and source line is "0\n" or longer
    const std::uintmax_t entries = static_cast<std::uintmax_t>(m) * static_cast<std::uintmax_t>(m);
    const std::uintmax_t held_bytes = entries * reader_bytes_per_entry;
    char size[64];
    std::snprintf(size, sizeof size, "%ld x %ld", m, m);
    if (file_bytes > run.limits.disk_free)
        fail("\n\nThe matrix file of size " + std::string(size) + " needs at least " +
             bytes_text(file_bytes) + " and only " + bytes_text(run.limits.disk_free) +
             " are free where it goes. (VUV1 : size_check)\n");
    // Dividing the memory instead of multiplying the entries keeps this test free of overflow.
    if (entries > run.limits.memory / reader_bytes_per_entry)
        fail("\n\nThe matrix of size " + std::string(size) +
             " is too large to be expanded: its entries need at least " + bytes_text(held_bytes) +
             " of memory and " + bytes_text(run.limits.memory) +
             " are free. (VUV1 : size_check)\n");
}

void put_line(Out& out, const std::string& entry) {
    // Whatever is_zero accepts is written out as a bare "0".
    if (is_zero(entry)) {
        out += "0\n";
    } else {
        out += entry;
        out += '\n';
    }
}

}  // namespace

void record_value(Vuv1& run, const std::string& name, std::string_view rest, bool reciprocal) {
    double v = read_number(rest);
    // A value that reads as zero makes the symbol one without a value, and it is never inverted.
    // For a name that already has a value, the first value is kept.
    if (v != 0) {
        if (reciprocal) v = 1 / v;
        if (!in_values(run, name)) append_value(run, name, v);
    } else if (!in_nv(run, name)) {
        append_nv(run, name);
    }
}

void collect_symbols(Vuv1& run, std::string_view entry) {
    size_t i = 0;
    while (i < entry.size()) {
        // Each term starts at a sign, so "+sC1-G2" splits into "+sC1" and "-G2". The first
        // character of the entry is taken as a sign. The constant terms ±0 and ±1 name no symbol.
        size_t start = i++;
        while (i < entry.size() && entry[i] != '+' && entry[i] != '-') ++i;
        std::string_view term = entry.substr(start, i - start);
        if (term == "+0" || term == "-0" || term == "+1" || term == "-1") continue;
        std::string name(term.substr(1));
        if (name.empty()) continue;
        // This makes a term "+R2" match the symbol G2 recorded from R2's line.
        resistor_to_conductance(name);
        if (!in_values(run, name) && !in_nv(run, name)) append_nv(run, name);
    }
}

void senddata(Vuv1& run, const Sink& put) {
    // The check runs first, so a failing matrix produces neither a size check nor any output.
    kirchhoff_check(run);
    // Rows and columns left after the reductions, in increasing index order.
    const std::vector<Index> in_use = indices_in_use(run);
    std::vector<Index> live_rows, live_columns;
    for (Index i : in_use) {
        if (!run.removed_rows.count(i)) live_rows.push_back(i);
        if (!run.removed_columns.count(i)) live_columns.push_back(i);
    }
    // m counts only the columns. The Kirchhoff check above is what keeps the count of live rows
    // equal to it.
    const Index m = static_cast<Index>(live_columns.size());
    check_size(run, m);

    Out out(put);
    char line[160];
    // When the reductions leave a size different from max_node, the reader is told which numbers
    // to ignore.
    if (m != run.max_node) {
        std::snprintf(line, sizeof line,
                      "*Ignore nodes %ld and higher if present. They are used for internal "
                      "numbering.\n",
                      run.max_node + 1);
        out += line;
    }
    out += run.title;
    std::snprintf(line, sizeof line, "\nMATRIX SIZE = %ld x %ld\n\n", m, m);
    out += line;

    for (Index r : live_rows) {
        const std::string e = source_at(run, r);
        put_line(out, e);
        // Symbols are collected while the entries are written, so the symbol count written below
        // includes them.
        if (!is_zero(e)) collect_symbols(run, e);
    }
    out += '\n';

    // Each column's written entries are walked alongside the live rows;
    // every other row of the column holds "+0".
    static const std::map<Index, std::string> none;
    for (Index c : live_columns) {
        auto col = run.cols.find(c);
        const std::map<Index, std::string>& stored = col == run.cols.end() ? none : col->second;
        auto next = stored.begin();
        for (Index r : live_rows) {
            while (next != stored.end() && next->first < r) ++next;
            if (next == stored.end() || next->first != r) {
                out += "0\n";
                continue;
            }
            const std::string& e = next->second;
            put_line(out, e);
            if (!is_zero(e)) collect_symbols(run, e);
        }
        if (!live_rows.empty()) out += '\n';
    }

    for (Index c : live_columns) {
        // The first character of variable_at's text is dropped.
        out += variable_at(run, c).substr(1);
        out += '\n';
    }

    std::snprintf(line, sizeof line, "%zu\n", run.value_list.size() + run.nv_list.size());
    out += line;
    for (const SymbolValue& v : run.value_list) {
        out += v.name;
        out += ' ';
        out += value_text(v.value);
        out += '\n';
    }
    for (const std::string& name : run.nv_list) {
        out += name;
        out += " NV\n";
    }
    // Out's destructor writes nothing, so this flush is required.
    out.flush();
}

void netlist_to_matrix(std::string_view netlist, Vuv1& run, const Sink& put) {
    // getnodes sizes the storage that build_matrix fills. nullator runs before norator, which
    // transposes the columns it has merged.
    load_netlist(run, netlist);
    getnodes(run);
    allocate_storage(run);
    build_matrix(run);
    nullator(run);
    norator(run);
    senddata(run, put);
}

std::string netlist_to_matrix(std::string_view netlist, Vuv1& run) {
    std::string text;
    // Every piece is appended into a single string.
    netlist_to_matrix(netlist, run, [&](std::string_view s) { text += s; });
    return text;
}

}  // namespace tarvel::vuv1
