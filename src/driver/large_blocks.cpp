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
// whole when freed (unless kept for a next request, below): malloc otherwise raises its threshold for mappings as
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
#include <mutex>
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
// The heap (blocks below half a megabyte) is not given back to the kernel
// as it shrinks: a run's rounds grow it again, and each page regained is a
// fresh page to fault in (a 12-section ladder's run trimmed and regrew it
// for 75 of its 360 page traps). It holds at most what small blocks held
// at their peak.
[[maybe_unused]] const int heap_kept = mallopt(M_TRIM_THRESHOLD, 64 << 20);

void* aligned(std::size_t size) {
    void* block = nullptr;
    return posix_memalign(&block, huge_page, size) == 0 ? block : nullptr;
}

// Freed large blocks kept for the next request one of them holds. A run
// works in rounds (a numerator after the denominator, the report one power
// of s after another), each asking for blocks like the last round's: a
// fresh block is a mapping the kernel clears page by page on first touch
// (on a virtual machine the host faults each page in as well), a kept one
// is ready. A 12-section ladder's run mapped 74 MB for a peak of 19 MB.
// Few and small enough to matter little, and a large request none of them
// holds hands them all back before it maps anew, so the run's peak stays
// about where it was.
struct Kept {
    void* block;       // as malloc returned it
    std::size_t size;  // malloc_usable_size
};
constexpr int kept_slots = 4;
constexpr std::size_t kept_limit = std::size_t{32} << 20;  // bytes kept at once
std::mutex kept_lock;
Kept kept[kept_slots];
int kept_count = 0;
std::size_t kept_bytes = 0;

// Frees every kept block; false when there was none.
bool drop_kept() {
    Kept spare[kept_slots];
    int spares = 0;
    {
        std::lock_guard<std::mutex> hold(kept_lock);
        for (int i = 0; i < kept_count; ++i) spare[spares++] = kept[i];
        kept_count = 0;
        kept_bytes = 0;
    }
    for (int i = 0; i < spares; ++i) std::free(spare[i].block);
    return spares > 0;
}

// The smallest kept block that holds `whole`, the huge pages a request
// takes (a block that held less would leave its tail on small pages)
// and not more than twice as much; {nullptr, 0}, and every kept block
// freed, when none.
Kept take_kept(std::size_t whole) {
    {
        std::lock_guard<std::mutex> hold(kept_lock);
        int best = -1;
        for (int i = 0; i < kept_count; ++i)
            if (kept[i].size >= whole && kept[i].size / 2 <= whole &&
                (best < 0 || kept[i].size < kept[best].size))
                best = i;
        if (best >= 0) {
            const Kept found = kept[best];
            kept_bytes -= found.size;
            kept[best] = kept[--kept_count];
            return found;
        }
    }
    drop_kept();
    return Kept{nullptr, 0};
}

void release(void* block) {
    if (!block) return;
    const std::size_t size = malloc_usable_size(block);
    if (size >= advised_from && size <= kept_limit) {
        std::lock_guard<std::mutex> hold(kept_lock);
        if (kept_count < kept_slots && kept_bytes + size <= kept_limit) {
            kept[kept_count++] = Kept{block, size};
            kept_bytes += size;
            return;
        }
    }
    std::free(block);
}

// As the standard operator new: the new-handler is called until it frees
// memory or gives up; without one, bad_alloc.
void* allocate(std::size_t size) {
    if (size == 0) size = 1;
    // A large block starts on a huge page and ends on one, so none of it is
    // left on small pages at either end.
    const bool large = size >= advised_from && size <= SIZE_MAX - huge_page;
    const std::size_t whole = large ? (size + huge_page - 1) & ~(huge_page - 1) : size;
    if (large) {
        // A kept block may hold more than its first request was advised
        // for (malloc's mapping reaches past the whole pages asked for), and
        // more pages in use than this request needs: those go back, so a
        // block kept costs no more memory than a fresh one.
        if (const Kept k = take_kept(whole); k.block) {
            advise_huge_pages(k.block, whole);
            const auto at = reinterpret_cast<std::uintptr_t>(k.block);
            const std::size_t held = k.size & ~(huge_page - 1);
            if ((at & (huge_page - 1)) == 0 && held > whole)
                madvise(reinterpret_cast<void*>(at + whole), held - whole, MADV_DONTNEED);
            return k.block;
        }
    }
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
        // Blocks kept for reuse go back before memory is reported short
        // (under ulimit -v their mappings are address space held).
        if (drop_kept()) continue;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
