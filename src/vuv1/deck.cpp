// SPICE decks to element lines of the program's own form.
#include "vuv1/deck.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "vuv1/elements.h"
#include "vuv1/expressions.h"
#include "vuv1/vuv1.h"

namespace tarvel::vuv1 {

namespace {

// Deeper than any real deck; a file that includes itself, or a subcircuit
// that holds an instance of itself, stops here instead of without end.
constexpr int max_include_depth = 16;
constexpr int max_subckt_depth = 64;
// Instances multiply: ten of a subcircuit that holds ten of another, ten
// deep, are 1e10 elements. Far fewer are already beyond a symbolic analysis.
constexpr long max_expanded_elements = 10000;

using Params = std::map<std::string, double>;  // names in lower case

// One logical line: continuations joined, the comment after ";" or "$" gone.
struct DeckLine {
    std::string text;
    std::string where;  // "Line 7" or "Line 3 of opamp.lib"
    bool is_end = false;
};

struct Subckt {
    std::string name;  // as written
    std::vector<std::string> ports;
    std::vector<std::string> defaults;  // name=value
    std::vector<DeckLine> body;
    DeckLine head;
};

struct Word {
    std::string text;
    size_t end = 0;  // just past the word in the line
};

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::vector<Word> words_of(std::string_view text) {
    std::vector<Word> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        size_t start = i;
        while (i < text.size() && !is_blank(text[i])) ++i;
        if (i > start) words.push_back({std::string(text.substr(start, i - start)), i});
    }
    return words;
}

std::string first_word(std::string_view text) {
    auto words = words_of(text);
    return words.empty() ? std::string() : words[0].text;
}

// Words of a .param, .subckt or instance line: a {...} group is one word
// even with blanks inside, and "R = 1k" is read as "R=1k".
std::vector<std::string> param_words(std::string_view text) {
    std::vector<std::string> raw;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) ++i;
        if (i >= text.size()) break;
        std::string word;
        int depth = 0;
        for (; i < text.size() && (depth > 0 || !is_blank(text[i])); ++i) {
            if (text[i] == '{') ++depth;
            else if (text[i] == '}' && depth > 0) --depth;
            word += text[i];
        }
        raw.push_back(word);
    }
    std::vector<std::string> words;
    for (size_t k = 0; k < raw.size(); ++k) {
        std::string w = raw[k];
        while (k + 1 < raw.size() && (w.back() == '=' || raw[k + 1][0] == '=')) w += raw[++k];
        words.push_back(w);
    }
    return words;
}

bool is_integer(std::string_view t) {
    size_t i = (!t.empty() && (t[0] == '+' || t[0] == '-')) ? 1 : 0;
    if (i >= t.size()) return false;
    for (; i < t.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(t[i]))) return false;
    return true;
}

// The node number the passes read from a node field that is neither a
// whole number nor a name: its leading digits, as a "%d" conversion takes
// them ("2.5" is node 2). 0 when it has none or they are too many.
long leading_node_number(std::string_view field) {
    size_t i = (!field.empty() && (field[0] == '+' || field[0] == '-')) ? 1 : 0;
    long value = 0;
    for (; i < field.size() && std::isdigit(static_cast<unsigned char>(field[i])); ++i) {
        const long digit = field[i] - '0';
        if (value > (max_node_number - digit) / 10) return 0;
        value = value * 10 + digit;
    }
    return value;
}

// How many of an instance line's words come before its parameters (the
// first word with "=", or "params:"): its nodes and its subcircuit's name.
size_t words_before_params(const std::vector<std::string>& fields) {
    size_t limit = 0;
    while (limit < fields.size() && fields[limit].find('=') == std::string::npos &&
           lower(fields[limit]) != "params:")
        ++limit;
    return limit;
}

bool starts_name(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }

// A node field that names a node: it begins with a letter or "_", or it is
// made of letters, digits and "_" and is no whole number ("1a", as SPICE
// allows). Other fields are numbers, or the first pass's to refuse.
bool node_name_field(std::string_view field) {
    if (field.empty()) return false;
    if (starts_name(field[0])) return true;
    bool letter = false;
    for (char c : field) {
        if (starts_name(c)) letter = true;
        else if (!std::isdigit(static_cast<unsigned char>(c))) return false;
    }
    return letter;
}

