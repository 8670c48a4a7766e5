/*
 * Builds the HTML report page of one run from its RunNotes and the text of its filter or error
 * report. page_text writes the head with inline style, a contents list, the circuit section, one
 * section per noted function, and the optional filter and error sections. For each function,
 * function_numbers substitutes element values into the symbolic result and finds poles and zeros,
 * either from a numeric pencil or as polynomial roots. It also samples the frequency response that
 * the Bode plot and the plotted-values table show. page_name chooses an output name that matches
 * no file the run read. write_page renders the page and writes it through OutputFile.
 */
#include "html/page.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <unistd.h>

#include "algebra/algebra.h"
#include "common/output_file.h"
#include "common/version.h"
#include "html/bode.h"
#include "html/markup.h"
#include "html/reports.h"

namespace tarvel::html {

namespace {

using numeric::cplx;

// Formulas with more terms than this are shown by their first terms, with
// the whole text in a collapsed section.
constexpr std::size_t shown_terms = 40;

// The class names here must match those written by this file and by bode_svg, such as trace,
// phase, pole, zero, fo and matrix.
const char* const style = R"(
:root{color-scheme:light;--ink:#1b1f24;--muted:#5b6470;--rule:#d5dae0;--accent:#1d5fa8;--pole:#b3261e;--zero:#1d5fa8}
*{box-sizing:border-box}
body{margin:0;font:16px/1.5 system-ui,-apple-system,"Segoe UI",Roboto,sans-serif;color:var(--ink);background:#fff}
main{max-width:60rem;margin:0 auto;padding:1rem}
h1{font-size:1.6rem;margin:.5rem 0}
h2{font-size:1.3rem;border-bottom:2px solid var(--rule);padding-bottom:.2rem;margin-top:2.2rem}
h3{font-size:1.05rem;margin:1.4rem 0 .4rem}
.meta,.note{color:var(--muted);font-size:.9rem}
pre{background:#f5f7f9;border:1px solid var(--rule);padding:.6rem;overflow-x:auto;font-size:.85rem}
pre.wrap{white-space:pre-wrap;word-break:break-all}
.scroll{overflow-x:auto;max-width:100%}
table{border-collapse:collapse;margin:.4rem 0;font-size:.9rem}
th,td{border:1px solid var(--rule);padding:.2rem .5rem;text-align:right;font-variant-numeric:tabular-nums}
th{background:#eef1f4}
td.l,th.l{text-align:left}
math{font-size:1.1rem}
math[display=block]{margin:.6rem 0;padding:.3rem 0;overflow-x:auto;overflow-y:hidden;max-width:100%}
mtable.matrix{border-left:1.5px solid;border-right:1.5px solid;border-radius:4px;padding:0 .25em}
details{margin:.5rem 0}
summary{cursor:pointer;color:var(--accent)}
svg.bode{width:100%;height:auto;max-width:46rem;display:block}
svg .frame{fill:none;stroke:#888}
svg .decade{stroke:#bbb;stroke-width:1}
svg .minor{stroke:#e6e6e6;stroke-width:.7}
svg .level{stroke:#ddd;stroke-width:.7}
svg .trace{fill:none;stroke:var(--accent);stroke-width:2}
svg .trace.phase{stroke:#2e7d32}
svg .pole{stroke:var(--pole);stroke-width:2;fill:none}
svg .zero{stroke:var(--zero);stroke-width:2;fill:#fff}
svg .fo{stroke:#e08a00;stroke-width:1.5;stroke-dasharray:5 3}
svg text{font-size:12px;fill:#333}
svg .xlabel,svg .xtitle{text-anchor:middle}
svg .ylabel{text-anchor:end}
svg .folabel{fill:#b36b00}
nav ul{padding-left:1.2rem}
@media print{main{max-width:none}summary{color:inherit}h2{break-after:avoid}svg.bode{break-inside:avoid}}
)";

// Only a dot after the last slash counts as an extension: "a/b.cir" gives "a/b", while "x.d/net"
// is returned unchanged.
std::string strip_extension_of(const std::string& name) {
    const size_t dot = name.rfind('.');
    const size_t slash = name.rfind('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return name;
    return name.substr(0, dot);
}

// Reads the file as raw bytes into one string; a file that cannot be opened gives an empty string.
std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Example: -1 - 2j gives "-1 − j2"; a root with zero imaginary part is written as its real number
// alone.
std::string root_text(cplx r) {
    if (r == cplx(0)) return "0";
    if (r.imag() == 0) return num(r.real());
    return num(r.real()) + (r.imag() < 0 ? " &#x2212; j" : " + j") + num(std::fabs(r.imag()));
}

// The dB figure is added only when the gain is positive or negative, so a zero or NaN gain gets
// none: for example, a gain of 10 gives "10 (20 dB)".
std::string asymptote_text(const numeric::Asymptote& a, bool low) {
    if (!a.defined) return "undefined (a zero numerator or denominator)";
    std::string out = num(a.gain);
    if (a.gain > 0 || a.gain < 0)
        out += format(" (%s dB)", num(20 * std::log10(std::fabs(a.gain))).c_str());
    // A nonzero power replaces the dB text with gain ⋅ s^p and a note on the limit: at DC a
    // positive power means zero gain, and at high frequency it means growth without bound.
    if (a.power != 0) {
        out = num(a.gain) + format(" &#x22C5; s<sup>%d</sup>", a.power);
        out += low ? (a.power > 0 ? ": zero gain at DC" : ": infinite gain at DC")
                   : (a.power > 0 ? ": rising without bound" : ": falling to zero");
    }
    return out;
}

// Roots listed once per complex pair (the one with positive imaginary part).
std::string roots_table(const char* what, const std::vector<cplx>& roots) {
    std::string s;
    if (roots.empty()) return format("<p class=\"note\">No finite %s.</p>\n", what);
    s += "<div class=\"scroll\"><table class=\"roots " + std::string(what) +
         "\"><thead><tr><th class=\"l\">" + std::string(what) +
         "</th><th>s (rad/s)</th><th>frequency</th><th>Q</th></tr></thead><tbody>\n";
    int k = 0;
    for (cplx r : roots) {
        // Roots with negative imaginary part are skipped, so each conjugate pair takes one row and
        // k numbers only the rows shown.
        if (r.imag() < 0) continue;
        const bool pair = r.imag() > 0;
        std::string value = pair ? num(r.real()) + " &#xB1; j" + num(r.imag()) : root_text(r);
        // The whole value rides along for whoever reads the page back.
        s += format(
            "<tr data-re=\"%.17g\" data-im=\"%.17g\"><td "
            "class=\"l\">%s%d%s</td><td>%s</td><td>%s</td>"
            "<td>%s</td></tr>\n",
            r.real(), r.imag(), what[0] == 'p' ? "p" : "z", ++k, pair ? " (pair)" : "",
            value.c_str(), escape(hz(numeric::root_hz(r))).c_str(),
            pair ? num(numeric::root_q(r)).c_str() : "");
    }
    s += "</tbody></table></div>\n";
    return s;
}

std::string coefficient_table(const std::vector<double>& n, const std::vector<double>& d) {
    std::string s =
        "<div class=\"scroll\"><table class=\"coefficients\"><thead><tr><th>power of s</th>"
        "<th>numerator</th><th>denominator</th></tr></thead><tbody>\n";
    const size_t top = std::max(n.size(), d.size());
    // p-- > 0 counts down to 0 without wrapping the unsigned index, and index p holds the
    // coefficient of s^p.
    for (size_t p = top; p-- > 0;) {
        // A side with fewer coefficients shows 0 for the powers it lacks.
        const std::string a = p < n.size() ? format("%.10g", n[p]) : "0";
        const std::string b = p < d.size() ? format("%.10g", d[p]) : "0";
        s += format("<tr><td>s<sup>%zu</sup></td><td>%s</td><td>%s</td></tr>\n", p, a.c_str(),
                    b.c_str());
    }
    s += "</tbody></table></div>\n";
    return s;
}

// The terms of a long polynomial by power of s: how many, and the first few.
std::string long_polynomial(const char* part, const std::vector<Group>& groups) {
    std::string s = format(
        "<div class=\"scroll\"><table class=\"long\"><thead><tr><th class=\"l\">%s</th>"
        "<th>terms</th><th class=\"l\">first terms</th></tr></thead><tbody>\n",
        part);
    for (const auto& g : groups) {
        // The group is re-based to power 0, so mathml_polynomial writes only the coefficient of
        // s^p, cut after 3 terms.
        Group one{0, g.terms};
        std::size_t count = 0;
        // The count is weighted by term counts, as in term_count.
        for (const auto& t : g.terms) count += static_cast<std::size_t>(std::labs(t.second));
        s += format("<tr><td class=\"l\">s<sup>%d</sup></td><td>%zu</td><td class=\"l\"><math>",
                    g.power, count) +
             mathml_polynomial({one}, 3) + "</math></td></tr>\n";
    }
    s += "</tbody></table></div>\n";
    return s;
}

// A formula: typeset; a long one by its term counts and first terms per
// power of s, with the whole text collapsed.
std::string formula(const std::string& n, const std::string& d) {
    const auto ng = group_by_s(n), dg = group_by_s(d);
    const size_t nc = term_count(ng), dc = term_count(dg);
    // A result with at most 40 weighted terms on each side is typeset whole with the same limit;
    // otherwise the page gets a summary table per side and the full text in a collapsed section.
    if (std::max(nc, dc) <= shown_terms) return mathml_fraction(n, d, shown_terms) + "\n";
    std::string s = format(
        "<p class=\"note\">A long result: numerator %zu terms, denominator %zu terms. The "
        "coefficient of each power of s is shown by its first terms.</p>\n",
        nc, dc);
    s += long_polynomial("numerator", ng);
    // A denominator of "+1" gets no table.
    if (d != "+1") s += long_polynomial("denominator", dg);
    s += "<details><summary>Full text</summary><pre class=\"wrap\">Numerator:\n" + escape(n) +
         "\n\nDenominator:\n" + escape(d) + "</pre></details>\n";
    return s;
}

std::string plotted_table(const std::vector<numeric::ResponsePoint>& pts) {
    std::string s =
        "<details class=\"values\"><summary>Plotted values</summary><div class=\"scroll\">"
        "<table class=\"plotted\"><thead><tr><th>frequency (Hz)</th><th>magnitude (dB)</th>"
        "<th>phase (degrees)</th></tr></thead><tbody>\n";
    for (const auto& p : pts)
        s += format("<tr><td>%.10g</td><td>%.10g</td><td>%.10g</td></tr>\n", p.f, p.db, p.degrees);
    s += "</tbody></table></div></details>\n";
    return s;
}

std::string values_table(const RunNotes& notes) {
    if (notes.values.empty()) return "<p class=\"note\">The run had no element values.</p>\n";
    std::string s =
        "<div class=\"scroll\"><table class=\"values\"><thead><tr><th class=\"l\">symbol</th>"
        "<th>value</th><th class=\"l\">element</th></tr></thead><tbody>\n";
    for (const auto& v : notes.values) {
        std::string element;
        const std::string& n = v.name;
        // Names are sorted into elements by prefix: sC and sL are capacitance and inductance with
        // the s dropped, k is a gain-bandwidth product shown as 1/value, and G with a digit is a
        // conductance shown as a resistance 1/value. For example, sC1 = 1e-8 gives "C1 = 10 nF",
        // and k1 = 1e-7 gives "10 MHz".
        if (n.size() > 2 && n[0] == 's' && n[1] == 'C')
            element = n.substr(1) + " = " + escape(si(v.value, "F"));
        else if (n.size() > 2 && n[0] == 's' && n[1] == 'L')
            element = n.substr(1) + " = " + escape(si(v.value, "H"));
        else if (n.size() > 1 && n[0] == 'k')
            element = "GBP of XNOA" + n.substr(1) + " = " + escape(hz(1 / v.value));
        else if (n.size() > 1 && n[0] == 'G' && std::isdigit(static_cast<unsigned char>(n[1])))
            element = "R" + n.substr(1) + " = " + escape(si(1 / v.value, "\u03A9"));
        // Other names leave the element column empty; the symbol column drops a leading s.
        s += format(
            "<tr><td class=\"l\"><math>%s</math></td><td>%s</td><td class=\"l\">%s</td></tr>\n",
            mathml_symbol(n[0] == 's' ? std::string_view(n).substr(1) : std::string_view(n))
                .c_str(),
            num(v.value).c_str(), element.c_str());
    }
    s += "</tbody></table></div>\n";
    return s;
}

// Shows sources = matrix ⋅ unknowns as three MathML tables, with each cell limited to 12 terms.
std::string matrix_equation(const RunNotes& notes) {
    const size_t n = notes.matrix.size();
    if (n == 0) return "";
    // Matrices with more than 40 rows get a note instead.
    if (n > 40)
        return format(
            "<p class=\"note\">The matrix has %zu rows; the determinant file shows it.</p>\n", n);
    auto cell = [](const std::string& entry) {
        return "<mtd>" + mathml_polynomial(group_by_s(entry), 12) + "</mtd>";
    };
    std::string src = "<mtable class=\"matrix\">", y = src, v = src;
    for (size_t i = 0; i < n; ++i) {
        // A row with no source entry shows 0.
        src += "<mtr>" + cell(i < notes.sources.size() ? notes.sources[i] : "0") + "</mtr>";
        y += "<mtr>";
        for (size_t j = 0; j < notes.matrix[i].size(); ++j) y += cell(notes.matrix[i][j]);
        y += "</mtr>";
        std::string unknown = i < notes.unknowns.size() ? mathml_symbol(notes.unknowns[i]) : "";
        // A node the netlist named shows its name beside its number: V5 (out).
        for (const auto& [number, name] : notes.node_names)
            if (i < notes.unknowns.size() && number == notes.unknowns[i])
                unknown = "<mrow>" + unknown + "<mtext>&#xA0;(" + escape(name) + ")</mtext></mrow>";
        v += "<mtr><mtd>" + unknown + "</mtd></mtr>";
    }
    src += "</mtable>";
    y += "</mtable>";
    v += "</mtable>";
    return "<div class=\"scroll\"><math display=\"block\">" + src + "<mo>=</mo>" + y +
           "<mo>&#x2062;</mo>" + v + "</math></div>\n";
}

// Anchors are f1, f2, ..., and the same id serves the contents link and the section, so both must
// use this function.
std::string id_of(size_t i) { return format("f%zu", i + 1); }

}  // namespace

// The result carries either why_not or available = true with coefficients, roots and response
// points.
FunctionNumbers function_numbers(const RunNotes& notes, const NotedFunction& f,
                                 const std::optional<numeric::Pencil>& pencil) {
    FunctionNumbers out;
    std::string n = f.shown_num, d = f.shown_den;
    // With a threshold, the numbers come from the exact result after cancelling common factors,
    // not from the approximated text.
    if (notes.threshold != 0.0) {
        // The numbers belong to the exact function.
        n = f.num;
        d = f.den;
        AlgebraContext ctx{Stage::rad2, false};
        cancel_common(ctx, n, d);
    }
    auto nc = numeric::coefficients(n, notes.values);
    auto dc = numeric::coefficients(d, notes.values);
    // A symbol without a value makes coefficient substitution fail.
    if (!nc || !dc) {
        out.why_not =
            "Some of its symbols have no value: the netlist gave none and the run asked for none.";
        return out;
    }
    out.num = *nc;
    out.den = *dc;
    out.dc = numeric::low_frequency(out.num, out.den);
    out.hf = numeric::high_frequency(out.num, out.den);
    // An all-zero denominator leaves no function to evaluate, so the page stops here with a note.
    const bool den_zero =
        std::all_of(out.den.begin(), out.den.end(), [](double c) { return c == 0; });
    if (den_zero) {
        out.why_not = "Its denominator is zero for these values.";
        return out;
    }

    std::optional<numeric::LinearRatio> form;
    // The pencil path is used only when a pencil exists and the label can be written as a ratio of
    // unknowns.
    if (pencil) form = numeric::linear_ratio(f.label, notes.unknowns, notes.node_names);
    if (form) {
        // The pencil must give the function the symbolic result gives.
        const cplx probe(0, 2 * 3.141592653589793 * 1234.5);
        const cplx a = numeric::evaluate(*pencil, *form, probe);
        const cplx b = numeric::evaluate(out.num, out.den, probe);
        // The test is negated so that a NaN fails it; the 1e-300 term lets two zero results agree.
        if (!(std::abs(a - b) <= 1e-6 * std::max(std::abs(a), std::abs(b)) + 1e-300)) form.reset();
    }
    if (form) {
        Eigen::MatrixXd G, C;
        numeric::border(*pencil, form->num, G, C);
        auto zeros = numeric::pencil_roots(G, C);
        std::optional<std::vector<cplx>> poles;
        // Zeros come from the pencil bordered by the numerator form; poles come from the pencil
        // bordered by the denominator form, or from the bare pencil when there is none.
        if (form->den) {
            numeric::border(*pencil, *form->den, G, C);
            poles = numeric::pencil_roots(G, C);
        } else {
            poles = numeric::pencil_roots(pencil->G, pencil->C);
        }
        if (zeros && poles) {
            out.zeros = *zeros;
            out.poles = *poles;
            out.from_pencil = true;
        } else {
            // If either root search fails, the whole pencil path is dropped and both root sets
            // come from polynomial roots instead.
            form.reset();
        }
    }
    if (!form) {
        out.zeros = numeric::polynomial_roots(out.num);
        out.poles = numeric::polynomial_roots(out.den);
    }
    // Coinciding pole-zero pairs are removed before the plot frequencies are chosen from the
    // remaining roots.
    out.cancelled = numeric::cancel_pairs(out.poles, out.zeros);
    const auto freqs = numeric::plot_frequencies(out.poles, out.zeros);
    std::vector<cplx> h;
    for (double fr : freqs) {
        const cplx s(0, 2 * 3.141592653589793 * fr);
        // The response is evaluated by the same path that gave the roots.
        h.push_back(form ? numeric::evaluate(*pencil, *form, s)
                         : numeric::evaluate(out.num, out.den, s));
    }
    out.points = numeric::response(freqs, h);
    out.available = true;
    return out;
}

std::string page_name(const RunNotes& notes) {
    // The name comes from the determinant file, then the request file, then the input file,
    // whichever is set first.
    const std::string& own = !notes.det_name.empty()       ? notes.det_name
                             : !notes.request_name.empty() ? notes.request_name
                                                           : notes.input_name;
    // A determinant file the user called NAME.html keeps its name and text,
    // as does every file the run read (the netlist however it was typed, a
    // file it includes): the page takes one more extension.
    const auto taken = [&notes](const std::string& name) {
        for (const std::string* file :
             {&notes.det_name, &notes.request_name, &notes.input_name, &notes.netlist_name})
            if (!file->empty() && (*file == name || same_file(*file, name))) return true;
        // A name is also taken when it equals or is the same file as any file the run named, or
        // when run_input_named finds it.
        return !run_input_named(name).empty();
    };
    // Example: "amp.cir" gives "amp.html"; if that is a run file, it becomes "amp.cir.html", and
    // more ".html" are added while the name stays taken.
    std::string name = strip_extension_of(own) + ".html";
    if (!taken(name)) return name;
    name = own + ".html";
    while (taken(name)) name += ".html";
    return name;
}

std::string page_text(const RunNotes& notes, const std::string& report) {
    const std::string title = notes.title.empty() ? "Untitled circuit" : notes.title;
    std::string s;
    s += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
    s += "<title>" + escape(title) + " - Tarvel</title>\n<style>" + style +
         "</style>\n</head>\n<body>\n<main>\n";
    s += "<h1>" + escape(title) + "</h1>\n";
    std::string files;
    if (!notes.netlist_name.empty()) files += "netlist " + escape(notes.netlist_name);
    else if (notes.data_file_mode) files += "data file " + escape(notes.input_name);
    else files += "matrix file " + escape(notes.input_name);
    if (!notes.det_name.empty()) files += ", determinant file " + escape(notes.det_name);
    if (!notes.request_name.empty())
        files += (notes.error_analysis ? ", error report " : ", filter report ") +
                 escape(notes.request_name);
    s += "<p class=\"meta\">Tarvel " + std::string(program_version) + " &#x2014; from the " +
         files + ".</p>\n";

    // In error analysis the report is not read as a filter report, so no filter section or filter
    // rows appear.
    const auto filters =
        notes.error_analysis ? std::vector<FilterFinding>{} : read_filter_report(report);
    // One pencil is built for the whole page and passed to every function.
    const auto pencil = numeric::build_pencil(notes.matrix, notes.sources, notes.values);

    // Contents.
    s += "<nav><ul><li><a href=\"#circuit\">Circuit</a></li>\n";
    for (size_t i = 0; i < notes.functions.size(); ++i)
        s +=
            "<li><a href=\"#" + id_of(i) + "\">" + escape(notes.functions[i].label) + "</a></li>\n";
    if (!filters.empty()) s += "<li><a href=\"#filters\">Filter functions</a></li>\n";
    if (notes.error_analysis)
        s += "<li><a href=\"#errors\">Finite gain-bandwidth errors</a></li>\n";
    s += "</ul></nav>\n";

    s += "<section id=\"circuit\">\n<h2>Circuit</h2>\n";
    if (!notes.netlist_text.empty())
        s += "<h3>Netlist</h3>\n<pre>" + escape(notes.netlist_text) + "</pre>\n";
    s += "<h3>Element values</h3>\n" + values_table(notes);
    s += "<h3>Matrix equation</h3>\n" + matrix_equation(notes);
    if (notes.threshold != 0.0)
        s += format(
            "<p class=\"note\">Results approximated with the threshold %g: within each power of s, "
            "terms smaller than this fraction of the largest are left out.</p>\n",
            notes.threshold);
    s += "</section>\n";

    for (size_t i = 0; i < notes.functions.size(); ++i) {
        const NotedFunction& f = notes.functions[i];
        s += "<section id=\"" + id_of(i) + "\">\n<h2>" + escape(f.label) + "</h2>\n";
        if (notes.threshold != 0.0) {
            s += "<h3>Exact result</h3>\n" + formula(f.num, f.den);
            s += format("<h3>Approximated with the threshold %g</h3>\n", notes.threshold) +
                 formula(f.shown_num, f.shown_den);
        } else {
            s += "<h3>Result</h3>\n" + formula(f.shown_num, f.shown_den);
        }
        const FunctionNumbers fn = function_numbers(notes, f, pencil);
        const FilterFinding* filter = nullptr;
        // With several matches, the last finding with the same label wins.
        for (const auto& ff : filters)
            if (ff.label == f.label) filter = &ff;
        // A function without numbers closes its section with the reason.
        if (!fn.available) {
            s += "<p class=\"note\">" + escape(fn.why_not) + "</p>\n</section>\n";
            continue;
        }
        s += "<h3>Numeric coefficients</h3>\n" + coefficient_table(fn.num, fn.den);
        s += "<h3>Gain</h3>\n<table class=\"gain\"><tbody>\n";
        s += "<tr><th class=\"l\">at DC</th><td class=\"l\">" + asymptote_text(fn.dc, true) +
             "</td></tr>\n";
        s += "<tr><th class=\"l\">at high frequency</th><td class=\"l\">" +
             asymptote_text(fn.hf, false) + "</td></tr>\n</tbody></table>\n";
        s += "<h3>Poles and zeros</h3>\n";
        s += roots_table("poles", fn.poles) + roots_table("zeros", fn.zeros);
        s += std::string("<p class=\"note\">") +
             (fn.from_pencil ? "Generalized eigenvalues of the numeric system G + sC."
                             : "Roots of the numeric coefficients.");
        if (fn.cancelled > 0)
            s += format(" %d coinciding pole-zero pair(s) cancelled.", fn.cancelled);
        s += "</p>\n";
        if (filter) {
            s += "<h3>Second-order filter</h3>\n<table class=\"filter\"><tbody>\n";
            s += "<tr><th class=\"l\">type</th><td class=\"l\">" +
                 (filter->type.empty() ? std::string("no standard form") : escape(filter->type)) +
                 "</td></tr>\n";
            if (filter->gain)
                s += "<tr><th class=\"l\">gain</th><td>" + num(*filter->gain) + "</td></tr>\n";
            if (filter->fo)
                s += "<tr><th class=\"l\">fo</th><td>" + escape(hz(*filter->fo)) + "</td></tr>\n";
            if (filter->qo)
                s += "<tr><th class=\"l\">Qo</th><td>" + num(*filter->qo) + "</td></tr>\n";
            if (filter->fz)
                s += "<tr><th class=\"l\">fz</th><td>" + escape(hz(*filter->fz)) + "</td></tr>\n";
            s += "</tbody></table>\n";
        }
        s += "<h3>Bode plot</h3>\n";
        // fo is marked only when the filter has a recognised type.
        Marks marks{fn.poles, fn.zeros,
                    filter && !filter->type.empty() ? filter->fo : std::nullopt};
        s += "<figure>" + bode_svg(fn.points, marks, "Bode plot of " + f.label) +
             "<figcaption class=\"note\">Magnitude and phase (unwrapped); &#xD7; poles, &#x25CB; "
             "zeros" +
             (marks.fo ? ", dashed line fo" : "") + ".</figcaption></figure>\n";
        s += plotted_table(fn.points);
        s += "</section>\n";
    }

    if (!filters.empty()) {
        s += "<section id=\"filters\">\n<h2>Filter functions</h2>\n<div "
             "class=\"scroll\"><table><thead><tr>"
             "<th class=\"l\">function</th><th "
             "class=\"l\">type</th><th>gain</th><th>fo</th><th>Qo</th>"
             "<th>fz</th></tr></thead><tbody>\n";
        // An absent value gives an empty cell; frequencies are escaped because hz may contain a
        // non-ASCII prefix.
        auto opt = [](const std::optional<double>& v, bool is_hz) {
            return v ? (is_hz ? escape(hz(*v)) : num(*v)) : std::string();
        };
        for (const auto& ff : filters)
            s += "<tr><td class=\"l\">" + escape(ff.label) + "</td><td class=\"l\">" +
                 (ff.type.empty() ? std::string("no standard form") : escape(ff.type)) +
                 "</td><td>" + opt(ff.gain, false) + "</td><td>" + opt(ff.fo, true) + "</td><td>" +
                 opt(ff.qo, false) + "</td><td>" + opt(ff.fz, true) + "</td></tr>\n";
        s += "</tbody></table></div>\n</section>\n";
    }

    if (notes.error_analysis) {
        s += "<section id=\"errors\">\n<h2>Finite gain-bandwidth errors</h2>\n";
        if (!notes.determinant.empty())
            s += "<h3>Characteristic equation</h3>\n" + formula(notes.determinant, "+1");
        const ErrorFinding e = read_error_report(report);
        s += "<table class=\"errors\"><tbody>\n";
        // Every k symbol is listed as a gain-bandwidth product, shown as 1/value in Hz.
        for (const auto& v : notes.values)
            if (v.name.size() > 1 && v.name[0] == 'k')
                s += "<tr><th class=\"l\">GBP of XNOA" + escape(v.name.substr(1)) + "</th><td>" +
                     escape(hz(1 / v.value)) + "</td></tr>\n";
        if (e.fo)
            s += "<tr><th class=\"l\">fo (ideal)</th><td>" + escape(hz(*e.fo)) + "</td></tr>\n";
        if (e.qo) s += "<tr><th class=\"l\">Qo (ideal)</th><td>" + num(*e.qo) + "</td></tr>\n";
        if (e.dfo) s += "<tr><th class=\"l\">Dfo/fo</th><td>" + num(*e.dfo) + "</td></tr>\n";
        if (e.dqo) s += "<tr><th class=\"l\">DQo/Qo</th><td>" + num(*e.dqo) + "</td></tr>\n";
        s += "</tbody></table>\n";
        if (!e.second_order)
            s += "<p class=\"note\">The characteristic equation is not of second order.</p>\n";
        // Two pencils, one with ideal op amps and one with finite GBP, give the poles shown side
        // by side.
        const auto ideal = numeric::build_pencil(notes.matrix, notes.sources, notes.values,
                                                 numeric::KSymbols::ideal);
        const auto finite = numeric::build_pencil(notes.matrix, notes.sources, notes.values,
                                                  numeric::KSymbols::finite_gbp);
        std::optional<std::vector<cplx>> pi, pf;
        if (ideal) pi = numeric::pencil_roots(ideal->G, ideal->C);
        if (finite) pf = numeric::pencil_roots(finite->G, finite->C);
        if (pi || pf) {
            s += "<h3>Poles: ideal and finite GBP</h3>\n<p class=\"note\">On the right each op "
                 "amp's open-loop "
                 "gain is 2&#x3C0;&#x22C5;GBP/s.</p>\n<div class=\"scroll\"><table "
                 "class=\"poles-side\"><thead><tr>"
                 "<th>ideal s</th><th>frequency</th><th>Q</th><th>finite GBP "
                 "s</th><th>frequency</th><th>Q</th>"
                 "</tr></thead><tbody>\n";
            // The table has as many rows as the longer list; the shorter side is padded with empty
            // cells, and rows pair roots by position only.
            const size_t rows = std::max(pi ? pi->size() : 0, pf ? pf->size() : 0);
            auto cells = [](const std::optional<std::vector<cplx>>& v, size_t i) {
                if (!v || i >= v->size()) return std::string("<td></td><td></td><td></td>");
                const cplx r = (*v)[i];
                return format("<td data-re=\"%.17g\" data-im=\"%.17g\">", r.real(), r.imag()) +
                       root_text(r) + "</td><td>" + escape(hz(numeric::root_hz(r))) + "</td><td>" +
                       (r.imag() != 0 ? num(numeric::root_q(r)) : std::string()) + "</td>";
            };
            for (size_t i = 0; i < rows; ++i) s += "<tr>" + cells(pi, i) + cells(pf, i) + "</tr>\n";
            s += "</tbody></table></div>\n";
        } else {
            s += "<p class=\"note\">Some symbols have no value: no poles are computed.</p>\n";
        }
        s += "</section>\n";
    }
    s += "</main>\n</body>\n</html>\n";
    return s;
}

// The report text is read only when the run named a request file; otherwise it stays empty.
bool write_page(const RunNotes& notes, const std::string& path) {
    std::string report;
    if (!notes.request_name.empty()) report = read_whole(notes.request_name);
    const std::string text = page_text(notes, report);
    OutputFile out;
    if (!out.open(path, "wb")) return false;
    // A short write discards the output and returns false; only a complete write reaches commit,
    // whose result is returned.
    if (std::fwrite(text.data(), 1, text.size(), out.get()) != text.size()) {
        out.discard();
        return false;
    }
    return out.commit();
}

}  // namespace tarvel::html
