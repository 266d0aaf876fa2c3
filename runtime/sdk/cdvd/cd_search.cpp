// File search: the path resolved through the file table, the guest's file record filled, the drive's position
// and window placed on the file; trace and failure lines thinned so a polling game cannot flood the log.
#include "runtime/sdk/cdvd/cd_drive_state.h"
#include "runtime/sdk/cdvd/cd_file_table.h"
#include "runtime/sdk/cdvd/cd_handlers.h"

#include "runtime/base/runtime_log.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/memory/guest_memory.h"

#include <cstring>
#include <iostream>
#include <sstream>

using namespace ee_ctx;

namespace ps2_stubs {

namespace {

// Bounds the read when the guest string has no terminator; a longer path is cut at this many
// bytes.
constexpr uint32_t kPathLimit = 260;

// These counters live as long as the process, and each thins its own kind of log line.
uint32_t search_calls = 0;
uint32_t empty_paths = 0;
uint32_t empty_keys = 0;
std::string last_failed_path;
uint32_t fail_repeat = 0;

// With `first` at 128, counts 0 to 127 pass, then 512, 1024 and so on.
bool thinned(uint32_t count, uint32_t first) {
    return count < first || count % 512 == 0;
}

// Each byte's address is translated separately, so the string does not need to lie in one
// contiguous host block. A null address, an unmapped byte or the end of the address space ends the
// path, possibly leaving it empty.
std::string read_path(uint8_t* rdram, uint32_t address) {
    std::string path;
    if (address == 0 || !rdram) return path;
    for (uint32_t i = 0; i < kPathLimit; ++i) {
        if (uint64_t{address} + i > 0xFFFFFFFFu) break;
        const uint8_t* b = guest_host_pointer(rdram, address + i, 1);
        if (!b || *b == 0) break;
        path += static_cast<char>(*b);
    }
    return path;
}

// The element is normalized again to drop a version that a ';' in a folder name kept in place.
std::string last_element(const std::string& normalized) {
    const size_t slash = normalized.find_last_of("/\\");
    return normalizeCdPath(slash == std::string::npos ? normalized : normalized.substr(slash + 1));
}

} // namespace

// Returns 1 in the guest's result register when the file is found and 0 otherwise. The guest's
// record and the drive state are written only after every check has passed, so a failed search
// leaves both as they were.
void sceCdSearchFile(uint8_t* rdram, R5900Context* ctx, PS2Runtime*) {
    CdVirtualDisc& disc = cd_virtual_disc();
    const uint32_t record = arg_u32(*ctx, 0), pathAddress = arg_u32(*ctx, 1);
    const std::string path = read_path(rdram, pathAddress);
    const std::string normalized = normalizeCdPath(path);
    const bool loud = thinned(search_calls, 128);
    if (loud) {
        std::ostringstream line;
        line << std::hex << "[sceCdSearchFile] pc=0x" << ctx->pc << " ra=0x" << gpr_u32(*ctx, kRa) << " file=0x"
             << record << " pathAddr=0x" << pathAddress << " path=\"" << printable_for_log(path) << "\"";
        runtime_log_line(line.str());
    }
    ++search_calls;

    if (path.empty()) {
        if (thinned(empty_paths, 64)) {
            std::cerr << std::hex << "[sceCdSearchFile] empty path at 0x" << pathAddress << " preview=";
            for (uint32_t i = 0; i < 16; ++i) {
                const uint8_t* b = guest_host_pointer(rdram, pathAddress + i, 1);
                if (!b) break;
                std::cerr << (i ? " " : "") << unsigned{*b};
            }
            std::cerr << " ra=0x" << gpr_u32(*ctx, kRa) << std::dec << std::endl;
        }
        ++empty_paths;
        disc.setErrorFlag(true);
        return set_result(*ctx, 0);
    }
    // A path such as "cdrom0:\" has characters but names no file, so it is reported apart from an
    // empty string.
    if (normalized.empty()) {
        if (thinned(empty_keys, 64))
            std::cerr << "sceCdSearchFile failed: " << printable_for_log(path)
                      << " (normalized path is empty, root: " << cdRootFolder().string() << ")" << std::endl;
        ++empty_keys;
        disc.setErrorFlag(true);
        return set_result(*ctx, 0);
    }

    CdMappedFile file;
    if (!disc.resolveCdFile(path, file)) {
        // Counts failures in a row for one path; another failing path starts again at 1. The count
        // begins at 1, so repeats 1 to 16 are logged, then every 512th.
        if (path != last_failed_path) {
            last_failed_path = path;
            fail_repeat = 1;
        } else {
            ++fail_repeat;
        }
        if (thinned(fail_repeat, 17))
            std::cerr << "sceCdSearchFile failed: " << printable_for_log(path) << " (root: " << cdRootFolder().string()
                      << ", repeat=" << fail_repeat << ")" << std::endl;
        return set_result(*ctx, 0);
    }
    // The record is checked after the lookup, so the file keeps its sector numbers in the table
    // even when this address is unusable.
    uint8_t* out = guest_host_pointer(rdram, record, 32);
    if (!out) {
        disc.setErrorFlag(true);
        return set_result(*ctx, 0);
    }
    // Sector number at 0, size at 4, name at 8. The name is cut to 15 characters, and the cleared
    // array supplies its terminator and the zeros up to byte 32.
    uint8_t bytes[32] = {};
    std::memcpy(bytes, &file.lbn, 4);
    std::memcpy(bytes + 4, &file.size, 4);
    const std::string name = last_element(normalized);
    std::memcpy(bytes + 8, name.data(), std::min<size_t>(name.size(), 15));
    std::memcpy(out, bytes, 32);
    CdDriveState& drive = cd_drive_state();
    drive.readPosition = file.lbn;
    // The end is exclusive: 3 sectors at 0x100000 give 0x100003. The stream's ring counters are
    // not touched here, unlike in cdStreamSeek.
    drive.windowEnd = file.lbn + file.sectors;
    if (loud) {
        std::ostringstream line;
        line << std::hex << "[sceCdSearchFile:ok] path=\"" << printable_for_log(path) << "\" lsn=0x" << file.lbn
             << " size=0x" << file.size << " sectors=0x" << file.sectors;
        runtime_log_line(line.str());
    }
    set_result(*ctx, 1);
}

} // namespace ps2_stubs
