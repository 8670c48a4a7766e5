// Netlist reading and the first pass.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/fatal.h"
#include "common/values.h"
#include "vuv1/elements.h"
#include "vuv1/matrix_file.h"
#include "vuv1/vuv1.h"

namespace tarvel::vuv1 {

namespace {

struct SymbolOwner {
    std::string name;  // the element that gave the symbol first
    double value;      // its line's value, 0 when none
};

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
bool is_space(char c) { return is_blank(c) || c == '\n'; }

// A word across line ends, as a "%s" read does.
std::string read_word(Vuv1& run) {
    const std::string& t = run.text;
    while (run.pos < t.size() && is_space(t[run.pos])) ++run.pos;
    size_t start = run.pos;
    while (run.pos < t.size() && !is_space(t[run.pos])) ++run.pos;
    return t.substr(start, run.pos - start);
}

[[noreturn]] void terminals_missing(std::string_view name) {
    fail("\n\nOne or more terminals are missing for: " + std::string(name) +
         " (VUV1 : getnodes)\n");
}

// Entry strings are sums of products of signed symbols: a sign inside a
// name that becomes a symbol would split it into two terms, a "*" into two
// factors (R1*2 would give G1*2).
void check_symbol_names(const std::string& name, const Symbols& symbols) {
    for (const char* marks : {"+-", "*"})
        for (const std::string& s : symbols)
            if (s.find_first_of(marks, 1) != std::string::npos)
                fail(std::string(marks[0] == '*' ? "\n\nProduct sign" : "\n\nSign") +
                     " in element name: " + name + " (VUV1 : getnodes)\n");
}

// Only the /R and *SC forms of a current-source name are known.
void check_current_source_name(const std::string& name) {
    size_t slash = name.rfind('/');
    bool bad = false;
    if (slash != std::string::npos) {
        bad = slash + 1 >= name.size() || name[slash + 1] != 'R';
    } else {
        size_t star = name.rfind('*');
        bad = star != std::string::npos && name.compare(star + 1, 2, "SC") != 0;
    }
    if (bad) fail("\n\nUnknown Element: " + name + " (vuv1 : getnodes)\n");
}

// A symbol as the matrix file's reader sees it: the s of the complex
// frequency and the k of an op amp stay, every other letter is folded up.
std::string symbol_key(std::string_view symbol) {
    std::string key(symbol.substr(1));
    for (size_t i = 0; i < key.size(); ++i) {
        char& c = key[i];
        if (c == 's') c = i == 0 ? 's' : 'S';
        else if (c != 'k') c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return key;
}

// Two elements that give one symbol would share one value: refused, unless
// they are two lines of one name and one value (a matched pair), which the
// user is told about.
void check_symbol_owners(Vuv1& run, std::map<std::string, SymbolOwner>& owners,
                         std::set<std::string>& warned, const Line& line) {
    const ElementKind& k = *line.kind;
    if (k.symbols_refer) return;
    const double value = k.value == Value::none ? 0 : read_number(line.rest);
    for (const std::string& symbol : k.symbols(line)) {
        const std::string key = symbol_key(symbol);
        const auto [it, first] = owners.try_emplace(key, SymbolOwner{line.name, value});
        const SymbolOwner& owner = it->second;
        if (first) continue;
        if (owner.name != line.name)
            fail("\n\n" + owner.name + " and " + line.name + " both give the symbol " + key +
                 ": rename one of them. (VUV1 : getnodes)\n");
        if (owner.value != value)
            fail("\n\nTwo lines named " + line.name + " give the symbol " + key +
                 " with different values: rename one of them. (VUV1 : getnodes)\n");
        if (warned.insert(line.name).second)
            say(run, "\nWarning: " + line.name + " is given twice with the same value; both give " +
                         key + ".\n");
    }
}

}  // namespace

void say(Vuv1& run, std::string_view text) {
    run.log.append(text);
    if (run.console) std::fwrite(text.data(), 1, text.size(), run.console);
}

void load_netlist(Vuv1& run, std::string_view text) {
    run.text.clear();
    run.text.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        run.text += text[i];
    }
    run.pos = 0;
}

std::string read_rest_of_line(Vuv1& run) {
    const std::string& t = run.text;
    size_t start = run.pos;
    size_t nl = t.find('\n', start);
    run.pos = nl == std::string::npos ? t.size() : nl + 1;
    return t.substr(start, run.pos - start);
}

// Node fields are "%d" conversions: white space (line ends too) is skipped,
// then an optional sign and the digits; what follows the digits stays for the
// rest of the line.
std::vector<Index> read_nodes(Vuv1& run, std::string_view name, int count, std::string* glued) {
    const std::string& t = run.text;
    std::vector<Index> nodes;
    for (int i = 0; i < count; ++i) {
        while (run.pos < t.size() && is_space(t[run.pos])) ++run.pos;
        size_t k = run.pos;
        bool negative = false;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) negative = t[k++] == '-';
        if (k >= t.size() || !std::isdigit(static_cast<unsigned char>(t[k])))
            terminals_missing(name);
        Index value = 0;
        bool too_large = false;
        for (; k < t.size() && std::isdigit(static_cast<unsigned char>(t[k])); ++k) {
            if (!too_large) {
                const Index digit = t[k] - '0';
                // Tested before the product, which could pass the type's range.
                if (value > (max_node_number - digit) / 10) too_large = true;
                else value = value * 10 + digit;
            }
        }
        if (glued && glued->empty() && k < t.size() && !is_space(t[k])) {
            size_t end = k;
            while (end < t.size() && !is_space(t[end])) ++end;
            *glued = t.substr(run.pos, end - run.pos);
        }
        run.pos = k;
        if (negative && (value != 0 || too_large))
            fail("\n\nNegative node number for: " + std::string(name) + " (VUV1 : getnodes)\n");
        if (too_large)
            fail("\n\nNode number too large for: " + std::string(name) + " (VUV1 : getnodes)\n");
        nodes.push_back(value);
    }
    return nodes;
}

