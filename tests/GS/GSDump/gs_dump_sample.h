#pragma once
// A small dump of known content, written through any of the writers, and its uncompressed bytes.
#include "GS/GSDump/GSDumpWriter.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace gs_dump_test {

using Create = std::function<std::unique_ptr<GSDumpBase>(const std::string& base, const std::string& serial, u32 crc,
                                                         const GSDumpScreenshot&, const GSDumpState&, const u8* regs)>;

inline const Create kUncompressed = GSDumpBase::CreateUncompressedDump;
inline const Create kXz = GSDumpBase::CreateXzDump;
inline const Create kZst = GSDumpBase::CreateZstDump;

struct Sample {
    std::string serial = "QRVX-31804";
    u32 crc = 0x1234ABCD;
    std::vector<u32> shot = std::vector<u32>(4 * 3, 0xFF102030u);
    std::vector<u8> state = std::vector<u8>(5000);
    std::vector<u8> regs = std::vector<u8>(kGSDumpRegsSize);
    std::vector<u8> transfer = std::vector<u8>(4096);
    int vsyncs = 4;

    Sample() {
        for (size_t i = 0; i < state.size(); ++i) state[i] = static_cast<u8>(i * 7);
        for (size_t i = 0; i < regs.size(); ++i) regs[i] = static_cast<u8>(i >> 3);
        for (size_t i = 0; i < transfer.size(); ++i) transfer[i] = static_cast<u8>(i * 13 + 1);
    }

    // Writes the header, a transfer, a FIFO read and vsyncs until the writer is done; the file name.
    std::string Write(const Create& create, const std::string& base, bool* finished = nullptr) const {
        auto dump = create(base, serial, crc, {4, 3, shot.data()}, {static_cast<s32>(state.size()), state.data()},
                           regs.data());
        const std::string name = dump->FileName();
        dump->AddTransfer(3, transfer.data(), transfer.size());
        dump->AddReadFifo(2);
        for (int i = 0; i < vsyncs; ++i) dump->AddVSync(i & 1, i + 1 == vsyncs, regs.data());
        const bool ok = dump->Finish();
        if (finished) *finished = ok;
        return name;
    }
};

// Runs a shell command with its standard output into a file (a group, so that the runner's own
// redirection does not replace ours).
inline std::string output_into(const std::string& command, const std::string& quoted_file) {
    return "{ " + command + " > " + quoted_file + "; }";
}

} // namespace gs_dump_test
