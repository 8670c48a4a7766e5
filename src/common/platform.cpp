#include "common/platform.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "common/console.h"

namespace tarvel {

namespace {

// A slot's name is read only while its flag is set, so a run touches the
// pages of the slots it uses and no others: each page is a trap the first
// time, and clearing or scanning every slot touched all 24 of them.
char g_abort_names[abort_slots][abort_name_max];  // NUL-terminated
char g_temporaries[temporary_slots][abort_name_max];
volatile sig_atomic_t g_abort_set[abort_slots];          // 1: the name is whole
volatile sig_atomic_t g_temporary_set[temporary_slots];  // 1: the name is whole
volatile sig_atomic_t g_ignore_further = 0;

// Only files are removed: an output named after a device (/dev/null) or a
// directory is the user's, never something this run left half-written.
void remove_registered() {
    struct stat st;
    for (int i = 0; i < abort_slots; ++i)
        if (g_abort_set[i] && lstat(g_abort_names[i], &st) == 0 &&
            (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
            unlink(g_abort_names[i]);
    for (int i = 0; i < temporary_slots; ++i)
        if (g_temporary_set[i]) unlink(g_temporaries[i]);
}

// Clear the flag first: a signal in between must never see half a name.
// The fences keep the compiler from moving these stores across each other.
void store_name(char* slot, volatile sig_atomic_t& set, std::string_view name) {
    set = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (name.empty() || name.size() >= static_cast<size_t>(abort_name_max)) return;
    std::memcpy(slot, name.data(), name.size());
    slot[name.size()] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    set = 1;
}

void clear_all() {
    for (auto& set : g_abort_set) set = 0;
    for (auto& set : g_temporary_set) set = 0;
}

extern "C" void on_interrupt(int) {
    if (g_ignore_further) signal(SIGINT, SIG_IGN);
    remove_registered();
    _exit(1);
}

}  // namespace

void clear_screen() {
    if (isatty(fileno(stdout))) {
        std::fputs("\033[2J\033[H", stdout);
        std::fflush(stdout);
    }
}

std::string temp_name(std::string_view prefix) {
    static std::mt19937_64 gen{std::random_device{}() ^ static_cast<unsigned long>(getpid())};
    static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (;;) {
        std::string name(prefix);
        for (int i = 0; i < 6; ++i) name += digits[gen() % 36];
        name += ".tmp";
        struct stat st;
        if (lstat(name.c_str(), &st) != 0) return name;
    }
}

bool file_exists(const std::string& name) {
    struct stat st;
    return stat(name.c_str(), &st) == 0;
}

std::size_t available_memory() {
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return 0;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
}

std::size_t physical_memory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0) return 0;
    return static_cast<std::size_t>(pages) * static_cast<std::size_t>(page);
}

std::size_t run_memory_budget() {
    static const std::size_t budget = [] {
        const std::size_t free_bytes = available_memory();
        const std::size_t total = physical_memory();
        std::size_t b = free_bytes == 0 ? std::size_t{1} << 32 : free_bytes / 2;
        if (total != 0) b = std::min(b, total / 4);
        return std::max(b, std::size_t{256} << 20);
    }();
    return budget;
}

void abort_reset() {
    for (auto& set : g_abort_set) set = 0;
    g_ignore_further = 0;
}

void abort_register(int slot, std::string_view name) {
    if (slot < 0 || slot >= abort_slots) return;
    store_name(g_abort_names[slot], g_abort_set[slot], name);
}

int abort_add_temporary(std::string_view name) {
    if (name.empty() || name.size() >= static_cast<size_t>(abort_name_max)) return -1;
    for (int slot = 0; slot < temporary_slots; ++slot)
        if (!g_temporary_set[slot]) {
            store_name(g_temporaries[slot], g_temporary_set[slot], name);
            return slot;
        }
    return -1;
}

void abort_drop_temporary(int slot) {
    if (slot >= 0 && slot < temporary_slots) g_temporary_set[slot] = 0;
}

void abort_install(bool ignore_further) {
    g_ignore_further = ignore_further ? 1 : 0;
    std::signal(SIGINT, on_interrupt);
    // kill's default signal and a closed terminal end the run as Ctrl-C
    // does, leaving no half-written file; unless the run was started to
    // ignore them (nohup).
    for (int sig : {SIGTERM, SIGHUP}) {
        struct sigaction now {};
        if (sigaction(sig, nullptr, &now) == 0 && now.sa_handler != SIG_IGN)
            std::signal(sig, on_interrupt);
    }
}

void abort_with_message(std::string_view message) {
    if (g_ignore_further) std::signal(SIGINT, SIG_IGN);
    std::fwrite(message.data(), 1, message.size(), stdout);
    std::fflush(stdout);
    remove_registered();
    clear_all();
}

}  // namespace tarvel
