// Each example's page in a real browser, headless Chromium (the test set-up
// installs Debian's chromium): it loads without a console message, its
// screenshot is no blank page, and the Bode traces read back from the DOM
// the browser built follow the hand formulas of the circuits.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/png.h"
#include "support/run_command.h"
#include "support/run_tarvel.h"

using tarvel_test::TempDir;

namespace {

std::vector<std::string> chromium(const TempDir& dir, std::vector<std::string> extra) {
    std::vector<std::string> args = {"chromium",
                                     "--headless",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--disable-quic",
                                     "--no-first-run",
                                     "--disable-background-networking",
                                     "--disable-component-update",
                                     "--disable-sync",
                                     "--disable-dev-shm-usage",
                                     "--enable-logging=stderr",
                                     "--v=0",
                                     "--user-data-dir=" + dir.path + "/profile"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

struct Response {
    double db, deg;
};

struct Example {
    const char* name;
    const char* page;
    int traces;                             // trace paths: magnitude and phase per plotted function
    std::function<Response(double)> exact;  // by hand; nullptr: no plot
};

// RC low pass, R = 1k, C = 1n: H = 1 / (1 + s RC).
Response rc(double f) {
    const double x = 2 * std::numbers::pi * f * 1e-6;
    return {-10 * std::log10(1 + x * x), -std::atan(x) * 180 / std::numbers::pi};
}

// Unity-gain Sallen-Key with equal parts: H = 1 / (1 + s/wo)**2, wo = 1e4.
Response sallen_key(double f) {
    const double x = 2 * std::numbers::pi * f / 1e4;
    return {-20 * std::log10(1 + x * x), -2 * std::atan(x) * 180 / std::numbers::pi};
}

const Example examples[] = {
    {"rc_lowpass", "rc_lowpass.html", 2, rc},
    {"sallen_key", "sallen_key.html", 2, sallen_key},
    {"sallen_key_gbp", "sallen_key_gbp.html", 0, nullptr},
};

std::string attribute(const std::string& tag, const std::string& name) {
    std::smatch m;
    if (!std::regex_search(tag, m, std::regex("\\s" + name + "=\"([^\"]*)\""))) return "";
    return m[1];
}

}  // namespace

TEST(HtmlBrowser, ExamplePagesLoadRenderAndPlotTheirFunctions) {
    for (const auto& e : examples) {
        TempDir dir;
        const std::string n = e.name;
        dir.write(n + ".cir",
                  tarvel_test::read_file(tarvel_test::source_path("examples/" + n + ".cir")));
        auto run = tarvel_test::run_tarvel(
            dir, {"--html"},
            tarvel_test::read_file(tarvel_test::source_path("examples/" + n + ".answers")), 60);
        ASSERT_EQ(run.status, 0) << run.output;
        const std::string url = "file://" + dir.path + "/" + e.page;

        // The DOM as the browser built it, and what it logged on the way.
        const int dom_status =
            tarvel_test::run_command(dir.path, chromium(dir, {"--dump-dom", url}), "dom.txt");
        ASSERT_NE(dom_status, 127) << "chromium is not installed (apt-get install chromium)";
        ASSERT_EQ(dom_status, 0) << dir.read("dom.txt");
        const std::string dom = dir.read("dom.txt");
        std::istringstream lines(dom);
        std::string line;
        while (std::getline(lines, line))
            EXPECT_EQ(line.find("CONSOLE("), std::string::npos) << n << ": " << line;
        ASSERT_NE(dom.find("</html>"), std::string::npos) << n;
        EXPECT_NE(dom.find("<math"), std::string::npos) << n;

        // Traces: invert each path's mapping and compare with the hand formula.
        static const std::regex trace("<path class=\"trace (magnitude|phase)\"[^>]*>");
        int traces = 0;
        for (auto it = std::sregex_iterator(dom.begin(), dom.end(), trace);
             it != std::sregex_iterator(); ++it) {
            ++traces;
            const std::string tag = (*it)[0];
            const bool magnitude = (*it)[1] == "magnitude";
            const double x0 = std::stod(attribute(tag, "data-x0")),
                         x1 = std::stod(attribute(tag, "data-x1"));
            const double lf0 = std::stod(attribute(tag, "data-lf0")),
                         lf1 = std::stod(attribute(tag, "data-lf1"));
            const double y0 = std::stod(attribute(tag, "data-y0")),
                         y1 = std::stod(attribute(tag, "data-y1"));
            const double v0 = std::stod(attribute(tag, "data-v0")),
                         v1 = std::stod(attribute(tag, "data-v1"));
            const std::string d = attribute(tag, "d");
            static const std::regex point("[ML]([-0-9.]+) ([-0-9.]+)");
            int points = 0;
            for (auto p = std::sregex_iterator(d.begin(), d.end(), point);
                 p != std::sregex_iterator(); ++p) {
                const double x = std::stod((*p)[1]), y = std::stod((*p)[2]);
                const double f = std::pow(10.0, lf0 + (x - x0) / (x1 - x0) * (lf1 - lf0));
                const double v = v0 + (y - y0) / (y1 - y0) * (v1 - v0);
                ASSERT_TRUE(e.exact) << n;
                const Response want = e.exact(f);
                // Coordinates carry three decimals: half a thousandth of a pixel.
                const double tolerance = std::fabs(v0 - v1) / std::fabs(y1 - y0) * 0.0005 * 4;
                EXPECT_NEAR(v, magnitude ? want.db : want.deg, tolerance)
                    << n << " at " << f << " Hz";
                ++points;
            }
            EXPECT_GE(points, 41) << n;  // at least two decades, 20 points in each
        }
        EXPECT_EQ(traces, e.traces) << n;

        // A screenshot that is no blank page: many colours, a fair share inked.
        const int shot = tarvel_test::run_command(
            dir.path,
            chromium(dir, {"--screenshot=" + dir.path + "/shot.png", "--window-size=1000,2000",
                           "--hide-scrollbars", url}),
            "shot.txt");
        ASSERT_EQ(shot, 0) << dir.read("shot.txt");
        const auto img = tarvel_test::read_png(dir.read("shot.png"));
        ASSERT_GT(img.width, 0u) << n << ": no PNG this test reads";
        std::set<uint32_t> colours;
        size_t inked = 0;
        for (size_t i = 0; i + img.channels <= img.pixels.size(); i += img.channels) {
            const uint8_t r = img.pixels[i], g = img.pixels[i + 1], b = img.pixels[i + 2];
            colours.insert((uint32_t(r) << 16) | (uint32_t(g) << 8) | b);
            if (r < 200 || g < 200 || b < 200) ++inked;
        }
        const double share = static_cast<double>(inked) / (img.width * img.height);
        EXPECT_GT(colours.size(), 20u) << n;
        EXPECT_GT(share, 0.01) << n;
    }
}
