// The small platform layer: screen clearing, paging the help file,
// temporary names, free memory, and the abort machinery every stage shares.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvel {

// Clears the screen with the ANSI sequence, only when stdout is a terminal.
void clear_screen();

// Pages the help text: "helpfile" of the current directory, else the one
// installed beside the program. Pages only when stdout is a terminal.
void show_help();

// A name in the current directory that no file has at the moment of the call
// (checked, and retried on collision). `prefix` keeps stages' names apart.
std::string temp_name(std::string_view prefix = "tv");

bool file_exists(const std::string& name);

// Bytes of physical memory free at the moment of the call; 0 when the
// system does not tell.
std::size_t available_memory();

// ---- Abort path ----------------------------------------------------------
// Each stage registers the names its abort path removes. They are kept in
// fixed storage so that the SIGINT handler only calls unlink() and _exit().

constexpr int abort_slots = 8;        // files one stage may have to remove
constexpr int abort_name_max = 4096;  // longer names cannot be opened anyway

// Forgets every registered name (each stage starts with a clean list).
void abort_reset();
// Sets slot `slot` (0..abort_slots-1) to `name`; an empty name clears it.
void abort_register(int slot, std::string_view name);
// Installs the abort path as the SIGINT handler. With `ignore_further`, the
// handler first sets SIGINT to be ignored (RAD2, ZUZ3, DOD4).
void abort_install(bool ignore_further);
// Removes the registered files and ends the process with status 1.
[[noreturn]] void abort_now();

// The stage entries' common ending of a fatal error: prints the message,
// flushes the console and takes the abort path.
[[noreturn]] void abort_with_message(std::string_view message);

}  // namespace tarvel
