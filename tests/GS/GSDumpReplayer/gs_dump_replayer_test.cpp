// The replayer over a GS of its own: a dump recorded from one renderer replays into another with the
// same draws; packet routing, loops, pacing and the refusals.
#include "GS/GSDumpReplayer/GSDumpReplayer.h"

#include "GS/GSRenderer/GSRenderer.h"
#include "tests/support/files.h"
#include "tests/support/gif_builder.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace {

using namespace gif_test;

// Every frame is drawn before its vsync, as it is when it is displayed.
void end_frame(GSRendererRecording& gs, u32 field) {
    gs.Flush(GSFlushUnknown);
    gs.VSync(field, true, gs.NothingChangedSinceVSync());
}

// Stands in for the console: it feeds state, transfers and vsyncs to a renderer of its own and
// logs what arrives, so a test can check both the calls and the resulting draws. ee and iop stay
// null until the replayer hands over its interfaces through SetCpus().
class RecordingMachine final : public GSDumpReplayerMachine {
public:
    RecordingMachine() : regs(GSAllocateAligned(kGSDumpRegsSize)) {
        std::memset(regs.get(), 0, kGSDumpRegsSize);
        gs.SetRegsMem(regs.get());
    }
    u8* PrivRegs() override { return regs.get(); }
    // Counts the attempt before it may refuse, so state_loads includes refused loads. Defrost()
    // reports success as 0.
    bool LoadState(const u8* data, size_t size) override {
        ++state_loads;
        if (refuse_state) return false;
        GSFreezeData fd{static_cast<s32>(size), const_cast<u8*>(data)};
        return gs.Defrost(&fd) == 0;
    }
    // Logs the path index as received, counted from 0, and the size in bytes, while the renderer
    // is given whole quadwords.
    void SendPacket(u32 path_index, const u8* data, u32 size) override {
        sent.push_back({path_index, size});
        // The packet's bytes may start at any address, so they are copied to aligned storage. The
        // extra element holds a tail and keeps the vector from being empty: 20 bytes take two
        // quadwords, of which one is transferred.
        staging.resize(size / 16 + 1);
        if (size) std::memcpy(staging.data(), data, size);
        gs.Transfer(reinterpret_cast<const u8*>(staging.data()), size / 16);
    }
    void SendVsync(u8 field) override {
        fields.push_back(field);
        end_frame(gs, field);
    }
    // Only the count is kept; the buffer is left as it was.
    void ReadFifo(u8*, u32 qwc) override { fifo_reads.push_back(qwc); }
    // A speed of 0 gives a vsync period of 0, so the tests replay without waiting.
    float TargetSpeed() override { return 0.0f; }
    void RequestShutdown() override { shutdown = true; }
    void ReportError(const std::string& title, const std::string& message) override { errors.push_back(title + ": " + message); }
    void SetCpus(const GSDumpReplayerEEInterface* e, const GSDumpReplayerIOPInterface* i) override {
        ee = e;
        iop = i;
    }

    struct alignas(16) Quadword {
        u8 b[16];
    };
    // Declared before gs, which is given a pointer to this memory: members are destroyed in
    // reverse order, so the renderer goes first.
    GSAlignedBytes regs;
    GSRendererRecording gs;
    std::vector<Quadword> staging;
    std::vector<std::pair<u32, u32>> sent;
    std::vector<u8> fields;
    std::vector<u32> fifo_reads;
    std::vector<std::string> errors;
    const GSDumpReplayerEEInterface* ee = nullptr;
    const GSDumpReplayerIOPInterface* iop = nullptr;
    bool shutdown = false;
    bool refuse_state = false;
    int state_loads = 0;
};

// Ties one replay to a scope. The replayer is reached through static functions and shares its
// state between them, so only one Replay should be alive at a time.
struct Replay {
    RecordingMachine machine;
    bool ok = false;
    std::string error;
    explicit Replay(const std::string& path) {
        Error e;
        ok = GSDumpReplayer::Initialize(path.c_str(), machine, &e);
        error = e.GetDescription();
    }
    // Runs before the machine member is destroyed, so the replayer lets go of it while it still
    // exists. It also runs after an Initialize() that failed.
    ~Replay() { GSDumpReplayer::Shutdown(); }
};

