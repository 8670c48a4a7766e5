// The matrix equation [I] = [Y][V] at the head of the determinant file.
// Entries too long for their cell are drawn as a reference (Y 2,3) and
// listed in full below the picture.
#include <cstdio>

#include "rad2/rad2.h"

namespace tarvel::rad2 {

namespace {

// Shows an entry as it is drawn: an entry is_zero accepts becomes "0", a leading '+' is dropped
// and a leading '-' is kept.
std::string display_form(const std::string& entry) {
    if (is_zero(entry)) return "0";
    if (entry[0] == '+') return entry.substr(1);
    return entry;
}

void blanks(FILE* out, long count) {
    for (long i = 0; i < count; ++i) std::fputc(' ', out);
}

}  // namespace

void print_cell(Rad2& r, const std::string& entry, size_t i, size_t j, CellKind kind) {
    FILE* out = r.det.get();
    const size_t n = r.n;
    // Each matrix cell gets 66 columns split over n, e.g. n = 3 gives 22 and n = 9 gives 7; m is n
    // rounded up to even, so 2i + 2 == m picks the middle row (i = 1 for both n = 3 and n = 4).
    const long w = static_cast<long>(66 / n);
    const size_t m = n % 2 ? n + 1 : n;
    const std::string shown = display_form(entry);
    const long L = static_cast<long>(shown.size());
    const int row = static_cast<int>(i + 1);
    switch (kind) {
        case CellKind::matrix:
            // An entry fits only with one blank to spare: at w = 22 a 21-character entry is drawn
            // and a 22-character one becomes the six-character reference "Y r,c", flagged for the
            // listing.
            if (L + 1 > w) {
                r.Y_flag[i][j] = 1;
                std::fprintf(out, "Y%2d,%-2d", row, static_cast<int>(j + 1));
                blanks(out, w - 6);
            } else {
                std::fputs(shown.c_str(), out);
                blanks(out, w - L);
            }
            break;
        case CellKind::source:
            if (L > 3) {
                r.I_flag[i] = 1;
                std::fprintf(out, "[I%-2d", row);
            } else {
                std::fprintf(out, "[%s", shown.c_str());
                blanks(out, 3 - L);
            }
            // The '=' between [I] and [Y] goes on the middle row only.
            std::fputs(2 * i + 2 == m ? "]=[" : "] [", out);
            break;
        case CellKind::unknown:
            if (L > 3) {
                r.V_flag[i] = 1;
                // The unknown closes the Y bracket, opens the V bracket and ends the row, so per
                // row the source, the n matrix cells and the unknown must be drawn in this order.
                std::fprintf(out, "][V%-2d", row);
            } else {
                std::fprintf(out, "][%s", shown.c_str());
                blanks(out, 3 - L);
            }
            std::fputs("]\n", out);
            break;
    }
}

// Only flagged entries are listed; a flagged source or Y entry is still skipped when zero, while a
// flagged unknown always appears.
void print_listing(Rad2& r) {
    FILE* out = r.det.get();
    const size_t n = r.n;
    std::fputs("\n", out);
    for (size_t i = 0; i < n; ++i)
        if (r.I_flag[i] && !is_zero(r.I[i]))
            std::fprintf(out, "I(%2d,1 ) = %s\n", static_cast<int>(i + 1), r.I[i].c_str());
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            if (r.Y_flag[i][j] && !is_zero(r.Y[i][j]))
                std::fprintf(out, "Y(%2d,%-2d) = %s\n", static_cast<int>(i + 1),
                             static_cast<int>(j + 1), r.Y[i][j].c_str());
    for (size_t i = 0; i < n; ++i)
        if (r.V_flag[i])
            std::fprintf(out, "V(%2d,1 ) = %s\n", static_cast<int>(i + 1), r.V[i].c_str());
}

void print_matrix(Rad2& r) {
    FILE* out = r.det.get();
    const size_t n = r.n;
    std::fprintf(out, "%s\n", r.title.c_str());
    // From n = 10 on there is no picture: every flag is set, so the listing gives each non-zero
    // entry.
    if (n < 10) {
        for (size_t i = 0; i < n; ++i) {
            print_cell(r, r.I[i], i, 0, CellKind::source);
            for (size_t j = 0; j < n; ++j) print_cell(r, r.Y[i][j], i, j, CellKind::matrix);
            print_cell(r, r.V[i], i, 0, CellKind::unknown);
        }
    } else {
        std::fputs(
            "Matrices are too large to be printed in conventional form.\nThe non-zero entries "
            "are:\n",
            out);
        for (size_t i = 0; i < n; ++i) {
            r.I_flag[i] = 1;
            r.V_flag[i] = 1;
            for (size_t j = 0; j < n; ++j) r.Y_flag[i][j] = 1;
        }
    }
    print_listing(r);
    if (!r.node_names.empty()) {
        std::fputs("\nNODE NAMES:\n", out);
        // A pair is printed only when its unknown matches an entry of V without its sign (V holds
        // "+V5").
        for (const auto& [unknown, name] : r.node_names)
            for (const auto& v : r.V)
                if (v.substr(1) == unknown)
                    std::fprintf(out, "%s %s\n", unknown.c_str(), name.c_str());
    }
    if (!r.comment.empty()) std::fprintf(out, "%s\n", r.comment.c_str());
    else
        std::fprintf(
            out,
            "*Ignore nodes %d and higher if present. They are used for internal numbering.\n\n",
            static_cast<int>(n + 1));
    if (r.threshold > 0)
        std::fprintf(out, "RESULTS APPROXIMATED USING A THRESHOLD MAGNITUDE OF: %-2.2f\n\n",
                     r.threshold);
    // The flags serve only the picture.
    r.Y_flag.clear();
    r.I_flag.clear();
    r.V_flag.clear();
}

}  // namespace tarvel::rad2
