// The program's operator new: large blocks (the text of a determinant, the
// engine's term arrays, the report's groupings) ask the kernel for
// transparent huge pages. A result of a few hundred megabytes is touched
// once, front to back, soon after it is allocated: faulting it in as 4 KiB
// pages costs one trap per page, and on a virtual machine each trap costs
// microseconds (a sixth to a quarter of an RC ladder's whole run went to them).
// A 2 MiB page takes one trap for 512 of them. Where huge pages are off or
// offered only on request ("madvise"), the advice is what turns them on;
// where the kernel refuses it, the block stays on small pages (a mapping of
// its own all the same).
//
// A large block is placed on huge-page bounds and rounded up to whole huge
// pages: malloc's own placement left up to 2 MiB at each end on small pages,
// which for results of a few megabytes was most of them (a 13-section
// ladder's run took 3,400 traps; placed so from half a megabyte, 650, and
// a third less time). Each large block is a mapping of its own, handed back
// whole when freed: malloc otherwise raises its threshold for mappings as
// blocks are freed and serves the next ones from its heap, where freed huge
// pages stay (that run's peak went from 23 to 48 MB). Normally, that is:
// malloc still serves a block from its heap when a free place there holds
// it. The price is address space: a block is mapped with 2 MiB to spare for
// its placement, and where address space is short (ulimit -v) a block that
// cannot be placed so is an ordinary one.
//
// Linked into the program and the benchmarks only: the test and fuzz builds
// keep the sanitizers' own operator new.
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
// From half a megabyte a block takes whole huge pages: one trap and one
// 2 MiB clear cost less than 128 traps. A block just over half a megabyte
// then holds 2 MiB once touched, the unused rest of its page included: a
// price paid for the few blocks of that size alive at once, and why
// writers start small. (Advising from 8 MiB only left a 12-section
// ladder's 3.4 MB text on small pages.)
constexpr std::size_t advised_from = huge_page / 4;

void advise_huge_pages(void* block, std::size_t size) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t begin = (at + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t end = (at + size) & ~(huge_page - 1);
    // Advice only: a kernel without huge pages says no, and nothing changes.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// Set before main, once: from here on malloc maps every large block apart.
[[maybe_unused]] const int own_mappings = mallopt(M_MMAP_THRESHOLD, static_cast<int>(advised_from));

void* aligned(std::size_t size) {
    void* block = nullptr;
    return posix_memalign(&block, huge_page, size) == 0 ? block : nullptr;
}

// As the standard operator new: the new-handler is called until it frees
// memory or gives up; without one, bad_alloc.
void* allocate(std::size_t size) {
    if (size == 0) size = 1;
    // A large block starts on a huge page and ends on one, so none of it is
    // left on small pages at either end.
    const bool large = size >= advised_from && size <= SIZE_MAX - huge_page;
    const std::size_t whole = large ? (size + huge_page - 1) & ~(huge_page - 1) : size;
    for (;;) {
        if (large) {
            if (void* block = aligned(whole)) {
                advise_huge_pages(block, whole);
                return block;
            }
        }
        if (void* block = std::malloc(size)) {
            if (large) advise_huge_pages(block, size);  // the whole pages inside it
            return block;
        }
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
