// qor-gsdump: checks a GS dump and replays it headless through the graphics library, a PNG per vsync
// once the renderer gives pictures.
#include "tools/gsdump/gsdump_machine.h"

#include "gsbridge/qor_gs_exports.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

void usage() {
    std::fprintf(stderr,
                 "usage: qor-gsdump [--check] [--png DIR] [--loops N] [--speed S] [--stats] [--vulkan] DUMP\n"
                 "  DUMP      a .gs, .gs.xz or .gs.zst file\n"
                 "  --check   read and list the dump only\n"
                 "  --png     write DIR/frame_NNNNN.png at every vsync that has a picture\n"
                 "  --loops   passes over the packets, 1 to 1000000 (default 1)\n"
                 "  --speed   1 paces 60 fields a second; 0 (default) replays as fast as it can\n"
                 "  --stats   print the library's performance figures at each half-second publication\n"
                 "  --vulkan  replay on the hardware renderer instead of the software one\n"
                 "exit codes: 0 done; 1 the dump is not a whole GS dump, or a picture was not written; 2 argument\n"
                 "error; 3 the graphics library could not be opened\n");
}

// Counts by packet type, from a scan that keeps nothing of the packets.
struct PacketCounts {
    // Indexed by the packet type's number; print_summary reads the slots as transfers, vsyncs,
    // FIFO reads and registers, in that order.
    u64 by_type[4] = {};
    u64 packets = 0, transfer_bytes = 0;
    void Add(const GSDumpPacket& p) {
        const unsigned id = static_cast<unsigned>(p.id);
        // A type number of 4 or more has no slot and shows up in the packet total alone, so the
        // four counts can add up to less than that total.
        if (id < 4) ++by_type[id];
        if (p.id == GSDumpPacketType::Transfer) transfer_bytes += p.length;
        ++packets;
    }
};

void print_summary(const GSDumpFile& dump, const PacketCounts& c) {
    std::printf("serial: %s\ncrc: %08x\nstate: %zu bytes\npackets: %llu\n", dump.GetSerial().c_str(), dump.GetCRC(),
                dump.GetStateData().size(), static_cast<unsigned long long>(c.packets));
    std::printf("transfers: %llu (%llu bytes)\nvsyncs: %llu\nfifo reads: %llu\nregisters: %llu\n",
                static_cast<unsigned long long>(c.by_type[0]), static_cast<unsigned long long>(c.transfer_bytes),
                static_cast<unsigned long long>(c.by_type[1]), static_cast<unsigned long long>(c.by_type[2]),
                static_cast<unsigned long long>(c.by_type[3]));
}

