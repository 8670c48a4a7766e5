/*
 * Renders a frequency response as inline SVG in two stacked panels that share one logarithmic
 * frequency axis: magnitude in dB on top and phase in degrees below. bode_svg opens the svg
 * element and calls panel twice, changing only the vertical offset, the value kind and the unit.
 * Each panel finds the range of its finite values and snaps it to whole steps with nice_range. It
 * then maps frequency and value to pixels through an Axis and draws, in order, the frame, the
 * grid, the labels, the pole and zero marks, the fo line and the trace. All markup goes through
 * format and escape from markup.h.
 */
#include "html/bode.h"

#include <algorithm>
#include <cmath>

#include "html/markup.h"

namespace tarvel::html {

namespace {

// Horizontal pixel bounds of the plot box and the width of the whole drawing; the 72 px on the
// left leave room for the value labels at left - 6 and the unit text at x = 14.
constexpr double left = 72, right = 700, width = 720;
// Each panel takes 230 px: the plot box starts 16 px below the panel's offset and is 180 px tall,
// which leaves space under it for the frequency labels at y1 + 15.
constexpr double panel_height = 230, top_pad = 16, plot_height = 180;

// Linear maps from log10 frequency to x and from value to y; v0 is the larger value at the top, so
// y grows as the value falls.
struct Axis {
    double lf0, lf1;  // log10 of the frequency range
    double v0, v1;    // values at the top and bottom edges
    double y0, y1;    // pixel rows of the top and bottom edges
    // Example: lf0 = 1, lf1 = 5, f = 1000 gives 72 + (3 - 1) / 4 * 628 = 386.
    double x(double f) const { return left + (std::log10(f) - lf0) / (lf1 - lf0) * (right - left); }
    // Example: v0 = 20, v1 = -60, y0 = 16, y1 = 196, v = 0 gives 16 + 20 / 80 * 180 = 61.
    double y(double v) const { return y0 + (v0 - v) / (v0 - v1) * (y1 - y0); }
};

// Writes a decade label from log10 of f rounded to a whole exponent, as 1, 10 or 100 followed by a
// prefix letter.
std::string short_hz(double f) {
    static const char* const names[] = {"1", "10", "100"};
    // Example: f = 1e4 gives e = 4, which picks k with rest 1 and returns "10k".
    const int e = static_cast<int>(std::lround(std::log10(f)));
    const char* prefix = "";
    int rest = e;
    if (e >= 12) prefix = "T", rest = e - 12;
    else if (e >= 9) prefix = "G", rest = e - 9;
    else if (e >= 6) prefix = "M", rest = e - 6;
    else if (e >= 3) prefix = "k", rest = e - 3;
    else if (e < 0 && e >= -3) prefix = "m", rest = e + 3;
    else if (e < -3) prefix = "\u00b5", rest = e + 6;
    // Exponents that the prefixes do not reach fall back to plain notation: e = 15 leaves rest 3,
    // and e = -7 leaves rest -1, so they print as "1e15" and "1e-7".
    if (rest < 0 || rest > 2) return format("1e%d", e);
    return std::string(names[rest]) + prefix;
}

// Value range on whole steps, with at least one step.
void nice_range(double lo, double hi, double step, double& top, double& bottom) {
    // Example: lo = -47, hi = 3, step = 20 give bottom = -60 and top = 20; lo = hi = 0 give 0 and
    // 0, which the widening turns into -20 and 20.
    bottom = std::floor(lo / step) * step;
    top = std::ceil(hi / step) * step;
    if (top - bottom < step) {
        top += step;
        bottom -= step;
    }
}

std::string panel(const std::vector<numeric::ResponsePoint>& pts, const Marks& marks,
                  bool magnitude, double offset, const char* unit) {
    // Only finite values set the range, so infinite dB at an exact zero does not stretch the axis.
    double lo = INFINITY, hi = -INFINITY;
    for (const auto& p : pts) {
        const double v = magnitude ? p.db : p.degrees;
        if (!std::isfinite(v)) continue;
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // When no value is finite the range is the single value 0, which nice_range widens to one step
    // on each side.
    if (!std::isfinite(lo)) lo = hi = 0;
    // Grid step: 20 dB, or 40 dB when the span exceeds 200 dB; 45 degrees, or 90 past 360 degrees,
    // or 360 past 1080 degrees.
    double step = magnitude ? 20 : 45;
    if (magnitude && hi - lo > 200) step = 40;
    if (!magnitude && hi - lo > 360) step = 90;
    if (!magnitude && hi - lo > 1080) step = 360;
    // The first and last points give the frequency bounds, so points must be in ascending,
    // positive frequency; v0 and v1 start at 0 and are set by nice_range.
    Axis a{std::log10(pts.front().f), std::log10(pts.back().f),      0, 0,
           offset + top_pad,          offset + top_pad + plot_height};
    nice_range(lo, hi, step, a.v0, a.v1);
    // -0.0 + 0.0 is +0.0 in IEEE arithmetic, so this addition turns a negative zero into a
    // positive one.
    a.v0 += 0.0;  // no "-0" in the labels
    a.v1 += 0.0;
    // Example: a range from 20 down to -500 dB becomes 20 down to -380 dB.
    if (magnitude && a.v0 - a.v1 > 400) a.v1 = a.v0 - 400;  // lower points leave the plot

    std::string s = "<g class=\"panel\">";
    s += format("<rect class=\"frame\" x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\"/>", left, a.y0,
                right - left, plot_height);
    // Decade grid with labels, and the 2..9 lines of each decade.
    const int d0 = static_cast<int>(std::lround(a.lf0)), d1 = static_cast<int>(std::lround(a.lf1));
    // One grid line and label per whole decade between the rounded ends; the break at the last
    // decade keeps the 2..9 lines from running past the right edge.
    for (int d = d0; d <= d1; ++d) {
        const double f = std::pow(10.0, d);
        const double x = a.x(f);
        s += format("<line class=\"decade\" x1=\"%.2f\" y1=\"%g\" x2=\"%.2f\" y2=\"%g\"/>", x, a.y0,
                    x, a.y1);
        s += format("<text class=\"xlabel\" x=\"%.2f\" y=\"%g\">%s</text>", x, a.y1 + 15,
                    escape(short_hz(f)).c_str());
        if (d == d1) break;
        for (int m = 2; m <= 9; ++m) {
            const double xm = a.x(m * f);
            s += format("<line class=\"minor\" x1=\"%.2f\" y1=\"%g\" x2=\"%.2f\" y2=\"%g\"/>", xm,
                        a.y0, xm, a.y1);
        }
    }
    // Level lines run upward from the bottom value; the half-step margin keeps floating-point
    // drift from dropping the top line.
    for (double v = a.v1; v <= a.v0 + step / 2; v += step) {
        const double y = a.y(v);
        s += format("<line class=\"level\" x1=\"%g\" y1=\"%.2f\" x2=\"%g\" y2=\"%.2f\"/>", left, y,
                    right, y);
        s += format("<text class=\"ylabel\" x=\"%g\" y=\"%.2f\">%g</text>", left - 6, y + 4, v);
    }
    s += format("<text class=\"unit\" x=\"%g\" y=\"%g\">%s</text>", 14.0, a.y0 + plot_height / 2,
                unit);
    // Pole and zero frequencies on the axis, fo as a line.
    auto in_range = [&](double f) {
        // The f > 0 test comes first so that log10 never sees zero or a negative frequency; marks
        // outside the axis are skipped.
        return f > 0 && std::log10(f) >= a.lf0 && std::log10(f) <= a.lf1;
    };
    // Zeros are circles 6 px above the bottom edge, with a title that holds their frequency.
    for (const auto& z : marks.zeros) {
        const double f = numeric::root_hz(z);
        if (!in_range(f)) continue;
        s += format(
            "<circle class=\"zero\" cx=\"%.2f\" cy=\"%g\" r=\"4\"><title>zero %s</title></circle>",
            a.x(f), a.y1 - 6, escape(hz(f)).c_str());
    }
    // Poles are an 8 px X drawn as two diagonal strokes at the same height as the zero circles.
    for (const auto& p : marks.poles) {
        const double f = numeric::root_hz(p);
        if (!in_range(f)) continue;
        const double x = a.x(f), y = a.y1 - 6;
        s += format(
            "<path class=\"pole\" d=\"M%.2f %.2fL%.2f %.2fM%.2f %.2fL%.2f %.2f\"><title>pole "
            "%s</title></path>",
            x - 4, y - 4, x + 4, y + 4, x - 4, y + 4, x + 4, y - 4, escape(hz(f)).c_str());
    }
    // fo is drawn only when it is given and lies on the axis.
    if (marks.fo && in_range(*marks.fo)) {
        const double x = a.x(*marks.fo);
        s += format("<line class=\"fo\" x1=\"%.2f\" y1=\"%g\" x2=\"%.2f\" y2=\"%g\"/>", x, a.y0, x,
                    a.y1);
        s += format("<text class=\"folabel\" x=\"%.2f\" y=\"%g\">fo</text>", x + 3, a.y0 + 12);
    }
    // The trace; points off the plot break it.
    std::string d;
    // pen tracks whether the previous point was drawn: M starts a new subpath after a gap, and L
    // continues the current one.
    bool pen = false;
    for (const auto& p : pts) {
        const double v = magnitude ? p.db : p.degrees;
        if (!std::isfinite(v) || v > a.v0 || v < a.v1) {
            pen = false;
            continue;
        }
        // Example: two drawable points write "M72.000 61.000L80.500 63.250".
        d += format("%c%.3f %.3f", pen ? 'L' : 'M', a.x(p.f), a.y(v));
        pen = true;
    }
    // The data attributes repeat the pixel box and the value bounds; %.17g keeps the log bounds
    // exact enough to map pixels back to frequencies.
    s += format(
        "<path class=\"trace %s\" d=\"%s\" data-x0=\"%g\" data-x1=\"%g\" data-lf0=\"%.17g\" "
        "data-lf1=\"%.17g\" data-y0=\"%g\" data-y1=\"%g\" data-v0=\"%g\" data-v1=\"%g\"/>",
        magnitude ? "magnitude" : "phase", d.c_str(), left, right, a.lf0, a.lf1, a.y0, a.y1, a.v0,
        a.v1);
    s += "</g>";
    return s;
}

}  // namespace

std::string bode_svg(const std::vector<numeric::ResponsePoint>& points, const Marks& marks,
                     const std::string& caption) {
    // Fewer than two points give an empty string, since panel reads the first and last point for
    // the frequency range.
    if (points.size() < 2) return "";
    // The viewBox height holds both panels plus 10 px for the frequency title at 2 * 230 + 6 =
    // 466.
    std::string s =
        format("<svg class=\"bode\" viewBox=\"0 0 %g %g\" role=\"img\" aria-label=\"%s\">", width,
               2 * panel_height + 10, escape(caption).c_str());
    s += panel(points, marks, true, 0, "dB");
    // The phase panel is shifted down by one panel height, so its plot box starts at 230 + 16 =
    // 246.
    s += panel(points, marks, false, panel_height, "deg");
    s += format("<text class=\"xtitle\" x=\"%g\" y=\"%g\">frequency (Hz)</text>",
                (left + right) / 2, 2 * panel_height + 6);
    s += "</svg>";
    return s;
}

}  // namespace tarvel::html