[[noreturn]] void refuse(const std::string& what, const DeckLine& line) {
    fail("\n\n" + what + " (VUV1 : deck)\n" + line.where + ": " + line.text + "\n");
}

// Numbers as SPICE writes them: 10k, 2.2u, 1meg, 3mil; letters after the
// scale (units such as Ohm or F) are read over. The library hands the text
// from the place to read on (`s`) and that place's index, which only moves.
int spice_number(const char* s, int* pos, double* value) {
    size_t i = 0;
    auto digit = [&](size_t k) { return std::isdigit(static_cast<unsigned char>(s[k])) != 0; };
    if (!digit(0) && !(s[0] == '.' && digit(1))) return 0;
    while (digit(i)) ++i;
    if (s[i] == '.') {
        ++i;
        while (digit(i)) ++i;
    }
    if (s[i] == 'e' || s[i] == 'E') {
        size_t k = i + 1;
        if (s[k] == '+' || s[k] == '-') ++k;
        if (digit(k)) {
            i = k;
            while (digit(i)) ++i;
        }
    }
    double v = std::strtod(std::string(s, i).c_str(), nullptr);
    size_t letters = i;
    while (std::isalpha(static_cast<unsigned char>(s[letters]))) ++letters;
    const std::string scale = lower(std::string(s + i, letters - i));
    if (scale.rfind("meg", 0) == 0) v *= 1e6;
    else if (scale.rfind("mil", 0) == 0) v *= 25.4e-6;
    else if (!scale.empty()) {
        switch (scale[0]) {
            case 'f': v *= 1e-15; break;
            case 'p': v *= 1e-12; break;
            case 'n': v *= 1e-9; break;
            case 'u': v *= 1e-6; break;
            case 'm': v *= 1e-3; break;
            case 'k': v *= 1e3; break;
            case 'g': v *= 1e9; break;
            case 't': v *= 1e12; break;
            default: break;
        }
    }
    *pos += static_cast<int>(letters);
    *value = v;
    return 1;
}

// The value identifier as the library calls it: nothing may leave it by an
// exception, which would cross the library's frames.
int read_spice_number(const char* at, int* pos, double* value) {
    try {
        return spice_number(at, pos, value);
    } catch (...) {
        return 0;
    }
}

double evaluate(std::string expr, const Params& params, const DeckLine& line) {
    if (expr.size() >= 2 && ((expr.front() == '{' && expr.back() == '}') ||
                             (expr.front() == '\'' && expr.back() == '\'')))
        expr = expr.substr(1, expr.size() - 2);
    const ExpressionLibrary& library = expression_library();
    if (!library.failure().empty())
        refuse("Cannot evaluate: " + expr + " (the expression library: " + library.failure() + ")",
               line);
    std::string text = lower(expr);
    for (size_t at; (at = text.find("**")) != std::string::npos;) text.replace(at, 2, "^");
    const std::optional<double> result = library.evaluate(text, params, read_spice_number);
    if (!result || !std::isfinite(*result)) refuse("Cannot evaluate: " + expr, line);
    return *result;
}

