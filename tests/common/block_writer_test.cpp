// Output gathered in blocks reaches the stream whole and in order, however
// the pieces fall against the buffer's growth and the block size.
#include "common/block_writer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "support/scripted_console.h"

using tarvel::BlockWriter;
using tarvel_test::MemoryFile;

TEST(BlockWriter, PiecesOfEverySizeReachTheStreamInOrder) {
    std::mt19937 rng(1217);
    // Blocks below, at and above the first buffer's size, and the default.
    for (const std::size_t block : {std::size_t{1}, std::size_t{7}, std::size_t{4096},
                                    std::size_t{10000}, std::size_t{1} << 16,
                                    (std::size_t{1} << 16) + 1, std::size_t{1} << 20}) {
        MemoryFile file;
        std::string expected;
        {
            BlockWriter w(file.get(), block);
            for (int i = 0; i < 3000; ++i) {
                const unsigned kind = rng() % 10;
                if (kind < 5) {
                    // short pieces, and now and then one longer than any block
                    const std::size_t n =
                        kind == 0 ? rng() % 3 : (rng() % 100 == 0 ? 1200000 : rng() % 200);
                    const std::string piece(n, static_cast<char>('a' + i % 26));
                    w.put(piece);
                    expected += piece;
                } else if (kind < 8) {
                    const char c = static_cast<char>('A' + i % 26);
                    w.put(c);
                    expected += c;
                } else if (kind == 8) {
                    w.format("%d:%s\n", i, "x");
                    expected += std::to_string(i) + ":x\n";
                } else {
                    // what went to the stream directly after a flush stands after it
                    w.flush();
                    std::fputs("|direct|", file.get());
                    expected += "|direct|";
                }
            }
        }
        const std::string text = file.text();
        ASSERT_EQ(text.size(), expected.size()) << "block " << block;
        EXPECT_TRUE(text == expected) << "block " << block;
    }
}

// Filled without a flush by short pieces and single characters, the first
// block gives way to the full one with what it holds, and the full one to
// the stream: every byte arrives once, in order. A character lands exactly
// when the first block is full.
TEST(BlockWriter, TheFirstBlockFilledByShortPiecesKeepsItsBytes) {
    constexpr std::size_t first = std::size_t{1} << 16;
    for (const std::size_t block : {first + 1, std::size_t{1} << 20}) {
        MemoryFile file;
        std::string expected;
        {
            BlockWriter w(file.get(), block);
            std::size_t i = 0;
            const auto piece = [&] {
                // 1 to 97 bytes, each byte telling its place
                const std::size_t n = 1 + (i * 37) % 97;
                std::string p;
                for (std::size_t k = 0; k < n; ++k)
                    p += static_cast<char>('!' + (expected.size() + k) % 90);
                ++i;
                return p;
            };
            while (expected.size() + 97 < first) {
                const std::string p = piece();
                w.put(p);
                expected += p;
            }
            while (expected.size() < first) {  // single characters up to the brim
                const char c = static_cast<char>('!' + expected.size() % 90);
                w.put(c);
                expected += c;
            }
            const char at_brim = '#';
            w.put(at_brim);
            expected += at_brim;
            while (expected.size() < 3 * block + 5000) {
                if (i % 3 == 0) {
                    const char c = static_cast<char>('!' + expected.size() % 90);
                    w.put(c);
                    expected += c;
                    ++i;
                } else {
                    const std::string p = piece();
                    w.put(p);
                    expected += p;
                }
            }
        }
        const std::string text = file.text();
        ASSERT_EQ(text.size(), expected.size()) << "block " << block;
        EXPECT_TRUE(text == expected) << "block " << block;
    }
}
