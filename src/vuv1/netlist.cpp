// Netlist reading and the first pass.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "common/fatal.h"
#include "vuv1/vuv1.h"

namespace tarvel::vuv1 {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r'; }
bool is_space(char c) { return is_blank(c) || c == '\n'; }

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// A word across line ends, as a "%s" read does.
std::string read_word(Vuv1& run) {
    const std::string& t = run.text;
    while (run.pos < t.size() && is_space(t[run.pos])) ++run.pos;
    size_t start = run.pos;
    while (run.pos < t.size() && !is_space(t[run.pos])) ++run.pos;
    return t.substr(start, run.pos - start);
}

std::string element_name(const Vuv1& run) { return run.symbol.substr(1); }

[[noreturn]] void terminals_missing(const Vuv1& run) {
    fail("\n\nOne or more terminals are missing for: " + element_name(run) +
         " (VUV1 : getnodes)\n");
}

// Entry strings are sums of products of signed symbols: a sign inside a
// name that becomes a symbol would split it into two terms, a "*" into two
// factors.
void check_symbol_name(Kind kind, const std::string& name) {
    std::string_view part = name;
    switch (kind) {
        case Kind::voltage_source:
        case Kind::nullor:
        case Kind::vsc: return;
        case Kind::capacitor:
            if (starts_with(name, "C@")) return;
            break;
        case Kind::opamp:
            if (starts_with(name, "XOA")) return;
            break;
        case Kind::diode:
            if (name.size() < 2 || (name[1] != 'L' && name[1] != 'H')) return;
            break;
        case Kind::current_source: {
            size_t mark = name.rfind('/');
            if (mark == std::string::npos) mark = name.rfind('*');
            if (mark == std::string::npos) return;
            part = part.substr(mark + 1);
            break;
        }
        default: break;
    }
    if (part.find_first_of("+-") != std::string_view::npos)
        fail("\n\nSign in element name: " + name + " (VUV1 : getnodes)\n");
    // A "*" would make the symbol a product of two factors (R1*2 gives G1*2).
    if (part.find('*') != std::string_view::npos)
        fail("\n\nProduct sign in element name: " + name + " (VUV1 : getnodes)\n");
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
std::vector<Index> read_nodes(Vuv1& run, int count) {
    const std::string& t = run.text;
    std::vector<Index> nodes;
    for (int i = 0; i < count; ++i) {
        while (run.pos < t.size() && is_space(t[run.pos])) ++run.pos;
        size_t k = run.pos;
        bool negative = false;
        if (k < t.size() && (t[k] == '+' || t[k] == '-')) negative = t[k++] == '-';
        if (k >= t.size() || !std::isdigit(static_cast<unsigned char>(t[k]))) terminals_missing(run);
        Index value = 0;
        bool too_large = false;
        for (; k < t.size() && std::isdigit(static_cast<unsigned char>(t[k])); ++k) {
            if (!too_large) {
                const Index digit = t[k] - '0';
                // Tested before the product, which could pass the type's range.
                if (value > (max_node_number - digit) / 10)
                    too_large = true;
                else
                    value = value * 10 + digit;
            }
        }
        run.pos = k;
        if (negative && (value != 0 || too_large))
            fail("\n\nNegative node number for: " + element_name(run) + " (VUV1 : getnodes)\n");
        if (too_large)
            fail("\n\nNode number too large for: " + element_name(run) + " (VUV1 : getnodes)\n");
        nodes.push_back(value);
    }
    return nodes;
}

std::string read_control_name(Vuv1& run) {
    std::string name = read_word(run);
    if (name.empty()) terminals_missing(run);
    return name;
}

bool read_token(Vuv1& run) {
    std::string word = read_word(run);
    if (word.empty()) word = ".end";
    if (word == ".END" || word == ".end") {
        run.symbol = word;
        return true;
    }
    for (char& c : word)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (word[0] != '+' && word[0] != '-') word.insert(0, 1, '+');
    run.symbol = std::move(word);
    return false;
}

void skip_lines(Vuv1& run, int mode) {
    if (mode == 1) {
        read_rest_of_line(run);
        return;
    }
    while (run.pos < run.text.size()) {
        std::string line = read_rest_of_line(run);
        if (starts_with(line, ".ends") || starts_with(line, ".ENDS")) return;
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
    switch (name[0]) {
        case 'R': return Kind::resistor;
        case 'D': return Kind::diode;
        case 'C': return Kind::capacitor;
        case 'L': return Kind::inductor;
        case 'I': return Kind::current_source;
        default: break;
    }
    if (name[0] == 'V' && !starts_with(name, "VSC")) return Kind::voltage_source;
    if (starts_with(name, "XNN")) return Kind::nullor;
    if (starts_with(name, "XOA") || starts_with(name, "XNOA")) return Kind::opamp;
    if (starts_with(name, "XFMR")) return Kind::transformer;
    switch (name[0]) {
        case 'Q': return Kind::bipolar;
        case 'M': return Kind::mos;
        case 'J':
        case 'B': return Kind::fet;
        case 'E': return Kind::vcvs;
        case 'H': return Kind::ccvs;
        case 'F': return Kind::cccs;
        case 'G': return Kind::vccs;
        default: break;
    }
    if (starts_with(name, "XOTA")) return Kind::ota;
    if (starts_with(name, "VSC")) return Kind::vsc;
    return Kind::ignored;
}

void getnodes(Vuv1& run) {
    run.pos = 0;
    read_rest_of_line(run);  // the title
    run.node_used.clear();
    run.vsc_table.clear();
    run.vsc_named.clear();
    run.max_node = 0;
    Index extra = 1;    // index 0
    Index records = 1;  // records are numbered from 1
    bool warned = false;

    auto count = [&](Index n) {
        run.node_used.insert(n);
        if (n > run.max_node) run.max_node = n;
    };
    auto count_all = [&](const std::vector<Index>& nodes) {
        for (Index n : nodes) count(n);
    };

    while (!read_token(run)) {
        const std::string name = element_name(run);
        const Kind kind = classify(name);
        if (kind == Kind::comment) {
            skip_lines(run, 1);
            continue;
        }
        if (kind == Kind::subckt) {
            skip_lines(run, 0);
            continue;
        }
        if (kind == Kind::ignored) {
            std::string rest = read_rest_of_line(run);
            if (!name.empty() && (name[0] == '.' || name[0] == '*' || name[0] == '+')) continue;
            if (!warned) {
                say(run, "\nWarning! Ignoring:\n\n");
                warned = true;
            }
            say(run, (run.symbol.size() == 1 ? run.symbol : name) + rest);
            continue;
        }

        std::vector<Index> nodes;
        std::string rest;
        switch (kind) {
            case Kind::nullor:
            case Kind::transformer:
            case Kind::vcvs:
            case Kind::vccs:
            case Kind::mos: nodes = read_nodes(run, 4); break;
            case Kind::opamp:
            case Kind::ota:
            case Kind::bipolar:
            case Kind::fet: nodes = read_nodes(run, 3); break;
            case Kind::ccvs:
            case Kind::cccs: {
                nodes = read_nodes(run, 2);
                std::string vname = read_control_name(run);
                for (char& c : vname) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                run.vsc_named.insert(vname);
                break;
            }
            default: nodes = read_nodes(run, 2); break;
        }
        rest = read_rest_of_line(run);
        if (kind == Kind::current_source) check_current_source_name(name);
        check_symbol_name(kind, name);

        switch (kind) {
            case Kind::resistor: count_all(nodes); break;
            case Kind::diode: count_all(nodes); records += 1; break;
            case Kind::capacitor:
                count_all(nodes);
                if (starts_with(name, "C@")) records += 1;
                break;
            case Kind::inductor: count_all(nodes); records += 1; extra += 2; break;
            case Kind::current_source:
                run.node_used.insert(nodes[0]);
                run.node_used.insert(nodes[1]);
                if (has_ac(rest)) count_all(nodes);
                break;
            case Kind::voltage_source:
                count_all(nodes);
                records += 1;
                if (has_ac(rest)) extra += 1;
                break;
            case Kind::nullor: count_all(nodes); records += 1; break;
            case Kind::opamp:
                count_all(nodes);
                run.node_used.insert(0);
                records += 3;
                extra += 3;
                break;
            case Kind::ota:
                count_all(nodes);
                run.node_used.insert(0);
                records += 2;
                extra += 2;
                break;
            case Kind::transformer: count_all(nodes); records += 6; extra += 7; break;
            case Kind::bipolar:
                count_all(nodes);
                run.node_used.insert(0);
                records += 3;
                extra += 4;
                break;
            case Kind::mos: {
                count_all(nodes);
                Index n = nodes[2] != nodes[3] ? 4 : 2;
                records += n;
                extra += n;
                break;
            }
            case Kind::fet:
                count_all(nodes);
                run.node_used.insert(0);
                records += 2;
                extra += 2;
                break;
            case Kind::vcvs: count_all(nodes); records += 3; extra += 3; break;
            case Kind::ccvs: count_all(nodes); records += 4; extra += 4; break;
            case Kind::cccs: count_all(nodes); records += 3; extra += 3; break;
            case Kind::vccs: count_all(nodes); records += 2; extra += 2; break;
            case Kind::vsc:
                count_all(nodes);
                run.vsc_table.push_back({name, nodes[0], nodes[1]});
                records += 1;  // the short of a VSC that no source names
                break;
            default: break;
        }
    }

    // Numbers below the highest one that no element uses.
    Index used_below = 0;
    for (Index n : run.node_used) {
        if (n >= run.max_node) break;
        ++used_below;
    }
    Index skipped = run.max_node - used_below;
    if (skipped > 10) {
        char line[96];
        std::snprintf(line, sizeof line, "\nWarning: %ld nodes skipped in input file.\n", skipped);
        say(run, line);
        say(run, "         Performance could be increased by\n");
        say(run, "         sequentially numbering the nodes.\n");
    }
    run.dimension = run.max_node + extra;
    run.record_count = records + skipped;
}

}  // namespace tarvel::vuv1