std::string number_text(double v) {
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Each name=value word of a .param line or a parameter list into `params`,
// evaluated with what `params` already holds.
void define_params(const std::vector<std::string>& words, Params& params, const DeckLine& line) {
    for (const std::string& w : words) {
        if (lower(w) == "params:") continue;
        const size_t eq = w.find('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == w.size())
            refuse("Malformed parameter: " + w, line);
        params[lower(w.substr(0, eq))] = evaluate(w.substr(eq + 1), params, line);
    }
}

// The comment of a line: from ";" or from a "$" after a blank.
std::string strip_comment(const std::string& line) {
    size_t cut = line.find(';');
    for (size_t i = 0; i < line.size() && i < cut; ++i)
        if (line[i] == '$' && (i == 0 || is_blank(line[i - 1]))) {
            cut = i;
            break;
        }
    return cut == std::string::npos ? line : line.substr(0, cut);
}

bool blank_text(std::string_view t) {
    for (char c : t)
        if (!is_blank(c)) return false;
    return true;
}

// Node fields and the controlling name of the kind that a folded name
// selects; none for names that select no kind.
int node_fields(std::string_view folded) {
    const ElementKind* kind = find_kind(folded);
    return kind ? kind->node_fields : 0;
}

bool has_control(std::string_view folded) {
    const ElementKind* kind = find_kind(folded);
    return kind && kind->control_name;
}

std::string unsigned_name(const std::string& word) {
    return (!word.empty() && (word[0] == '+' || word[0] == '-')) ? word.substr(1) : word;
}

// "+R1 1 2 10k" is an element with its sign in the program's own form, not
// a continuation: a known kind followed by numbered nodes.
bool signed_element(const std::string& text) {
    if (text.size() < 2 || !std::isalpha(static_cast<unsigned char>(text[1]))) return false;
    const auto words = words_of(text);
    const int n = node_fields(upper(words[0].text.substr(1)));
    if (n == 0 || static_cast<int>(words.size()) < 1 + n) return false;
    for (int i = 1; i <= n; ++i)
        if (!is_integer(words[i].text)) return false;
    return true;
}

// E, G, F and H sources of the POLY and VALUE forms are not linear gains:
// their words would otherwise be read as nodes (POLY(1) a node name) or
// fail with a message that does not say why.
void refuse_nonlinear_source(const std::string& name, const std::vector<Word>& words,
                             const DeckLine& line) {
    const Kind kind = classify(upper(name));
    if (kind != Kind::vcvs && kind != Kind::vccs && kind != Kind::cccs && kind != Kind::ccvs)
        return;
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string w = lower(words[i].text);
        const char next = i + 1 < words.size() ? words[i + 1].text[0] : '\0';
        if (w.starts_with("poly(") || (w == "poly" && next == '(') || w.starts_with("value=") ||
            (w == "value" && next == '=')) {
            const bool voltage_control = kind == Kind::vcvs || kind == Kind::vccs;
            refuse(name + " is a POLY or VALUE source, which is not read: write it as " + name +
                       (voltage_control ? " n+ n- nc+ nc- gain" : " n+ n- Vsense gain"),
                   line);
        }
    }
}

class DeckReader {
public:
    DeckReader(const IncludeReader& reader) : reader_(reader) {}

    Deck run(std::string_view netlist, const std::string& directory);

private:
    struct Scope {
        bool top = true;
        std::map<std::string, std::string> ports;  // lower-case port -> node field
        std::string element_suffix;                // "_X2_X1"
        std::string node_suffix;                   // "_x2_x1"
        Params params;
        std::set<std::string> sensed;  // upper-case names that F and H lines sense
        int depth = 0;
        long id = 0;  // 0 for the deck, then one per instance expanded
    };

    void gather(std::string_view text, const std::string& file, const std::string& dir, int depth,
                bool main_file);
    size_t collect_subckt(size_t i);
    std::string resolve(const std::string& field, const Scope& scope, const DeckLine& line);
    std::string node_number(const std::string& name, const Scope& scope, const DeckLine& line);
    std::string braces(const std::string& rest, const Scope& scope, const DeckLine& line);
    void emit(const DeckLine& line, Scope& scope);
    void put(const std::string& text, const DeckLine& origin);
    void emit_x(const DeckLine& line, const std::vector<Word>& words, Scope& scope);
    std::set<std::string> sensed_names(const std::vector<DeckLine>& lines,
                                       const std::string& suffix);

    const IncludeReader& reader_;
    std::string title_;
    std::vector<DeckLine> lines_;
    std::vector<DeckLine> top_;
    std::map<std::string, Subckt> defs_;  // upper-case name
    // Each named node's number and the scope that named it: a name given in
    // two scopes (out_x1 in the deck, out inside X1) would join two nodes.
    struct NamedNode {
        long number;  // as the matrix numbers it
        long scope;   // Scope::id of the first to name it
    };
    std::map<std::string, NamedNode> numbers_;
    std::map<long, std::string> scope_paths_;  // "" for the deck, "X1", "X2_X1"
    long scopes_ = 0;
    std::vector<NodeName> names_;
    long next_number_ = 1;
    std::string out_;
    std::vector<std::string> origins_;
    long expanded_ = 0;  // element lines written from subcircuits
    bool in_control_ = false;
};

void DeckReader::gather(std::string_view text, const std::string& file, const std::string& dir,
                        int depth, bool main_file) {
    size_t pos = 0;
    long number = 0;
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        const bool has_newline = nl != std::string_view::npos;
        std::string physical(text.substr(pos, (has_newline ? nl : text.size()) - pos));
        pos = has_newline ? nl + 1 : text.size();
        ++number;
        if (!physical.empty() && physical.back() == '\r') physical.pop_back();
        if (main_file && number == 1) {
            title_ = physical + (has_newline ? "\n" : "");
            continue;
        }
        const std::string where =
            "Line " + std::to_string(number) + (file.empty() ? std::string() : " of " + file);
        const std::string word = lower(first_word(physical));
        if (in_control_) {
            if (word == ".endc") in_control_ = false;
            continue;
        }
        if (main_file && (first_word(physical) == ".end" || first_word(physical) == ".END")) {
            lines_.push_back({physical, where, true});
            return;
        }
        std::string t = strip_comment(physical);
        if (blank_text(t)) continue;
        size_t lead = 0;
        while (is_blank(t[lead])) ++lead;
        if (t[lead] == '*') continue;
        if (t[0] == '+' && !signed_element(t)) {
            // A continuation of the line before; one after the title alone
            // has nothing to continue.
            size_t from = 1;
            while (from < t.size() && is_blank(t[from])) ++from;
            if (!lines_.empty() && !lines_.back().is_end)
                lines_.back().text += " " + t.substr(from);
            continue;
        }
        if (word == ".control") {
            in_control_ = true;
            continue;
        }
        if (word == ".include" || word == ".inc") {
            const DeckLine here{t, where};
            auto words = words_of(t);
            if (words.size() < 2) refuse("Missing file name", here);
            std::string name = words[1].text;
            // A name in quotes may hold blanks: "my parts.inc".
            if (name[0] == '"' || name[0] == '\'') {
                const size_t open = words[1].end - name.size();
                const size_t close = t.find(name[0], open + 1);
                if (close != std::string::npos) name = t.substr(open + 1, close - open - 1);
            }
            if (depth >= max_include_depth) refuse("Includes nested too deeply: " + name, here);
            const std::string path = (name[0] == '/' || dir.empty()) ? name : dir + "/" + name;
            std::string included;
            if (!reader_(path, included)) refuse("Can not open file: " + path, here);
            const size_t slash = path.rfind('/');
            gather(
                included, name,
                slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash),
                depth + 1, false);
            continue;
        }
        lines_.push_back({t, where});
    }
}

