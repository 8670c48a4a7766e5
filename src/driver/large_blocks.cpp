// The program's operator new: large blocks (the text of a determinant, the
// engine's term arrays, the report's groupings) ask the kernel for
// transparent huge pages. A result of a few hundred megabytes is touched
// once, front to back, soon after it is allocated: faulting it in as 4 KiB
// pages costs one trap per page, and on a virtual machine each trap costs
// microseconds (a sixth to a quarter of an RC ladder's whole run went to them).
// A 2 MiB page takes one trap for 512 of them. Where huge pages are off or
// offered only on request ("madvise"), the advice is what turns them on;
// where the kernel refuses it, the block is an ordinary one.
//
// Linked into the program and the benchmarks only: the test and fuzz builds
// keep the sanitizers' own operator new.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
// A smaller block holds no whole aligned huge page. (Advising from 8 MiB
// left a 12-section ladder's 3.4 MB text on small pages; a lower malloc
// threshold for separate mappings cost more in unmapping than it saved.)
constexpr std::size_t advised_from = huge_page;

void advise_huge_pages(void* block, std::size_t size) {
    const auto at = reinterpret_cast<std::uintptr_t>(block);
    const std::uintptr_t begin = (at + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t end = (at + size) & ~(huge_page - 1);
    // Advice only: a kernel without huge pages says no, and nothing changes.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// As the standard operator new: the new-handler is called until it frees
// memory or gives up; without one, bad_alloc.
void* allocate(std::size_t size) {
    if (size == 0) size = 1;
    void* block;
    while ((block = std::malloc(size)) == nullptr) {
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
    if (size >= advised_from) advise_huge_pages(block, size);
    return block;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* block) noexcept { std::free(block); }
void operator delete[](void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }
void operator delete[](void* block, std::size_t) noexcept { std::free(block); }
