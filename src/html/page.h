// The HTML report of a run: one self-contained page (inline CSS and SVG,
// MathML formulas, no script, nothing fetched) with the circuit, each solved
// function (symbolic and numeric, poles and zeros, Bode plot, plotted
// values), the filter parameters and the finite-GBP errors.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "common/run_notes.h"
#include "numeric/numeric.h"

namespace tarvel::html {

// The numbers of one solved function.
struct FunctionNumbers {
    bool available = false;
    std::string why_not;           // when not available
    std::vector<double> num, den;  // coefficients by ascending power of s
    std::vector<numeric::cplx> poles, zeros;
    int cancelled = 0;         // coinciding pole-zero pairs removed
    bool from_pencil = false;  // poles and zeros from G + sC
    numeric::Asymptote dc, hf;
    std::vector<numeric::ResponsePoint> points;
};

FunctionNumbers function_numbers(const RunNotes& notes, const NotedFunction& f,
                                 const std::optional<numeric::Pencil>& pencil);

// The page's name: the determinant file's with .html (the request file's, in
// an error analysis, which has no determinant file).
std::string page_name(const RunNotes& notes);

// The page's text; `report` is the filter or error report the run left
// (empty without one).
std::string page_text(const RunNotes& notes, const std::string& report);

// Writes the page under a temporary name and renames it into place; false
// when it cannot be written.
bool write_page(const RunNotes& notes, const std::string& path);

}  // namespace tarvel::html