// Whole decimal number from 1 to 1000000.
bool parse_loops(const char* text, int& value) {
    // Seven characters are enough for 1000000 and keep atoi within int. Leading zeros count
    // towards the limit: 0000001 is 1, but 00000001 is refused.
    if (!*text || std::strlen(text) > 7) return false;
    for (const char* p = text; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    value = std::atoi(text);
    // The range test comes after the store, so a refused 0 has already overwritten value; the
    // caller exits in that case.
    return value >= 1 && value <= 1000000;
}

// A number from 0 to 1000, the whole text.
bool parse_speed(const char* text, float& value) {
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // end equal to text means no number was found, and a character left at end means trailing
    // text, as in 2x. The negated range test also refuses NaN, for which both comparisons are
    // false. Exponents pass: 1e2 gives 100.
    if (end == text || *end != '\0' || !(v >= 0.0 && v <= 1000.0)) return false;
    value = static_cast<float>(v);
    return true;
}

// Any file reads as packets of some kind; a dump is one whose state is a GS state of a version we know.
bool holds_gs_state(const GSDumpFile& dump) {
    const std::vector<u8>& state = dump.GetStateData();
    if (state.size() < kGSDumpStateMinSize) return false;
    u32 version;
    // The version is the state's first four bytes, copied out because the byte buffer promises no
    // alignment for a u32. Lower version numbers pass; a higher one than kGSDumpStateVersion is
    // refused.
    std::memcpy(&version, state.data(), 4);
    return version <= kGSDumpStateVersion;
}

// Returns the exit code, so that main can report and leave in one statement.
int argument_error(const std::string& message) {
    std::fprintf(stderr, "[qor-gsdump] %s\n", message.c_str());
    usage();
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    GsDumpRunOptions options;
    std::string dump_path;
    bool check_only = false, vulkan = false;
    int loops = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check") {
            check_only = true;
            continue;
        }
        if (a == "--vulkan") {
            vulkan = true;
            continue;
        }
        if (a == "--stats") {
            options.stats = true;
            continue;
        }
        // Ends the run as soon as it is reached, so later arguments are not looked at, while an
        // error in an earlier one has already won.
        if (a == "--help" || a == "-h") {
            usage();
            return 0;
        }
        if (a == "--png" || a == "--loops" || a == "--speed") {
            if (i + 1 >= argc) return argument_error("missing value for " + a);
            // The next word is taken as the value whatever it looks like, so --speed -1 reaches
            // parse_speed and is refused there for its range.
            const char* value = argv[++i];
            if (!*value) return argument_error("empty value for " + a + ": give it a value or leave the option out");
            if (a == "--png") options.png_dir = value;
            else if (a == "--loops" && !parse_loops(value, loops))
                return argument_error("--loops needs a whole number from 1 to 1000000, got '" + std::string(value) + "'");
            else if (a == "--speed" && !parse_speed(value, options.speed))
                return argument_error("--speed needs a number from 0 to 1000, got '" + std::string(value) + "'");
            continue;
        }
        // The first plain word is the dump. A second one fails the empty test and falls through to
        // the error below, as does an unknown option.
        if (!a.empty() && a[0] != '-' && dump_path.empty()) {
            dump_path = a;
            continue;
        }
        return argument_error("unknown or incomplete argument: " + a);
    }
    if (dump_path.empty()) return argument_error("no dump given");

    // A named pipe or a device would block the reader or never end.
    std::error_code ec;
    // The status follows symbolic links, so a link to a regular file is accepted. Passing ec keeps
    // a failure from throwing.
    const auto status = std::filesystem::status(dump_path, ec);
    if (ec || !std::filesystem::exists(status)) {
        std::fprintf(stderr, "[qor-gsdump] %s: no such file\n", dump_path.c_str());
        return 1;
    }
    if (!std::filesystem::is_regular_file(status)) {
        std::fprintf(stderr, "[qor-gsdump] %s: not a regular file; give a dump file (.gs, .gs.xz or .gs.zst)\n",
                     dump_path.c_str());
        return 1;
    }
    // --check writes no pictures, so it leaves the folder uncreated even when --png is given.
    if (!check_only && !options.png_dir.empty()) {
        std::filesystem::create_directories(options.png_dir, ec);
        // A folder that already exists is no error for create_directories, so success is judged by
        // ec and by what now stands at the path.
        if (ec || !std::filesystem::is_directory(options.png_dir)) {
            std::fprintf(stderr, "[qor-gsdump] cannot make the folder %s for --png: %s\n", options.png_dir.c_str(),
                         ec ? ec.message().c_str() : "a file of that name is in the way");
            return 1;
        }
    }

    Error error;
    {
        // The whole dump is read once before the library is opened, so a damaged file is reported
        // without starting a replay. The block's end destroys this reader before the replayer
        // opens the same path again.
        std::unique_ptr<GSDumpFile> dump = GSDumpFile::OpenGSDump(dump_path.c_str(), &error);
        if (!dump || !dump->ReadHeader(&error)) {
            std::fprintf(stderr, "[qor-gsdump] %s: %s\n", dump_path.c_str(), error.GetDescription().c_str());
            return 1;
        }
        if (!holds_gs_state(*dump)) {
            std::fprintf(stderr, "[qor-gsdump] %s: not a GS dump: it holds no GS state of a known version\n",
                         dump_path.c_str());
            return 1;
        }
        PacketCounts counts;
        if (!dump->ScanPackets([&counts](const GSDumpPacket& p) { counts.Add(p); }, &error)) {
            std::fprintf(stderr, "[qor-gsdump] %s: %s\n", dump_path.c_str(), error.GetDescription().c_str());
            return 1;
        }
        print_summary(*dump, counts);
        if (check_only) return 0;
    }

    GSBridgeOptions opts{};
    // 0 selects the hardware renderer and 1 the software one.
    opts.renderer = vulkan ? 0 : 1;
    char err[512];
    if (qor_gs_open(&opts, err, sizeof err) != 0) {
        std::fprintf(stderr, "[qor-gsdump] %s\n", err);
        return 3;
    }
    // The replayer is given this object by reference, so it has to live until Shutdown has run.
    GsDumpLibraryMachine machine(options);
    if (!GSDumpReplayer::Initialize(dump_path.c_str(), machine, &error)) {
        std::fprintf(stderr, "[qor-gsdump] %s\n", error.GetDescription().c_str());
        qor_gs_close();
        return 1;
    }
    GSDumpReplayer::SetLoopCount(loops);
    // Ee() is null until SetCpus has been called, so these calls must stay after Initialize has
    // succeeded.
    machine.Ee()->reset();
    machine.Ee()->execute();
    // Shut down in the reverse order of opening, with the library closed last, because the
    // machine's calls go to it.
    GSDumpReplayer::Shutdown();
    qor_gs_close();
    std::printf("replayed: %llu vsyncs, %llu bytes of GIF data, %llu pictures\n",
                static_cast<unsigned long long>(machine.Vsyncs()), static_cast<unsigned long long>(machine.Bytes()),
                static_cast<unsigned long long>(machine.Pictures()));
    // A picture that could not be written or an error the replayer reported gives 1 here, even
    // though the replay ran on and the totals were printed.
    return machine.Failed() ? 1 : 0;
}