std::string read_control_name(Vuv1& run, std::string_view name) {
    std::string control = read_word(run);
    if (control.empty()) terminals_missing(name);
    return control;
}

bool read_token(Vuv1& run, std::string& token) {
    std::string word = read_word(run);
    if (word.empty()) word = ".end";
    if (word == ".END" || word == ".end") {
        token = word;
        return true;
    }
    for (char& c : word)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (word[0] != '+' && word[0] != '-') word.insert(0, 1, '+');
    token = std::move(word);
    return false;
}

void skip_lines(Vuv1& run, int mode) {
    if (mode == 1) {
        read_rest_of_line(run);
        return;
    }
    while (run.pos < run.text.size()) {
        std::string line = read_rest_of_line(run);
        if (line.starts_with(".ends") || line.starts_with(".ENDS")) return;
    }
}

bool has_ac(std::string_view rest) {
    auto lower = [&](size_t i) {
        return static_cast<char>(std::tolower(static_cast<unsigned char>(rest[i])));
    };
    for (size_t i = 0; i + 1 < rest.size(); ++i) {
        if (lower(i) != 'a' || lower(i + 1) != 'c') continue;
        if (i > 0 && rest[i - 1] != ' ' && rest[i - 1] != '\t') continue;
        // A CR before the line end belongs to a CR LF line end.
        if (i + 2 == rest.size()) return true;
        const char after = rest[i + 2];
        if (after == ' ' || after == '\t' || after == '\n' || after == '\r') return true;
    }
    return false;
}

Kind classify(std::string_view name) {
    if (name.empty()) return Kind::ignored;
    if (name[0] == '*') return Kind::comment;
    if (name == ".SUBCKT") return Kind::subckt;
    const ElementKind* k = find_kind(name);
    return k ? k->kind : Kind::ignored;
}

Step next_line(Vuv1& run, Line& line) {
    std::string token;
    if (read_token(run, token)) return Step::end;
    line = Line{};
    line.sign = token[0];
    line.name = token.substr(1);
    const Kind kind = classify(line.name);
    if (kind == Kind::comment) {
        skip_lines(run, 1);
        return Step::skipped;
    }
    if (kind == Kind::subckt) {
        skip_lines(run, 0);
        return Step::skipped;
    }
    if (kind == Kind::ignored) {
        line.rest = read_rest_of_line(run);
        return Step::ignored;
    }
    const ElementKind& k = kind_entry(kind);
    line.kind = &k;
    for (std::string_view letters : k.letters) {
        if (letters.empty() || !std::string_view(line.name).starts_with(letters)) continue;
        size_t used = letters.size();
        if (used < line.name.size() && k.models.find(line.name[used]) != std::string_view::npos)
            line.model = line.name[used++];
        line.tail = line.name.substr(used);
        break;
    }
    line.nodes = read_nodes(run, line.name, k.node_fields, &line.glued_node);
    if (k.control_name) line.control = read_control_name(run, line.name);
    line.rest = read_rest_of_line(run);
    return Step::element;
}

