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
#include <string>
#include <string_view>

namespace tarvel {

class BlockWriter {
public:
    // `block`: the most gathered before the stream gets it. The buffer starts
    // small and doubles up to it, so that a writer of a short expression
    // (most of them) does not take a megabyte.
    explicit BlockWriter(std::FILE* out, std::size_t block = std::size_t{1} << 20)
        : out_(out),
          block_(block),
          size_(std::min(block, first_size)),
          buf_(std::make_unique_for_overwrite<char[]>(size_)) {}
    ~BlockWriter() { flush(); }
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    void put(std::string_view s) {
        if (used_ + s.size() > size_) {
            make_room(s.size());
            if (s.size() > size_) {
                std::fwrite(s.data(), 1, s.size(), out_);
                return;
            }
        }
        std::memcpy(buf_.get() + used_, s.data(), s.size());
        used_ += s.size();
    }
    void put(char c) {
        if (used_ >= size_) make_room(1);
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
    static constexpr std::size_t first_size = std::size_t{1} << 12;

    // Room for n more bytes: the buffer doubles (keeping what it holds) until
    // it reaches the block size, and is handed to the stream after that. A
    // piece larger than the block may still not fit: put writes it directly.
    void make_room(std::size_t n) {
        if (size_ < block_) {
            std::size_t size = size_;
            while (size < block_ && used_ + n > size) size = std::min(block_, size * 2);
            auto grown = std::make_unique_for_overwrite<char[]>(size);
            std::memcpy(grown.get(), buf_.get(), used_);
            buf_ = std::move(grown);
            size_ = size;
        }
        if (used_ + n > size_) flush();
    }

    std::FILE* out_;
    std::size_t block_;  // the most the buffer grows to
    std::size_t size_;   // what it holds now
    // A plain array: a term costs a length check and a copy, not the
    // bookkeeping of a growing string.
    std::unique_ptr<char[]> buf_;
    std::size_t used_ = 0;  // bytes of buf_ waiting for the stream
};

}  // namespace tarvel
