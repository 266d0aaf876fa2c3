// Writes the GS dump that gs_sw_bench replays: the mixed-frame traffic (mixed_frame_traffic.h), each field
// ended by a vsync, after the state of a GS that has drawn nothing.
//
//   gs_mixed_frame_dump <base name>     writes <base name>.gs
#include "GS/GSDump/GSDumpWriter.h"
#include "tests/GS/Renderers/SW/mixed_frame_traffic.h"
#include "tests/support/gs_state_blob.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gs_mixed_frame_dump <base name>\n");
        return 2;
    }
    const std::vector<u8> blob = fresh_gs_state_blob();
    const MixedFrameTraffic t = mixed_frame_traffic();
    std::vector<u8> regs(kGSDumpRegsSize);
    std::copy(t.privileged.begin(), t.privileged.end(), regs.begin());
    auto dump = GSDumpBase::CreateUncompressedDump(argv[1], "QRVX-31804", 0, {},
                                                   {static_cast<s32>(blob.size()), blob.data()}, regs.data());
    const u8 path = static_cast<u8>(GSDumpTransferPath::Path3);
    dump->AddTransfer(path, t.uploads.data(), t.uploads.size());
    for (size_t field = 0; field < t.fields.size(); ++field) {
        dump->AddTransfer(path, t.fields[field].data(), t.fields[field].size());
        dump->AddVSync(static_cast<int>(field & 1), field + 1 == t.fields.size(), regs.data());
    }
    if (!dump->Finish()) {
        std::fprintf(stderr, "gs_mixed_frame_dump: cannot write %s\n", dump->FileName().c_str());
        return 1;
    }
    return 0;
}
