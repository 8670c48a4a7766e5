/*
 * Builds four circuits, runs the program once on each through its console prompts, and reads back
 * the denominator and the last node's numerator from the data file it leaves. real_results fills a
 * function-local static on its first call, so every later call in the same test program reuses
 * those runs. The netlist builders make the circuits, and read_records picks the determinant texts
 * out of the data file.
 */
#include "support/real_results.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "support/run_tarvel.h"

namespace tarvel_test {

namespace {

// The node whose voltage is asked for, answered as "V" followed by this number.
struct Circuit {
    std::string name;
    std::string netlist;
    int last_node;
};

// Each stage takes three new nodes: the middle m, the op-amp input b and the output o, which
// drives the next stage. Stage 1 uses nodes 2, 3 and 4, so three stages end at node 10 in the
// netlist.
std::string sallen_key_netlist(int stages) {
    std::string s = "SALLEN-KEY CASCADE\nV1 1 0 AC 1\n";
    int in = 1, next = 2;
    auto n = [](int x) { return std::to_string(x); };
    for (int i = 1; i <= stages; ++i) {
        const int m = next, b = next + 1, o = next + 2;
        next += 3;
        s += "R" + n(2 * i - 1) + " " + n(in) + " " + n(m) + " 10K\n";
        s += "R" + n(2 * i) + " " + n(m) + " " + n(b) + " 10K\n";
        s += "C" + n(2 * i - 1) + " " + n(m) + " " + n(o) + " 1N\n";
        s += "C" + n(2 * i) + " " + n(b) + " 0 1N\n";
        s += "XOA" + n(i) + " " + n(b) + " " + n(o) + " " + n(o) + "\n";
        in = o;
    }
    return s + ".END\n";
}

// The records "<index> <length>\n<text>\n" that follow the matrix.
void read_records(const std::string& data, RealResult& out) {
    // A line of two numbers "index length" heads a record, and the next length characters are its
    // text.
    std::size_t pos = 0;
    while (pos < data.size()) {
        const std::size_t eol = data.find('\n', pos);
        if (eol == std::string::npos) break;
        const std::string line = data.substr(pos, eol - pos);
        pos = eol + 1;
        char* end = nullptr;
        const long index = std::strtol(line.c_str(), &end, 10);
        // Lines that are not "<int> <int>", such as the matrix lines before the records, are
        // skipped.
        if (end == line.c_str() || *end != ' ') continue;
        const char* len_text = end + 1;
        const unsigned long length = std::strtoul(len_text, &end, 10);
        // A header whose length runs past the data is ignored.
        if (end == len_text || *end != '\0' || pos + length > data.size()) continue;
        const std::string text = data.substr(pos, length);
        // Only texts beginning with a sign count. Index -1 is the denominator and any other index
        // the numerator, so a later numerator record overwrites an earlier one.
        if (text.empty() || (text[0] != '+' && text[0] != '-')) continue;
        (index == -1 ? out.denominator : out.numerator) = text;
        // Skips the text and its newline.
        pos += length + 1;
    }
}

}  // namespace

// Section i puts R i between nodes i and i+1 and C i from node i+1 to ground, so n sections end at
// node n+1; ladder5 ends at node 6.
std::string rc_ladder_netlist(int sections) {
    std::string s = "RC LADDER\nV1 1 0 AC 1\n";
    for (int i = 1; i <= sections; ++i) {
        s += "R" + std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(i + 1) +
             " 1K\n";
        s += "C" + std::to_string(i) + " " + std::to_string(i + 1) + " 0 1N\n";
    }
    return s + ".END\n";
}

const std::vector<RealResult>& real_results() {
    static const std::vector<RealResult> results = [] {
        const std::vector<Circuit> circuits = {
            {"ladder5", rc_ladder_netlist(5), 6},
            {"ladder9", rc_ladder_netlist(9), 10},
            {"sallen3", sallen_key_netlist(3), 9},  // the followers' outputs are merged away
            {"diffpair",
             "BIPOLAR DIFFERENTIAL PAIR\nV1 1 0 AC 1\nRS1 1 2 1K\nRS2 3 0 1K\nQH1 4 2 5\nQH2 6 3 "
             "5\n"
             "RC1 4 0 10K\nRC2 6 0 10K\nRE 5 0 20K\n.END\n",
             6},
        };
        std::vector<RealResult> out;
        for (const auto& c : circuits) {
            TempDir dir;
            dir.write(c.name + ".cir", c.netlist);
            // The console answers, one per line; the node asked for is "V" followed by last_node.
            const std::string answers =
                c.name + "\n\nn\nn\nn\ny\nV" + std::to_string(c.last_node) + "\nn\n";
            const RunResult run = run_tarvel(dir, {}, answers, 120);
            EXPECT_EQ(run.status, 0) << c.name << "\n" << run.output;
            RealResult r;
            r.circuit = c.name;
            // Without a data file both texts stay empty, and the checks below fail with the
            // circuit's name.
            auto data = run.files.find(c.name + ".dat");
            if (data != run.files.end()) read_records(data->second, r);
            EXPECT_FALSE(r.denominator.empty()) << c.name;
            EXPECT_FALSE(r.numerator.empty()) << c.name;
            out.push_back(std::move(r));
        }
        return out;
    }();
    return results;
}

}  // namespace tarvel_test