// Makes each frame recognisable by its coordinates: for n = 3 the first sprite spans (13, 10) to
// (43, 30) and the second (100, 103) to (120, 143). A skipped or repeated frame therefore shows up
// in the comparison of draws.
Gif frame_packet(int n) {
    Gif g;
    g.regs({{0x4C, frame(0, 10, 0)}, {0x40, scissor(0, 639, 0, 447)}, {0x47, kZtstAlways}, {0x00, 6}}, false);
    // Two sprites that move with the frame number.
    g.regs({{0x01, rgbaq(255, 0, 0, 128)}, {0x05, xyz(10 + n, 10)}, {0x05, xyz(40 + n, 30)},
            {0x05, xyz(100, 100 + n)}, {0x05, xyz(120, 140 + n)}});
    return g;
}

void expect_same_draws(const std::vector<GSRendererRecording::DrawRecord>& a,
                       const std::vector<GSRendererRecording::DrawRecord>& b) {
    // Guards the indexing below. It leaves only this helper, and the calling test carries on.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].prim, b[i].prim) << i;
        EXPECT_EQ(a[i].vertices, b[i].vertices) << i;
        EXPECT_EQ(a[i].indices, b[i].indices) << i;
        EXPECT_EQ(a[i].rect, b[i].rect) << i;
        EXPECT_EQ(a[i].frame, b[i].frame) << i;
    }
}

// Records a one-frame dump from one renderer while it draws eight frames, then replays the file
// into the machine's renderer and compares the draw records.
TEST(GSDumpReplayer, ADumpRecordedFromOneRendererDrawsTheSameInAnother) {
    qor_test::TempDir dir("gs-replay");
    GSAlignedBytes regs = GSAllocateAligned(kGSDumpRegsSize);
    std::memset(regs.get(), 0, kGSDumpRegsSize);
    GSRendererRecording source;
    source.SetRegsMem(regs.get());
    // Static so that the sink, a lambda without captures, can reach it.
    static std::string saved;
    source.SetMessageSink([](const std::string& key, const std::string& text, float) { saved = key + " " + text; });
    source.QueueSnapshot(dir.file("rec.PNG"), 1);
    size_t first_recorded = 0;
    for (int n = 0; n < 8; ++n) {
        // Frame 0 is drawn before the dump begins: the snapshot is picked up at its vsync, so the
        // first recorded draw is that of frame 1.
        if (n == 1) first_recorded = source.Draws().size();
        const Gif g = frame_packet(n);
        source.Transfer(g.data(), g.size() / 16);
        end_frame(source, n & 1);
    }
    EXPECT_EQ(saved, "GSDump Saved GS dump to 'rec.gs.zst'.");
    // A one-frame dump spans four vsyncs and each frame here makes one draw, hence four records,
    // for frames 1 to 4.
    const std::vector<GSRendererRecording::DrawRecord> recorded(source.Draws().begin() + first_recorded,
                                                                 source.Draws().begin() + first_recorded + 4);

    Replay r(dir.file("rec.gs.zst"));
    ASSERT_TRUE(r.ok) << r.error;
    // One pass, after which the replayer asks for shutdown and execute() returns; the dump would
    // otherwise start over.
    GSDumpReplayer::SetLoopCount(1);
    r.machine.ee->reset();
    r.machine.ee->execute();
    EXPECT_TRUE(r.machine.shutdown);
    EXPECT_EQ(r.machine.state_loads, 1);
    // The fields of frames 1 to 4, each n & 1.
    EXPECT_EQ(r.machine.fields, (std::vector<u8>{1, 0, 1, 0}));
    expect_same_draws(recorded, r.machine.gs.Draws());
}

