#include "rad2/equation.h"

#include <algorithm>

namespace tarvel::rad2 {

namespace {

bool is_operator(char c) { return c == '+' || c == '-' || c == '*' || c == '/' || c == '^'; }

bool is_open(char c) { return c == '(' || c == '[' || c == '{'; }

char closing_of(char open) { return open == '(' ? ')' : open == '[' ? ']' : '}'; }

void remove_blanks(std::string& text) { std::erase(text, ' '); }

bool splits_at(char c, int level) {
    switch (level) {
        case 1: return c == '\0' || c == '+' || c == '-';
        case 2: return c == '\0' || c == '*';
        default: return c == '\0' || c == '/';
    }
}

}  // namespace

bool strip_group(std::string& text, bool& negated) {
    remove_blanks(text);
    if (text.empty()) return false;
    const size_t lead = is_operator(text[0]) ? 1 : 0;
    if (lead >= text.size() || !is_open(text[lead])) return false;
    const char open = text[lead];
    const char close = closing_of(open);
    if (text.size() < lead + 2 || text.back() != close) return false;
    int depth = 1;
    const size_t last = text.size() - 1;
    // Only a pair that closes before the end keeps the text as it is; an
    // inside left unbalanced is the scan's to refuse.
    for (size_t i = lead + 1; i < last; ++i) {
        if (text[i] == open) ++depth;
        else if (text[i] == close && --depth == 0)
            return false;  // (a)+(b): the first pair does not enclose the rest
    }
    const bool minus = lead == 1 && text[0] == '-';
    text = text.substr(lead + 1, last - lead - 1);
    if (minus) negated = !negated;
    return true;
}

void strip_groups(std::string& text, bool& negated) {
    while (strip_group(text, negated)) {}
}

std::optional<EqNode> split_pass(std::string& text, int level, bool& negated) {
    remove_blanks(text);
    // The check looks at the text before its enclosing brackets go, so that
    // (/V2) is refused like V1*(/V2).
    if (level == 1) {
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            const char a = text[i], b = text[i + 1];
            if (is_operator(a) && is_operator(b))
                return EqNode{'e', {std::string{"two operators in a row: "} + a + b}, {}, false};
            if (is_open(a) && (b == '*' || b == '/' || b == '^'))
                return EqNode{
                    'e', {std::string{"an operator right after a bracket: "} + a + b}, {}, false};
        }
    }
    strip_groups(text, negated);
    std::vector<std::string> parts;
    std::string current;
    char open = '\0';  // '\0' outside brackets, else the kind we are inside
    int depth = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        const char c = i < text.size() ? text[i] : '\0';
        if (open == '\0') {
            if (is_open(c)) {
                open = c;
                depth = 0;
            } else if (splits_at(c, level) && i != 0) {
                parts.push_back(current);
                current.clear();
            }
        } else if (c == open) {
            ++depth;
        } else if (c == closing_of(open)) {
            if (depth == 0) open = '\0';
            else --depth;
        }
        if (c != '\0') current += c;
    }
    // A text ending inside a bracket was cut at the terminator only if the
    // scan was outside; an unclosed bracket leaves its part unfinished.
    if (open != '\0') return EqNode{'e', {"a bracket is not closed"}, {}, false};
    if (parts.size() < 2) return std::nullopt;
    EqNode node;
    node.op = level == 1 ? '+' : level == 2 ? '*' : '/';
    node.negated = negated;
    for (auto& part : parts) {
        bool part_negated = false;
        strip_groups(part, part_negated);
        node.parts.push_back(std::move(part));
        node.part_negated.push_back(part_negated);
    }
    return node;
}

std::optional<EqNode> parse_equation(const std::string& text, std::string* reason) {
    std::string copy = text;
    bool negated = false;
    for (int level = 1; level <= 3; ++level) {
        auto node = split_pass(copy, level, negated);
        if (!node) continue;
        if (node->op == 'e') {
            if (reason) *reason = node->parts.empty() ? std::string() : node->parts[0];
            return std::nullopt;
        }
        return node;
    }
    EqNode leaf;
    leaf.op = '1';
    leaf.negated = negated;
    leaf.parts.push_back(copy);
    leaf.part_negated.push_back(false);
    return leaf;
}

}  // namespace tarvel::rad2