// Reads the definition whose .SUBCKT line is lines_[i]; nested definitions
// are read as if they stood outside it. Returns the index after its .ENDS.
size_t DeckReader::collect_subckt(size_t i) {
    Subckt def;
    def.head = lines_[i];
    const auto words = param_words(lines_[i].text);
    if (words.size() < 2) refuse("Subcircuit without a name", def.head);
    def.name = words[1];
    size_t k = 2;
    for (; k < words.size(); ++k) {
        if (lower(words[k]) == "params:" || words[k].find('=') != std::string::npos) break;
        def.ports.push_back(words[k]);
    }
    for (; k < words.size(); ++k)
        if (lower(words[k]) != "params:") def.defaults.push_back(words[k]);
    for (++i; i < lines_.size(); ++i) {
        const std::string word = lower(first_word(lines_[i].text));
        if (lines_[i].is_end) break;
        if (word == ".subckt") {
            i = collect_subckt(i) - 1;
            continue;
        }
        if (word == ".ends") {
            const std::string key = upper(def.name);
            if (defs_.count(key)) refuse("Subcircuit defined twice: " + def.name, def.head);
            defs_[key] = std::move(def);
            return i + 1;
        }
        def.body.push_back(lines_[i]);
    }
    refuse("Missing .ENDS for subcircuit: " + def.name, def.head);
}

