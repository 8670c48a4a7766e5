// The program's operator new (src/driver/large_blocks.cpp), linked here on
// its own: a freed large block serves the next request it holds, pages it
// holds beyond that request go back, and kept blocks are given up before
// memory is reported short.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr std::size_t MiB = std::size_t{1} << 20;

void* volatile sink;  // keeps the compiler from pairing away a new and a delete

char* get(std::size_t size) {
    void* p = ::operator new(size);
    sink = p;
    return static_cast<char*>(p);
}

void put(char* p) {
    sink = p;
    ::operator delete(p);
}

// Pages of [at, at + size) the kernel holds for the process.
std::size_t resident_pages(const char* at, std::size_t size) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in(size / page);
    if (mincore(const_cast<char*>(at), size, in.data()) != 0) return SIZE_MAX;
    std::size_t n = 0;
    for (unsigned char c : in) n += c & 1;
    return n;
}

std::size_t pages(std::size_t size) { return size / static_cast<std::size_t>(sysconf(_SC_PAGESIZE)); }

}  // namespace

// The block comes back with its pages still in place: a fresh mapping,
// even at the same address, would hold none yet.
TEST(LargeBlocks, AFreedBlockServesTheNextRequestItHolds) {
    char* a = get(MiB);
    std::memset(a, 1, MiB);
    const auto was = reinterpret_cast<std::uintptr_t>(a);
    put(a);
    char* b = get(MiB);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(b), was);
    EXPECT_EQ(resident_pages(b, MiB), pages(MiB));
    std::memset(b, 2, MiB);  // the whole request is the caller's
    put(b);
}

// 7 MiB takes 8 MiB of huge pages; the block, kept, serves 5 MiB (6 MiB of
// pages), and what it held past those 6 MiB is no longer resident.
TEST(LargeBlocks, PagesBeyondTheNewRequestGoBack) {
    char* a = get(7 * MiB);
    std::memset(a, 1, 7 * MiB);
    ASSERT_EQ(resident_pages(a + 6 * MiB, MiB), pages(MiB));
    const auto was = reinterpret_cast<std::uintptr_t>(a);
    put(a);
    char* b = get(5 * MiB);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(b), was);
    EXPECT_EQ(resident_pages(b, 5 * MiB), pages(5 * MiB));
    EXPECT_EQ(resident_pages(b + 6 * MiB, MiB), 0u);
    std::memset(b, 2, 5 * MiB);
    put(b);
}

// Under a cap on address space, three freed 8 MiB blocks kept for reuse
// hold 30 MiB of it; small blocks asked for until memory runs out get
// those 30 MiB too, so about as many as the cap allows (64 MiB of 100 KiB
// blocks; 48 MiB asked as the least).
TEST(LargeBlocks, KeptBlocksGoBackBeforeMemoryRunsOut) {
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        long size_pages = 0;
        if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
            if (std::fscanf(f, "%ld", &size_pages) != 1) size_pages = 0;
            std::fclose(f);
        }
        if (size_pages <= 0) _exit(2);
        const rlim_t cap =
            static_cast<rlim_t>(size_pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + 64 * MiB;
        const rlimit limit{cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(2);
        char* kept[3];
        for (char*& k : kept) k = get(8 * MiB);
        for (char* k : kept) put(k);
        std::size_t count = 0;
        try {
            for (;;) {
                get(100 * 1024);
                ++count;
            }
        } catch (const std::bad_alloc&) {
        }
        _exit(count * 100 * 1024 >= 48 * MiB ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "fewer small blocks than the cap allows (2: no cap set)";
}

// Small blocks come from malloc's heap. One freed at the heap's top leaves
// the heap where it was, its pages in place: the next round's blocks find
// them there instead of faulting in fresh ones.
TEST(LargeBlocks, TheHeapKeepsItsPagesWhenItsTopIsFreed) {
    char* a = get(400 * 1024);
    std::memset(a, 1, 400 * 1024);
    const void* top = sbrk(0);
    put(a);
    EXPECT_EQ(sbrk(0), top);
    char* b = get(400 * 1024);
    EXPECT_EQ(b, a);
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    const auto first = (reinterpret_cast<std::uintptr_t>(b) + page - 1) & ~(page - 1);
    EXPECT_EQ(resident_pages(reinterpret_cast<char*>(first), 256 * 1024), pages(256 * 1024));
    put(b);
}
