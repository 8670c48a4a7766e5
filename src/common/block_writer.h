// Output gathered in memory and handed to a stream in large blocks: writers
// of results with millions of terms make one library call per block instead
// of several per term. What is gathered reaches the stream at flush() and on
// destruction, so text written to the stream directly in between must wait
// for a flush.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace tarvel {

class BlockWriter {
public:
    // `block` is the most gathered before a write. A writer starts with a
    // block of 64 KiB, which most files never fill, and takes the full one
    // when that fills: a block of a megabyte is placed on a huge page that
    // is cleared whole, a cost a short file should not pay.
    explicit BlockWriter(std::FILE* out, std::size_t block = std::size_t{1} << 20)
        : out_(out),
          block_(std::clamp(block, std::size_t{1}, first_block)),
          most_(std::max(block, std::size_t{1})),
          buf_(std::make_unique_for_overwrite<char[]>(block_)) {}
    ~BlockWriter() { flush(); }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    void put(std::string_view s) {
        // a piece larger than any block is written directly: no growing for it
        if (used_ + s.size() > block_ && s.size() <= most_) grow();
        if (used_ + s.size() > block_) {
            flush();
            if (s.size() > block_) {
                std::fwrite(s.data(), 1, s.size(), out_);
                return;
            }
        }
        std::memcpy(buf_.get() + used_, s.data(), s.size());
        used_ += s.size();
    }
    void put(char c) {
        if (used_ >= block_) grow();
        if (used_ >= block_) flush();
        buf_[used_++] = c;
    }
    // printf-style text, formatted by the C library as a direct fprintf would.
    template <class... Args>
    void format(const char* fmt, Args... args) {
        char small[128];
        const int n = std::snprintf(small, sizeof small, fmt, args...);
        if (n < 0) return;
        if (static_cast<std::size_t>(n) < sizeof small) {
            put(std::string_view(small, static_cast<std::size_t>(n)));
        } else {
            std::string big(static_cast<std::size_t>(n) + 1, '\0');
            std::snprintf(big.data(), big.size(), fmt, args...);
            big.pop_back();
            put(big);
        }
    }
    void flush() {
        if (used_ > 0) std::fwrite(buf_.get(), 1, used_, out_);
        used_ = 0;
    }
    std::FILE* stream() const { return out_; }

private:
    static constexpr std::size_t first_block = std::size_t{1} << 16;

    // The first block full: what it holds moves to the full one. Without
    // memory for it the writer goes on with the first block, writing more
    // often, rather than stop in the middle of a file.
    void grow() {
        if (block_ == most_) return;
        std::unique_ptr<char[]> bigger;
        try {
            bigger = std::make_unique_for_overwrite<char[]>(most_);
        } catch (const std::bad_alloc&) {
            most_ = block_;
            return;
        }
        std::memcpy(bigger.get(), buf_.get(), used_);
        buf_ = std::move(bigger);
        block_ = most_;
    }

    std::FILE* out_;
    std::size_t block_;  // the buffer's size
    std::size_t most_;   // what it grows to
    // A plain array: a term costs a length check and a copy, not the
    // bookkeeping of a growing string.
    std::unique_ptr<char[]> buf_;
    std::size_t used_ = 0;  // bytes of buf_ waiting for the stream
};

}  // namespace tarvel