std::string DeckReader::node_number(const std::string& name, const Scope& scope,
                                    const DeckLine& line) {
    auto it = numbers_.find(name);
    if (it != numbers_.end()) {
        const long namer = it->second.scope;
        if (namer != scope.id) {
            const std::string& first = scope_paths_[namer];
            const std::string& second = scope_paths_[scope.id];
            auto place = [](const std::string& path) {
                return path.empty() ? std::string("the deck") : "instance " + path;
            };
            const std::string places = first == second
                                           ? "two instances named " + first
                                           : place(first) + " and one of " + place(second);
            refuse("Node name " + name + " stands for a node of " + places + ": rename one of them",
                   line);
        }
        return std::to_string(it->second.number);
    }
    if (next_number_ > max_node_number) fail("\n\nToo many nodes. (VUV1 : deck)\n");
    numbers_[name] = {next_number_, scope.id};
    names_.push_back({next_number_, name});
    return std::to_string(next_number_++);
}

std::string DeckReader::resolve(const std::string& field, const Scope& scope,
                                const DeckLine& line) {
    if (scope.top) {
        if (!node_name_field(field)) return field;  // numbered, or the reader's to refuse
    } else if (is_integer(field) && field.find_first_not_of("+-0") == std::string::npos) {
        return "0";
    }
    const std::string key = lower(field);
    if (key == "gnd") return "0";
    if (auto port = scope.ports.find(key); port != scope.ports.end()) return port->second;
    if (defs_.count(upper(field))) refuse("Name used as node and subcircuit: " + field, line);
    return node_number(key + scope.node_suffix, scope, line);
}

// {expression} fields of the rest of an element line become numbers.
std::string DeckReader::braces(const std::string& rest, const Scope& scope, const DeckLine& line) {
    std::string out;
    size_t i = 0;
    while (i < rest.size()) {
        const size_t open = rest.find('{', i);
        if (open == std::string::npos) {
            out += rest.substr(i);
            break;
        }
        const size_t close = rest.find('}', open);
        if (close == std::string::npos) refuse("Missing } in value", line);
        out += rest.substr(i, open - i);
        out += number_text(evaluate(rest.substr(open + 1, close - open - 1), scope.params, line));
        i = close + 1;
    }
    return out;
}

// SPICE decks sense the current of an F or H source in any V source; the
// program's form is a VSC element. The V sources without an ac part that the
// F and H lines of `lines` name (upper case, with `suffix`) are renamed so.
std::set<std::string> DeckReader::sensed_names(const std::vector<DeckLine>& lines,
                                               const std::string& suffix) {
    std::set<std::string> named, sensed;
    for (const DeckLine& line : lines) {
        const auto words = words_of(line.text);
        if (words.size() >= 4 && has_control(upper(unsigned_name(words[0].text))))
            named.insert(upper(words[3].text) + suffix);
    }
    for (const DeckLine& line : lines) {
        const auto words = words_of(line.text);
        if (words.size() < 3) continue;
        const std::string folded = upper(unsigned_name(words[0].text)) + suffix;
        if (classify(folded) == Kind::voltage_source && named.count(folded) &&
            !has_ac(line.text.substr(words[2].end)))
            sensed.insert(folded);
    }
    return sensed;
}