// A hand-made dump: header of 36 bytes, no state, zero registers, then the packets.
std::string dump_bytes(const std::string& packets) {
    // The registers follow the header directly as the state size is 0, so the packets start at
    // byte 44 + kGSDumpRegsSize.
    std::string f;
    const u32 head[2] = {0xFFFFFFFF, 36};
    f.append(reinterpret_cast<const char*>(head), 8);
    // Same field order as the writer's header: with no serial and no screenshot, both offsets are
    // 36 and all sizes are 0.
    const u32 h[9] = {9, 0, 36, 0, 0, 0, 0, 36, 0};
    f.append(reinterpret_cast<const char*>(h), 36);
    f += std::string(kGSDumpRegsSize, '\0');
    return f + packets;
}

// Builds a transfer packet with n zero bytes of data: type 0, the path, a 32-bit length, then the
// data. transfer(3, 16) is 22 bytes long.
std::string transfer(u8 path, size_t n) {
    std::string p(1, '\0');
    p += static_cast<char>(path);
    const u32 len = static_cast<u32>(n);
    p.append(reinterpret_cast<const char*>(&len), 4);
    return p + std::string(n, '\0');
}

TEST(GSDumpReplayer, AVsyncOnlyDumpRestartsItsFrameCountAtEveryStep) {
    qor_test::TempDir dir("gs-replay");
    // The length is given because the field byte is 0, which would end a plain literal after the
    // type.
    qor_test::write_file(dir.file("v.gs"), dump_bytes(std::string("\x01\x00", 2)));
    Replay r(dir.file("v.gs"));
    ASSERT_TRUE(r.ok) << r.error;
    r.machine.ee->reset();
    for (int i = 0; i < 3; ++i) {
        // The only packet is the last one too, so each step plays a vsync and wraps. The frame
        // number would reach 3 if the wrap did not restart it.
        r.machine.ee->step();
        EXPECT_EQ(GSDumpReplayer::GetFrameNumber(), 1);
    }
    EXPECT_EQ(r.machine.fields.size(), 3u);
    EXPECT_FALSE(r.machine.shutdown);
    EXPECT_EQ(GSDumpReplayer::GetLoopCount(), -1);
}

TEST(GSDumpReplayer, TransfersGoToTheirPathsAndAnOldPathOneTransferIsBounded) {
    qor_test::TempDir dir("gs-replay");
    std::string fifo("\x02", 1);
    const u32 huge = 0xFFFFFFFF;
    fifo.append(reinterpret_cast<const char*>(&huge), 4);
    std::string regs("\x03", 1);
    regs += std::string(kGSDumpRegsSize, '\x42');
    // The paths 1, 2 and 3 arrive as indices 0, 1 and 2. Path 0 is the old form of path one and is
    // taken up to 16384 bytes; the transfer one byte longer and the one to path 7 are not sent.
    const std::string packets = transfer(1, 32) + transfer(2, 16) + transfer(3, 48) + transfer(0, 16384) +
                                transfer(0, 16385) + transfer(7, 16) + fifo + regs;
    qor_test::write_file(dir.file("p.gs"), dump_bytes(packets));
    Replay r(dir.file("p.gs"));
    ASSERT_TRUE(r.ok) << r.error;
    GSDumpReplayer::SetLoopCount(1);
    r.machine.ee->reset();
    r.machine.ee->execute();
    EXPECT_EQ(r.machine.sent, (std::vector<std::pair<u32, u32>>{{0, 32}, {1, 16}, {2, 48}, {0, 16384}}));
    // The dump asks for 0xFFFFFFFF quadwords, and the replayer cuts that to its limit before the
    // machine sees it.
    EXPECT_EQ(r.machine.fifo_reads, (std::vector<u32>{GSDumpReplayer::kReadFifoLimit}));
    EXPECT_EQ(r.machine.regs[100], 0x42);
    // Six transfers, the FIFO read and the register image: packets that are not sent still count.
    EXPECT_EQ(GSDumpReplayer::GetPacketCount(), 8u);
}

