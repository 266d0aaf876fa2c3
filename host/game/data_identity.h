// Fingerprints of the game's data: the online identity and the start-up identity line.
#pragma once

#include <cstdint>
#include <istream>
#include <string>

namespace qor_host {

inline constexpr uint64_t kFnvOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t kFnvPrime = 0x100000001b3ull;

// Feeds the stream's bytes into a 64-bit FNV-1a state; false when a read fails before the end.
bool hash_stream_contents(std::istream& in, uint64_t& state);

// Feeds the file's bytes into a 64-bit FNV-1a state; false with "cannot open <path>" or "cannot read <path>".
bool hash_file_contents(const std::string& path, uint64_t& state, std::string& error);

// The ELF's bytes, then each AFS archive's size and bytes; 0 with the error text on failure.
uint64_t compute_data_identity(const std::string& elf_path, std::string& error);

// The ELF's size and bytes, then only the sizes of the four AFS archives (0 when missing).
uint64_t start_data_identity(const std::string& elf_path);

} // namespace qor_host