void getnodes(Vuv1& run) {
    run.pos = 0;
    read_rest_of_line(run);  // the title
    run.node_used.clear();
    run.vsc_table.clear();
    run.vsc_named.clear();
    run.ac_sources.clear();
    run.max_node = 0;
    Index extra = 1;    // index 0
    Index records = 1;  // records are numbered from 1
    bool warned = false;

    auto count = [&](Index n) {
        run.node_used.insert(n);
        if (n > run.max_node) run.max_node = n;
    };

    std::map<std::string, SymbolOwner> owners;
    std::set<std::string> warned_twice;
    Line line;
    for (Step step; (step = next_line(run, line)) != Step::end;) {
        if (step == Step::skipped) continue;
        if (step == Step::ignored) {
            const std::string& name = line.name;
            if (!name.empty() && (name[0] == '.' || name[0] == '*' || name[0] == '+')) continue;
            if (!warned) {
                say(run, "\nWarning! Ignoring:\n\n");
                warned = true;
            }
            // A lone sign shows as itself.
            say(run, (name.empty() ? std::string(1, line.sign) : name) + line.rest);
            continue;
        }
        const ElementKind& k = *line.kind;
        if (k.kind == Kind::current_source) check_current_source_name(line.name);
        check_symbol_names(line.name, k.symbols(line));
        check_symbol_owners(run, owners, warned_twice, line);
        // "2.5" reads as node 2 and leaves ".5" to the rest of the line, as
        // it always has; the user should know.
        if (!line.glued_node.empty()) {
            const std::string& g = line.glued_node;
            const size_t digits = g[0] == '+' || g[0] == '-' ? 1 : 0;
            const long node =
                std::stol(g.substr(digits, g.find_first_not_of("0123456789", digits)));
            say(run, "\nWarning: " + line.name + ": the node field " + g + " is read as node " +
                         std::to_string(node) +
                         "; nodes are whole numbers or names of letters, digits and _.\n");
        }

        if (k.node_use == NodeUse::ac_only && !has_ac(line.rest)) {
            for (Index n : line.nodes) run.node_used.insert(n);
        } else {
            for (Index n : line.nodes) count(n);
        }
        if (k.node_use == NodeUse::listed_and_ground) run.node_used.insert(0);
        const Adds adds = k.adds(line);
        records += adds.records;
        extra += adds.indices;
        if (k.note) k.note(run, line);
    }

    // Numbers below the highest one that no element uses.
    Index used_below = 0;
    for (Index n : run.node_used) {
        if (n >= run.max_node) break;
        ++used_below;
    }
    Index skipped = run.max_node - used_below;
    if (skipped > 10) {
        char text[96];
        std::snprintf(text, sizeof text, "\nWarning: %ld nodes skipped in input file.\n", skipped);
        say(run, text);
        say(run, "         Performance could be increased by\n");
        say(run, "         sequentially numbering the nodes.\n");
    }
    run.dimension = run.max_node + extra;
    run.record_count = records + skipped;
}

void build_matrix(Vuv1& run) {
    run.pos = 0;
    run.nullors.clear();
    run.vsc_sensed.clear();
    run.title = read_rest_of_line(run);

    Line line;
    for (Step step; (step = next_line(run, line)) != Step::end;) {
        if (step != Step::element) continue;
        const ElementKind& k = *line.kind;
        const Symbols symbols = k.symbols(line);
        const std::string main_symbol = symbols.empty() ? std::string() : symbols.front();
        k.stamp(run, line, main_symbol);
        if (k.value != Value::none && !main_symbol.empty())
            record_value(run, main_symbol.substr(1), line.rest, k.value == Value::reciprocal);
    }

    // The records (n, 0, n, 0) of the skipped node numbers are not stored:
    // no element touches n, so each would remove row and column n and
    // nothing else; skipped() stands for them.
}

}  // namespace tarvel::vuv1
