// The small platform layer: screen clearing, temporary names, free memory,
// and the abort machinery every stage shares.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace tarvel {

// Clears the screen with the ANSI sequence, only when stdout is a terminal.
void clear_screen();

// A name in the current directory that no file has at the moment of the call
// (checked, and retried on collision). `prefix` keeps stages' names apart.
std::string temp_name(std::string_view prefix = "tv");

bool file_exists(const std::string& name);

// Bytes of physical memory free at the moment of the call; 0 when the
// system does not tell.
std::size_t available_memory();

// Bytes of physical memory of the machine; 0 when the system does not tell.
std::size_t physical_memory();

// The memory a run may fill with its working data: a quarter of the
// machine's memory and at most half of what is free (4 GiB when the system
// does not tell), never below 256 MiB, so that a result too large to hold
// ends with its message rather than in swapping or in the neighbours'
// memory. Taken once at the first call, so that every limit derived from it
// (the matrix VUV1 hands on, the algebra's longest product, the determinant
// engine's working set) agrees for the whole run.
std::size_t run_memory_budget();

// ---- Abort path ----------------------------------------------------------
// Each stage registers the names its abort path removes. They are kept in
// fixed storage so that the SIGINT handler only calls unlink() and _exit().

constexpr int abort_slots = 8;        // files one stage may have to remove
constexpr int abort_name_max = 4096;  // longer names cannot be opened anyway

// Forgets every registered name (each stage starts with a clean list).
void abort_reset();
// Sets slot `slot` (0..abort_slots-1) to `name`; an empty name clears it.
void abort_register(int slot, std::string_view name);
// A stage names its slots with a scoped enum of its own.
template <class Slot>
requires std::is_enum_v<Slot>
void abort_register(Slot slot, std::string_view name) {
    abort_register(static_cast<int>(slot), name);
}
// Installs the abort path as the SIGINT handler (and SIGTERM's and SIGHUP's
// where they are not ignored): it removes the registered
// files and ends the process with status 1, the only place the program ends
// itself. With `ignore_further`, the handler first sets SIGINT to be ignored
// (RAD2, ZUZ3, DOD4).
void abort_install(bool ignore_further);

// The abort path of a fatal error: prints the message, flushes the console,
// removes the registered files and the run's temporaries and forgets them.
// The stage then returns status 1 to the driver.
void abort_with_message(std::string_view message);

// The run's temporary outputs (common/output_file.h) are kept on a list of
// their own: they belong to the run, not to one stage, so abort_reset leaves
// them, and an abort in any stage removes them.
constexpr int temporary_slots = 16;

// Enters `name`; returns its slot, or -1 when the list is full or the name
// too long (the caller then cannot promise its removal and refuses the file).
int abort_add_temporary(std::string_view name);
// Takes the name in `slot` off the list (renamed into place, or removed).
void abort_drop_temporary(int slot);

}  // namespace tarvel