void DeckReader::emit_x(const DeckLine& line, const std::vector<Word>& words, Scope& scope) {
    const std::string name = unsigned_name(words[0].text);
    const auto fields = param_words(line.text.substr(words[0].end));
    const size_t limit = words_before_params(fields);
    const std::string sub = limit > 0 ? fields[limit - 1] : std::string();
    auto def = defs_.find(upper(sub));
    if (def == defs_.end()) {
        if (limit >= 2) refuse("Undefined subcircuit: " + sub, line);
        refuse("Unknown X line: " + name, line);
    }
    const Subckt& d = def->second;
    if (limit - 1 != d.ports.size())
        refuse("Wrong number of nodes for subcircuit " + d.name + ": " + std::to_string(limit - 1) +
                   " given, " + std::to_string(d.ports.size()) + " defined",
               line);
    if (scope.depth >= max_subckt_depth) refuse("Subcircuits nested too deeply: " + d.name, line);

    Scope inner;
    inner.top = false;
    inner.depth = scope.depth + 1;
    inner.element_suffix = "_" + upper(name) + scope.element_suffix;
    inner.id = ++scopes_;
    scope_paths_[inner.id] = inner.element_suffix.substr(1);
    inner.node_suffix = lower(inner.element_suffix);
    for (size_t k = 0; k < d.ports.size(); ++k)
        inner.ports[lower(d.ports[k])] = resolve(fields[k], scope, line);
    // Values given at the instance are read in the terms of the line that
    // gives them; then the defaults of the others in the definition's terms,
    // so that a default naming a given parameter (r2={2*r}) takes its value.
    inner.params = scope.params;
    Params given = scope.params;
    define_params(std::vector<std::string>(fields.begin() + static_cast<long>(limit), fields.end()),
                  given, line);
    std::set<std::string> given_names;
    for (size_t k = limit; k < fields.size(); ++k) {
        const size_t eq = fields[k].find('=');
        if (eq != std::string::npos) {
            const std::string key = lower(fields[k].substr(0, eq));
            inner.params[key] = given[key];
            given_names.insert(key);
        }
    }
    for (const std::string& w : d.defaults) {
        const size_t eq = w.find('=');
        if (eq == std::string::npos || !given_names.count(lower(w.substr(0, eq))))
            define_params({w}, inner.params, d.head);
    }
    inner.sensed = sensed_names(d.body, inner.element_suffix);
    for (const DeckLine& body : d.body) emit(body, inner);
}

void DeckReader::put(const std::string& text, const DeckLine& origin) {
    out_ += text;
    out_ += '\n';
    origins_.push_back(origin.where + ": " + origin.text);
}

void DeckReader::emit(const DeckLine& line, Scope& scope) {
    const auto words = words_of(line.text);
    if (words.empty()) return;
    const std::string& first = words[0].text;
    if (first[0] == '.') {
        // Inside a definition .param belongs to each instance; the deck's
        // own are read before any element. Other cards ask nothing of the
        // small-signal analysis.
        if (!scope.top && lower(first) == ".param")
            define_params(param_words(line.text.substr(words[0].end)), scope.params, line);
        return;
    }
    if (!scope.top && ++expanded_ > max_expanded_elements)
        refuse("Subcircuits expand to more than " + std::to_string(max_expanded_elements) +
                   " elements",
               line);
    const std::string name = unsigned_name(first);
    const std::string sign = first.substr(0, first.size() - name.size());
    const std::string folded = upper(name);
    refuse_nonlinear_source(name, words, line);
    if (!folded.empty() && folded[0] == 'X') {
        const auto fields = param_words(line.text.substr(words[0].end));
        const size_t limit = words_before_params(fields);
        const bool instance = limit > 0 && defs_.count(upper(fields[limit - 1]));
        if (instance || node_fields(folded) == 0) {
            emit_x(line, words, scope);
            return;
        }
    }
    const int n = node_fields(folded);
    const bool control = has_control(folded);
    const size_t needed = static_cast<size_t>(n) + (control ? 1 : 0);
    if (n == 0 || words.size() < 1 + needed) {
        // Kinds the program leaves out, and lines too short for the
        // terminals message of the first pass: as they stand.
        put(scope.top ? line.text
                      : sign + name + scope.element_suffix + line.text.substr(words[0].end),
            line);
        return;
    }
    bool changed = !scope.top;
    std::string renamed = name + scope.element_suffix;
    std::string fields;
    for (int i = 1; i <= n; ++i) {
        const std::string node = resolve(words[i].text, scope, line);
        changed |= node != words[i].text;
        fields += " " + node;
    }
    if (control) {
        std::string control = words[n + 1].text + scope.element_suffix;
        if (scope.sensed.count(upper(control))) control = "VSC" + control;
        changed |= control != words[n + 1].text;
        fields += " " + control;
    }
    // A V source that an F or H line senses is the program's VSC element.
    if (classify(folded) == Kind::voltage_source && scope.sensed.count(upper(renamed))) {
        renamed = "VSC" + renamed;
        changed = true;
    }
    const std::string tail = line.text.substr(words[needed].end);
    const std::string rest = braces(tail, scope, line);
    changed |= rest != tail;
    put(changed ? sign + renamed + fields + rest : line.text, line);
}

