// qor-gsdump: checks a GS dump and replays it headless through the graphics library, a PNG per vsync
// once the renderer gives pictures.
#include "tools/gsdump/gsdump_machine.h"

#include "gsbridge/qor_gs_exports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: qor-gsdump [--check] [--png DIR] [--loops N] [--speed S] [--vulkan] DUMP\n"
                 "  DUMP      a .gs, .gs.xz or .gs.zst file\n"
                 "  --check   read and list the dump only\n"
                 "  --png     write DIR/frame_NNNNN.png at every vsync that has a picture\n"
                 "  --loops   passes over the packets (default 1)\n"
                 "  --speed   1 paces 60 fields a second; 0 (default) replays as fast as it can\n"
                 "  --vulkan  replay on the hardware renderer instead of the software one\n");
}

void print_summary(const GSDumpFile& dump) {
    u64 counts[4] = {}, transfer_bytes = 0;
    for (const GSDumpPacket& p : dump.GetPackets()) {
        const unsigned id = static_cast<unsigned>(p.id);
        if (id < 4) ++counts[id];
        if (p.id == GSDumpPacketType::Transfer) transfer_bytes += p.length;
    }
    std::printf("serial: %s\ncrc: %08x\nstate: %zu bytes\npackets: %zu\n", dump.GetSerial().c_str(), dump.GetCRC(),
                dump.GetStateData().size(), dump.GetPackets().size());
    std::printf("transfers: %llu (%llu bytes)\nvsyncs: %llu\nfifo reads: %llu\nregisters: %llu\n",
                static_cast<unsigned long long>(counts[0]), static_cast<unsigned long long>(transfer_bytes),
                static_cast<unsigned long long>(counts[1]), static_cast<unsigned long long>(counts[2]),
                static_cast<unsigned long long>(counts[3]));
}

} // namespace

int main(int argc, char** argv) {
    GsDumpRunOptions options;
    std::string dump_path;
    bool check_only = false, vulkan = false;
    int loops = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--check") check_only = true;
        else if (a == "--vulkan") vulkan = true;
        else if (a == "--png" && has_value) options.png_dir = argv[++i];
        else if (a == "--loops" && has_value) loops = std::atoi(argv[++i]);
        else if (a == "--speed" && has_value) options.speed = static_cast<float>(std::atof(argv[++i]));
        else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else if (!a.empty() && a[0] != '-' && dump_path.empty()) dump_path = a;
        else {
            std::fprintf(stderr, "[qor-gsdump] unknown or incomplete argument: %s\n", a.c_str());
            usage();
            return 2;
        }
    }
    if (dump_path.empty() || loops < 1 || options.speed < 0) {
        usage();
        return 2;
    }

    Error error;
    {
        std::unique_ptr<GSDumpFile> dump = GSDumpFile::OpenGSDump(dump_path.c_str(), &error);
        if (!dump || !dump->ReadFile(&error)) {
            std::fprintf(stderr, "[qor-gsdump] %s: %s\n", dump_path.c_str(), error.GetDescription().c_str());
            return 1;
        }
        print_summary(*dump);
        if (check_only) return 0;
    }

    GSBridgeOptions opts{};
    opts.renderer = vulkan ? 0 : 1;
    char err[512];
    if (qor_gs_open(&opts, err, sizeof err) != 0) {
        std::fprintf(stderr, "[qor-gsdump] %s\n", err);
        return 3;
    }
    GsDumpLibraryMachine machine(options);
    if (!GSDumpReplayer::Initialize(dump_path.c_str(), machine, &error)) {
        std::fprintf(stderr, "[qor-gsdump] %s\n", error.GetDescription().c_str());
        qor_gs_close();
        return 1;
    }
    GSDumpReplayer::SetLoopCount(loops);
    machine.Ee()->reset();
    machine.Ee()->execute();
    GSDumpReplayer::Shutdown();
    qor_gs_close();
    std::printf("replayed: %llu vsyncs, %llu bytes of GIF data, %llu pictures\n",
                static_cast<unsigned long long>(machine.Vsyncs()), static_cast<unsigned long long>(machine.Bytes()),
                static_cast<unsigned long long>(machine.Pictures()));
    return machine.Failed() ? 1 : 0;
}