TEST(GSDumpReplayer, LoopsAsOftenAsAskedAndThenAsksForShutdown) {
    qor_test::TempDir dir("gs-replay");
    qor_test::write_file(dir.file("l.gs"), dump_bytes(transfer(3, 16) + std::string("\x01\x01", 2)));
    Replay r(dir.file("l.gs"));
    ASSERT_TRUE(r.ok) << r.error;
    GSDumpReplayer::SetLoopCount(3);
    r.machine.ee->reset();
    r.machine.ee->execute();
    EXPECT_TRUE(r.machine.shutdown);
    // Three passes over one transfer and one vsync give three of each.
    EXPECT_EQ(r.machine.sent.size(), 3u);
    EXPECT_EQ(r.machine.fields.size(), 3u);
    // The state is loaded once, not again at each wrap.
    EXPECT_EQ(r.machine.state_loads, 1);
}

// Each pass reads the file again from its first packet: what a pass finds there is what it replays, and a
// file cut short or gone since the count is reported once and ends the replay.
TEST(GSDumpReplayer, EachPassReadsTheFileAgainAndAFileThatChangedEndsTheReplay) {
    qor_test::TempDir dir("gs-replay");
    const std::string vsync("\x01\x00", 2);
    // The sent column counts both passes, so 1 means that the second pass delivered nothing.
    const struct {
        const char* name;
        std::string second_pass; // the file's bytes once the first pass is done; empty: the file removed
        size_t sent;
        const char* error;
    } cases[] = {
        {"a transfer grown longer", dump_bytes(transfer(3, 64) + vsync), 2, nullptr},
        {"cut short", dump_bytes(transfer(3, 16)), 2,
         "GSDumpReplayer: 'c.gs' could not be read again: it ends before the packets it held when the replay began"},
        {"cut inside a packet", dump_bytes(transfer(3, 16)).substr(0, kGSDumpRegsSize + 50), 1,
         "GSDumpReplayer: 'c.gs' could not be read again: The file ends inside a packet"},
        {"removed", "", 1, "GSDumpReplayer: 'c.gs' could not be read again: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = dir.file("c.gs");
        qor_test::write_file(file, dump_bytes(transfer(3, 16) + vsync));
        Replay r(file);
        ASSERT_TRUE(r.ok) << r.error;
        GSDumpReplayer::SetLoopCount(2);
        r.machine.ee->reset();
        // The two steps play the transfer and the vsync, which is the whole first pass, so the
        // file changes exactly between the passes.
        r.machine.ee->step();
        r.machine.ee->step();
        ASSERT_EQ(r.machine.sent.size(), 1u);
        if (c.second_pass.empty()) std::filesystem::remove(file);
        else qor_test::write_file(file, c.second_pass);
        r.machine.ee->execute();
        EXPECT_TRUE(r.machine.shutdown);
        // An assertion, as sent[1] is read below.
        ASSERT_EQ(r.machine.sent.size(), c.sent);
        // A hand-made dump holds no GS state: that refusal is not what is looked at here.
        std::vector<std::string> read_errors;
        for (const std::string& e : r.machine.errors)
            if (e.find("could not be read again") != std::string::npos) read_errors.push_back(e);
        if (!c.error) {
            EXPECT_EQ(r.machine.sent[1], (std::pair<u32, u32>{2, 64}));
            EXPECT_TRUE(read_errors.empty()) << read_errors[0];
            continue;
        }
        ASSERT_EQ(read_errors.size(), 1u);
        // Tests for a prefix: the removed file's message goes on with a reason that is left open
        // here.
        EXPECT_EQ(read_errors[0].rfind(c.error, 0), 0u) << read_errors[0];
    }
}

// The count stops at its limit, which for a replay is what a 32-bit packet index holds.
TEST(GSDumpReplayer, CountsPacketsUpToItsLimit) {
    qor_test::TempDir dir("gs-replay");
    // Three packets: a limit of 3 is met exactly and accepted, while a limit of 2 is exceeded by
    // the vsync.
    qor_test::write_file(dir.file("n.gs"), dump_bytes(transfer(3, 16) + transfer(3, 16) + std::string("\x01\x00", 2)));
    for (const u64 limit : {u64(3), u64(2)}) {
        std::unique_ptr<GSDumpFile> dump = GSDumpFile::OpenGSDump(dir.file("n.gs").c_str());
        // The header has to be read first, so that the count starts at the first packet.
        ASSERT_TRUE(dump && dump->ReadHeader(nullptr));
        u64 count = 0;
        Error e;
        const bool ok = GSDumpReplayer::CountPackets(*dump, limit, count, &e);
        EXPECT_EQ(ok, limit == 3) << limit;
        if (ok) EXPECT_EQ(count, 3u);
        else EXPECT_EQ(e.GetDescription(), "The dump holds more than 2 packets, more than a replay can count.");
    }
    EXPECT_EQ(GSDumpReplayer::kPacketCountLimit, 0xFFFFFFFFu);
}

TEST(GSDumpReplayer, ARefusedStateIsReportedAndTheReplayGoesOn) {
    qor_test::TempDir dir("gs-replay");
    qor_test::write_file(dir.file("s.gs"), dump_bytes(std::string("\x01\x00", 2)));
    Replay r(dir.file("s.gs"));
    ASSERT_TRUE(r.ok);
    // Set after Initialize() and before the first step, which is early enough because the state is
    // loaded when the replay runs, not when the file is opened.
    r.machine.refuse_state = true;
    r.machine.ee->reset();
    r.machine.ee->step();
    // Exactly one error, and the vsync after it still arrives.
    EXPECT_EQ(r.machine.errors, (std::vector<std::string>{"GSDumpReplayer: Failed to load GS state."}));
    EXPECT_EQ(r.machine.fields.size(), 1u);
}

TEST(GSDumpReplayer, RefusesAnEmptyOrUnreadableDump) {
    qor_test::TempDir dir("gs-replay");
    qor_test::write_file(dir.file("empty.gs"), dump_bytes(""));
    // The header is sound and only the packet type is wrong, so the refusal comes from walking the
    // packets.
    qor_test::write_file(dir.file("bad.gs"), dump_bytes(std::string("\x09", 1)));
    const struct {
        const char* name;
        const char* error;
    } cases[] = {
        {"empty.gs", "Failed to open or read 'empty.gs': The dump holds no packets."},
        {"bad.gs", "Failed to open or read 'bad.gs': The dump holds a packet of unknown type 9: the file is damaged or is "
                   "not a GS dump."},
    };
    for (const auto& c : cases) {
        Replay r(dir.file(c.name));
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.error, c.error);
        // A failed Initialize() leaves no replay active and hands no interfaces to the machine.
        EXPECT_FALSE(GSDumpReplayer::IsReplayingDump());
        EXPECT_EQ(r.machine.ee, nullptr);
    }
}

TEST(GSDumpReplayer, PacesVsyncsToTheTargetSpeed) {
    // The second argument is the number of ticks in a second, and normal speed is 60 vsyncs:
    // 10000000 / 60 = 166666.7, rounded to 166667. Double speed at 1200 ticks gives 1200 / 120 =
    // 10, and speed 0 means no pacing.
    EXPECT_EQ(GSDumpReplayer::VsyncPeriod(1.0f, 10000000), 166667u);
    EXPECT_EQ(GSDumpReplayer::VsyncPeriod(0.0f, 10000000), 0u);
    EXPECT_EQ(GSDumpReplayer::VsyncPeriod(2.0f, 1200), 10u);
    // A late frame starts the next deadline from its own time.
    EXPECT_EQ(GSDumpReplayer::NextVsyncTime(1000, 100, 1050), 1100u);
    // The deadline of 1100 has long passed at 1600, so the schedule restarts there and does not
    // rush through the missed periods; at 1050 above, 1000 + 100 still holds.
    EXPECT_EQ(GSDumpReplayer::NextVsyncTime(1000, 100, 1600), 1600u);
}

} // namespace
