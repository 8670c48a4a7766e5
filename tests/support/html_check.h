// Checks of a written HTML page that need no browser: tags well nested and
// closed, entities well formed, ids unique, and nothing that would be
// fetched from outside the file.
#pragma once

#include <cctype>
#include <set>
#include <string>
#include <vector>

namespace tarvel_test {

// The first fault found, or "" for a well-formed page.
inline std::string html_fault(const std::string& page) {
    // Elements that never take a closing tag. After their start tag nothing is pushed on the open
    // stack, so "<br>" needs no "</br>".
    static const std::set<std::string> void_elements = {"area",  "base",   "br",    "col",  "embed",
                                                        "hr",    "img",    "input", "link", "meta",
                                                        "param", "source", "track", "wbr"};
    // rfind at position 0 tests only for a prefix: the doctype must be the very first line and be
    // followed by a newline.
    if (page.rfind("<!DOCTYPE html>\n", 0) != 0) return "no <!DOCTYPE html> at the start";
    std::vector<std::string> open;
    std::set<std::string> ids;
    size_t i = std::string("<!DOCTYPE html>\n").size();
    // Quotes up to 60 characters from the fault position so the message shows context; substr
    // clamps at the end of the page.
    auto near = [&](size_t at) { return " near: " + page.substr(at, 60); };
    // Checks the text between tags. A bare '>' is rejected, and every '&' must start an entity
    // closed by ';'. "&amp;" gives ent "amp", all alphanumeric, so it is accepted.
    auto check_text = [&](size_t from, size_t to) -> std::string {
        for (size_t k = from; k < to; ++k) {
            if (page[k] == '>') return "a bare '>' in text" + near(k);
            if (page[k] != '&') continue;
            size_t semi = page.find(';', k);
            // The ';' must lie within ten characters of the '&'. A '&' followed by long text and a
            // later ';' still counts as bare.
            if (semi == std::string::npos || semi - k > 10) return "a bare '&'" + near(k);
            std::string ent = page.substr(k + 1, semi - k - 1);
            bool ok = !ent.empty();
            if (ok && ent[0] == '#') {
                const bool hex = ent.size() > 1 && (ent[1] == 'x' || ent[1] == 'X');
                for (size_t c = hex ? 2 : 1; c < ent.size(); ++c)
                    ok = ok && (hex ? std::isxdigit(static_cast<unsigned char>(ent[c]))
                                    : std::isdigit(static_cast<unsigned char>(ent[c])));
                // A numeric entity needs at least one digit after "#" or "#x". With "&#x;" ent is
                // "#x", of size 2, so this check fails.
                ok = ok && ent.size() > (hex ? 2u : 1u);
            } else {
                for (char c : ent) ok = ok && std::isalnum(static_cast<unsigned char>(c));
            }
            if (!ok) return "a malformed entity" + near(k);
        }
        return "";
    };
    // Each round checks the text up to the next '<', then handles one comment or tag and moves i
    // past it.
    while (i < page.size()) {
        const size_t lt = page.find('<', i);
        const size_t end_text = lt == std::string::npos ? page.size() : lt;
        if (auto f = check_text(i, end_text); !f.empty()) return f;
        if (lt == std::string::npos) break;
        // Comments are skipped whole; nothing inside them is checked for tags or entities.
        if (page.compare(lt, 4, "<!--") == 0) {
            const size_t e = page.find("-->", lt);
            if (e == std::string::npos) return "an unclosed comment";
            i = e + 3;
            continue;
        }
        const size_t gt = page.find('>', lt);
        if (gt == std::string::npos) return "an unclosed tag" + near(lt);
        // The tag runs from '<' to the first '>', so a '>' inside a quoted attribute value would
        // end the tag early.
        std::string tag = page.substr(lt + 1, gt - lt - 1);
        const bool closing = !tag.empty() && tag[0] == '/';
        const bool self_closing = !tag.empty() && tag.back() == '/';
        if (closing) tag.erase(0, 1);
        if (self_closing) tag.pop_back();
        // The name runs over letters, digits and '-'; "<h1 class=...>" gives "h1".
        size_t name_end = 0;
        while (name_end < tag.size() &&
               (std::isalnum(static_cast<unsigned char>(tag[name_end])) || tag[name_end] == '-'))
            ++name_end;
        const std::string name = tag.substr(0, name_end);
        if (name.empty()) return "a tag without a name" + near(lt);
        // A closing tag must match the innermost open element exactly: "</p>" with <div> on top
        // reports "</p> closes <div>".
        if (closing) {
            if (open.empty() || open.back() != name)
                return "</" + name + "> closes " +
                       (open.empty() ? std::string("nothing") : "<" + open.back() + ">") + near(lt);
            open.pop_back();
            i = gt + 1;
            continue;
        }
        // Attributes: name="value", each name once; quotes balanced.
        std::set<std::string> names;
        // Each pass skips whitespace and reads a name up to '=' or a space. A value, when '='
        // follows, must be double-quoted; a name without '=' is accepted as it stands.
        size_t a = name_end;
        while (a < tag.size()) {
            while (a < tag.size() && std::isspace(static_cast<unsigned char>(tag[a]))) ++a;
            if (a >= tag.size()) break;
            size_t an = a;
            while (an < tag.size() && tag[an] != '=' &&
                   !std::isspace(static_cast<unsigned char>(tag[an])))
                ++an;
            const std::string attr = tag.substr(a, an - a);
            if (!names.insert(attr).second) return "attribute " + attr + " twice" + near(lt);
            if (an < tag.size() && tag[an] == '=') {
                if (an + 1 >= tag.size() || tag[an + 1] != '"')
                    return "an unquoted attribute" + near(lt);
                // The value ends at the next '"', with no escaping. Id values are collected across
                // the whole page, so a repeat anywhere is reported.
                const size_t q = tag.find('"', an + 2);
                if (q == std::string::npos) return "an unclosed attribute value" + near(lt);
                const std::string value = tag.substr(an + 2, q - an - 2);
                if (value.find('<') != std::string::npos) return "'<' in an attribute" + near(lt);
                if (attr == "id" && !ids.insert(value).second) return "id " + value + " twice";
                a = q + 1;
            } else {
                a = an;
            }
        }
        i = gt + 1;
        // Void and self-closing elements are not pushed, so nothing waits for their close.
        if (self_closing || void_elements.count(name)) continue;
        // Style and script content is skipped unchecked up to the matching close tag, so a '>' in
        // CSS or code is not a bare '>'.
        if (name == "style" || name == "script") {
            const size_t e = page.find("</" + name + ">", i);
            if (e == std::string::npos) return "an unclosed <" + name + ">";
            i = e + name.size() + 3;
            continue;
        }
        open.push_back(name);
    }
    // Any element still open at the end is reported, the innermost one named.
    if (!open.empty()) return "<" + open.back() + "> never closed";
    return "";
}

// What a page would fetch or follow outside itself: URLs with a scheme or
// protocol-relative, and the attributes and rules that load resources.
inline std::vector<std::string> outside_references(const std::string& page) {
    std::vector<std::string> found;
    for (const char* needle :
         {"http:", "https:", "ftp:", "file:", "data:", "//", "url(", "@import", " src=", "<link",
          "<script", "<iframe", "<img", "<object", "<embed", "xlink:href"}) {
        const size_t at = page.find(needle);
        if (at != std::string::npos)
            found.push_back(std::string(needle) + " at: " + page.substr(at, 50));
    }
    // Links may only point into the page.
    size_t at = 0;
    // Every href value must start with '#'. at moves past the opening quote, so the next search
    // starts after this one.
    while ((at = page.find("href=\"", at)) != std::string::npos) {
        at += 6;
        if (page[at] != '#') found.push_back("href to " + page.substr(at, 40));
    }
    return found;
}

}  // namespace tarvel_test