Deck DeckReader::run(std::string_view netlist, const std::string& directory) {
    gather(netlist, "", directory, 0, true);

    Scope top;
    for (size_t i = 0; i < lines_.size();) {
        const std::string word = lower(first_word(lines_[i].text));
        if (word == ".subckt") {
            i = collect_subckt(i);
            continue;
        }
        if (word == ".param") {
            const auto words = words_of(lines_[i].text);
            define_params(param_words(lines_[i].text.substr(words[0].end)), top.params, lines_[i]);
        }
        top_.push_back(lines_[i]);
        ++i;
    }

    // Named nodes are numbered above the highest numbered one, counting the
    // node a field such as "2.5" is read as, so that no name shares it.
    long highest = 0;
    for (const DeckLine& line : top_) {
        if (line.is_end) break;
        const auto words = words_of(line.text);
        if (words.empty() || words[0].text[0] == '.') continue;
        const std::string folded = upper(unsigned_name(words[0].text));
        size_t n = static_cast<size_t>(node_fields(folded));
        const bool instance = !folded.empty() && folded[0] == 'X' && n == 0;
        if (instance) n = words.size() - 1;
        for (size_t i = 1; i <= n && i < words.size(); ++i) {
            const std::string& f = words[i].text;
            if (is_integer(f)) {
                if (f.size() <= 18) highest = std::max(highest, std::labs(std::stol(f)));
            } else if (!instance && !node_name_field(f)) {
                highest = std::max(highest, leading_node_number(f));
            }
        }
        if (instance) {
            // The node fields of an instance: those before its subcircuit's name.
            const auto fields = param_words(line.text.substr(words[0].end));
            const size_t limit = words_before_params(fields);
            for (size_t i = 0; i + 1 < limit; ++i)
                if (!is_integer(fields[i]) && !node_name_field(fields[i]))
                    highest = std::max(highest, leading_node_number(fields[i]));
        }
    }
    next_number_ = highest + 1;

    top.sensed = sensed_names(top_, "");
    out_ = title_;
    origins_.push_back("Line 1: " + title_.substr(0, title_.find('\n')));
    for (const DeckLine& line : top_) {
        if (line.is_end) {
            put(line.text, line);
            break;
        }
        emit(line, top);
    }
    return {std::move(out_), std::move(names_), std::move(origins_)};
}

}  // namespace

bool read_include_file(const std::string& path, std::string& text) {
    std::unique_ptr<FILE, int (*)(FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!in) return false;
    char buf[8192];
    size_t n;
    text.clear();
    while ((n = std::fread(buf, 1, sizeof buf, in.get())) > 0) text.append(buf, n);
    return std::ferror(in.get()) == 0;
}

Deck read_deck(std::string_view netlist, const std::string& directory,
               const IncludeReader& reader) {
    DeckReader deck(reader);
    return deck.run(netlist, directory);
}

std::string refused_line(const Deck& deck, size_t pos, std::string_view message) {
    if (message.find(": getnodes)") == std::string_view::npos &&
        message.find(": getvsc)") == std::string_view::npos)
        return "";
    // The element's line holds the last word read: the passes stop either
    // inside it or, having skipped the blanks after it, at the next word.
    pos = std::min(pos, deck.text.size());
    while (pos > 0 && (is_blank(deck.text[pos - 1]) || deck.text[pos - 1] == '\n')) --pos;
    if (pos == 0) return "";
    size_t line = 0;
    for (size_t i = 0; i + 1 < pos; ++i) line += deck.text[i] == '\n';
    return line < deck.origins.size() ? deck.origins[line] + "\n" : "";
}

std::string node_name_section(const std::vector<NodeName>& names) {
    if (names.empty()) return "";
    std::string out = "NODES " + std::to_string(names.size()) + "\n";
    for (const NodeName& n : names) out += std::to_string(n.number) + " " + n.name + "\n";
    return out;
}

}  // namespace tarvel::vuv1
