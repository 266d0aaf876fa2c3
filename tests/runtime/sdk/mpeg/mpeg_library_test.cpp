// The MPEG library on a runtime's guest memory without a scheduler: records, the frame-rate period, the wait
// for a sequence header, the picture layout, demultiplexing, the stream's end and damaged input.
#include "tests/runtime/sdk/mpeg/mpeg_stream_maker.h"
#include "tests/runtime/sdk/support/sdk_handler_fixture.h"

#include "runtime/sdk/mpeg/mpeg_demux.h"
#include "runtime/sdk/mpeg/mpeg_handlers.h"
#include "runtime/sdk/mpeg/mpeg_library.h"
#include "runtime/sdk/mpeg/mpeg_stream_events.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace ps2_stubs;

namespace {

// Runs the MPEG handlers, and in places the functions beneath them, on guest memory and checks
// return values, guest words and the library's own state. Host strings go through put to kStream,
// feeding or demultiplexing them queues pictures in the record's MpegState, and take_picture
// delivers one to kImage. The library object is shared by the whole process, so it is reset before
// and after each test. Tests that need real video make it with the ffmpeg command and skip when
// that gives nothing.
constexpr uint32_t kRecord = 0x4000, kWork = 0x5000, kImage = 0x100000, kStream = 0x300000;

class MpegLibraryTest : public SdkHandlerTest {
protected:
    void SetUp() override {
        SdkHandlerTest::SetUp();
        mpeg_reset_all();
    }
    void TearDown() override { mpeg_reset_all(); }
    // Works for a record no handler has touched yet, which lets a test prepare the state before
    // its first call.
    MpegState& state() { return mpeg_library().stateFor(kRecord); }
    // Answers the size so that it can stand as the size argument of a call: the argument list is
    // evaluated first, so the bytes are in place when the handler runs.
    uint32_t put(uint32_t at, const std::string& bytes) {
        std::memcpy(rdram + at, bytes.data(), bytes.size());
        return static_cast<uint32_t>(bytes.size());
    }
    // Feeds elementary video and drains the decoder; answers the pictures queued.
    size_t decode(const std::string& video) {
        call("sceMpegAddBs", {kRecord, kStream, put(kStream, video)});
        // A decoder holds back its last pictures until it is told that no more data follows, so
        // the count is complete only after the flush.
        call("sceMpegFlush", {kRecord});
        return state().picture_queue.size();
    }
    // The next picture, made due at once: these tests run no vblanks, so the pacing would wait forever.
    int64_t take_picture() {
        // Delivering a picture sets a new due time, so this is cleared before each one.
        state().next_due = kNoTime;
        state().base_pts = -1;
        return call("sceMpegGetPicture", {kRecord, kImage, 0});
    }
    qor_test::TempDir dir{"qor-mpeg-test"};
};

// The explicit lengths keep the zero bytes, at which a string made from a bare literal would stop.
// Bytes 04 00 30 are two 12-bit numbers, 0x040 = 64 and 0x030 = 48; rate code 4 makes the next
// byte 0x14.
std::string sequence_header(uint8_t rate_code) {
    // 64 x 48, aspect 1, the given frame rate code.
    return std::string("\x00\x00\x01\xB3\x04\x00\x30", 7) + static_cast<char>(0x10 | rate_code) +
           std::string("\xFF\xFF\xE0\x18", 4);
}

// Builds one packet of a program stream; a negative pts leaves the time stamp out. The payload
// starts 14 bytes into the packet with a time stamp and 9 bytes without.
std::string pes(uint8_t code, const std::string& payload, int64_t pts) {
    std::string header = std::string("\x00\x00\x01", 3) + static_cast<char>(code);
    std::string optional;
    if (pts >= 0) {
        optional = std::string("\x80\x80\x05", 3);
        // The 33-bit time stamp is split into 3, 15 and 15 bits, each group followed by a marker
        // bit of 1. 0x12345 becomes 21 00 05 46 8B: the middle group is 2 and the low group
        // 0x2345, and 2 * 0x8000 + 0x2345 = 0x12345.
        optional += static_cast<char>(0x21 | ((pts >> 29) & 0x0E));
        optional += static_cast<char>(pts >> 22);
        optional += static_cast<char>(0x01 | ((pts >> 14) & 0xFE));
        optional += static_cast<char>(pts >> 7);
        optional += static_cast<char>(0x01 | ((pts << 1) & 0xFE));
    } else {
        optional = std::string("\x80\x00\x00", 3);
    }
    // Counts what follows the length field: a 6-byte payload with a time stamp gives 8 + 6 = 14.
    // The field has 16 bits, so such a payload may have at most 65527 bytes.
    const size_t length = optional.size() + payload.size();
    header += static_cast<char>(length >> 8);
    header += static_cast<char>(length);
    return header + optional + payload;
}

TEST_F(MpegLibraryTest, CreateNeedsRoomForItsHeaderAndSetsTheWorkArea) {
    std::memset(rdram + kRecord, 0xEE, 0x44);
    // One byte less than the 0x118-byte header: the call answers 0 and leaves the record's fill
    // untouched.
    EXPECT_EQ(call("sceMpegCreate", {kRecord, kWork, 0x117}), 0);
    EXPECT_EQ(word(kRecord + 0x40), 0xEEEEEEEEu);
    // An unaligned work area is rounded up to four bytes, here 0x5001 to 0x5004. The three bytes
    // lost and the header come off the usable size: 0x1000 - 3 - 0x118 = 0xEE5.
    const uint32_t work = kWork + 1, aligned = kWork + 4;
    EXPECT_EQ(call("sceMpegCreate", {kRecord, work, 0x1000}), aligned + 0x118);
    EXPECT_EQ(word(kRecord + 0x40), aligned);
    EXPECT_EQ(word(kRecord + 0x10), 0xFFFFFFFFu);
    EXPECT_EQ(word(kRecord + 0x20), 0u);
    EXPECT_EQ(word(aligned + 0x108), aligned + 0x118);
    EXPECT_EQ(word(aligned + 0x10C), 0x1000u - 3 - 0x118);
    EXPECT_EQ(word(aligned + 0x114), aligned + 0x118);
    EXPECT_NE(word(aligned + 0x44), 0u) << "a block of the guest heap";
    EXPECT_EQ(word(aligned + 0x80), 0xFFFFFFFFu);
    EXPECT_EQ(word(aligned + 0xB0), 1u);
    EXPECT_EQ(word(aligned + 0x1C), 0x1209F8u);
    EXPECT_EQ(call("sceMpegDispWidth", {0x6000}), 320) << "a record never used";
    EXPECT_EQ(call("sceMpegDispHeight", {0x6000}), 240);
}

TEST_F(MpegLibraryTest, ThePicturePeriodFollowsTheFrameRate) {
    // The last byte, 0x20, sets the extension's rate numerator to 1 and its divisor to 0, which
    // multiplies the frame rate by (1 + 1) / (0 + 1) = 2 and so halves the period.
    const std::string extension_doubling = std::string("\x00\x00\x01\xB5\x14\x8A\x00\x01\x00", 9) + '\x20';
    // Periods are fixed point with 32 fraction bits, in units of one 59.94 Hz refresh: code 4
    // (29.97) gives 2.0, code 1 (23.976) gives 2.5, and codes 7 and 8 both give 1.0. With two
    // headers in the window the later one counts, and 0 means no header was found.
    const struct {
        std::string window;
        uint64_t period;
    } cases[] = {{sequence_header(4), 0x200000000ull},
                 {sequence_header(1), 0x280000000ull},
                 {sequence_header(8), 0x100000000ull},
                 {sequence_header(7), 0x100000000ull},
                 {sequence_header(4) + extension_doubling, 0x100000000ull},
                 {sequence_header(1) + sequence_header(4), 0x200000000ull},
                 {std::string(64, '\0'), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(mpeg_picture_period(std::vector<uint8_t>(c.window.begin(), c.window.end())), c.period)
            << c.window.size();
}

TEST_F(MpegLibraryTest, BytesBeforeTheFirstSequenceHeaderAreHeldThenDecoded) {
    const std::string video = make_mpeg2_video(dir.path(), 48, 32, 5);
    if (video.empty()) GTEST_SKIP() << "the ffmpeg command is not installed";
    // A start code has four bytes, so at most its first three can sit at the end of a run; keeping
    // those is enough to recognise a header split between two calls.
    call("sceMpegAddBs", {kRecord, kStream, put(kStream, std::string(3 << 20, '\0'))});
    EXPECT_TRUE(state().waiting_for_sequence_header);
    EXPECT_EQ(state().pending_bytes.size(), 3u) << "only the last three bytes of a long run without a header";
    EXPECT_EQ(decode(std::string(100, '\x55') + video), 5u);
    EXPECT_FALSE(state().waiting_for_sequence_header);
    EXPECT_EQ(state().picture_period, 0x200000000ull);
}

TEST_F(MpegLibraryTest, PicturesAreWrittenInSixteenPixelColumns) {
    // 100 x 40 pixels are padded to 112 x 48, which makes seven columns of 48 rows with 64 bytes a
    // row. The image area gets 64 bytes of fill beyond that to show an overrun.
    std::vector<uint8_t> rgba(100 * 40 * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = static_cast<uint8_t>(i * 7 + 1);
    std::memset(rdram + kImage, 0xEE, 7 * 48 * 64 + 64);
    mpeg_write_picture(rdram, runtime.get(), kImage, 100, 40, rgba.data());
    const uint8_t black[4] = {0, 0, 0, 0x80};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(std::memcmp(rdram + kImage + 40 * 64 + 4 * i, black, 4), 0) << "row 40 of column 0";
    // 100 = 6 * 16 + 4, so the first padded pixel of row 0 is the fifth one in column 6.
    EXPECT_EQ(std::memcmp(rdram + kImage + (6 * 48) * 64 + 4 * 4, black, 4), 0) << "x = 100 of row 0";
    const struct {
        int x, y;
    } pixels[] = {{0, 0}, {15, 0}, {16, 0}, {99, 39}, {37, 21}};
    for (const auto& p : pixels) {
        // Columns lie one after another: pixel (37, 21) is in column 2, row 2 * 48 + 21 = 117, at
        // byte 117 * 64 + 4 * 5 = 7508.
        const uint8_t* got = rdram + kImage + ((p.x / 16) * 48 + p.y) * 64 + 4 * (p.x % 16);
        // Three bytes are compared because the fourth, alpha, is written as 0x80 whatever the
        // source holds.
        EXPECT_EQ(std::memcmp(got, &rgba[(p.y * 100 + p.x) * 4], 3), 0) << p.x << "," << p.y;
        EXPECT_EQ(got[3], 0x80);
    }
    EXPECT_EQ(rdram[kImage + 7 * 48 * 64], 0xEE) << "nothing past the last column";
}

TEST_F(MpegLibraryTest, AFinishedStreamWithNothingDeliveredGivesABlackPicture) {
    call("sceMpegCreate", {kRecord, kWork, 0x1000});
    // These four bytes are the program end code, which finishes the state without a picture ever
    // being queued.
    EXPECT_EQ(call("sceMpegDemuxPss", {kRecord, kStream, put(kStream, std::string("\x00\x00\x01\xB9", 4))}), 4);
    EXPECT_TRUE(state().finished);
    // With no sequence header seen, the size stays at the default 320 x 240: 20 columns of 240
    // rows, 64 bytes each.
    std::memset(rdram + kImage, 0xEE, 20 * 240 * 64 + 64);
    EXPECT_EQ(call("sceMpegGetPicture", {kRecord, kImage, 300}), 0);
    EXPECT_EQ(word(kRecord + 0), 320u);
    EXPECT_EQ(word(kRecord + 8), 0u);
    EXPECT_EQ(word(kWork + 0xE4), 300u);
    EXPECT_EQ(word(kWork + 0xD8), kImage | 0x20000000u);
    // Read as a little-endian word, a black pixel with alpha 0x80 is 0x80000000.
    EXPECT_EQ(word(kImage), 0x80000000u);
    EXPECT_EQ(word(kImage + 20 * 240 * 64 - 4), 0x80000000u);
    EXPECT_EQ(rdram[kImage + 20 * 240 * 64], 0xEE);
}

TEST_F(MpegLibraryTest, DecodedPicturesAreDeliveredInOrderWithTheirSize) {
    const std::string video = make_mpeg2_video(dir.path(), 40, 24, 4);
    if (video.empty()) GTEST_SKIP() << "the ffmpeg command is not installed";
    call("sceMpegCreate", {kRecord, kWork, 0x1000});
    ASSERT_EQ(decode(video), 4u);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(take_picture(), 0);
        // This word of the record numbers the delivered pictures from 0.
        EXPECT_EQ(word(kRecord + 8), i);
    }
    // The display size is the coded picture's own, not rounded up to whole macroblocks.
    EXPECT_EQ(call("sceMpegDispWidth", {kRecord}), 40);
    EXPECT_EQ(call("sceMpegDispHeight", {kRecord}), 24);
    EXPECT_EQ(call("sceMpegIsRefBuffEmpty", {kRecord}), 1);
}

TEST_F(MpegLibraryTest, VideoAndAudioPacketsReachTheMatchingStreamCallbacks) {
    // The 7 in the second list is the callback's data argument, which comes back in the event.
    for (int32_t type : {0, 1, 2, 3})
        run("sceMpegAddStrCallback", frame({kRecord, static_cast<uint32_t>(type), 0, 0x200000 + 0x100u * type}, {7}));
    const std::string video = pes(0xE0, std::string("\x00\x00\x01\xB3\x01\x02", 6), 0x12345);
    const std::string audio = pes(0xC0, std::string(20, 'a'), -1);
    const uint32_t n = put(kStream, video + audio + std::string("\x00\x00\x01\xBA", 4));
    MpegLibrary& l = mpeg_library();
    std::vector<MpegStreamCallbackEvent> events;
    MpegState& s = state();
    s.has_data = true;
    // demux_addresses runs parallel to demux_buffer, one guest address for each byte, so an event
    // can name where its payload lies in guest memory. Both must grow together.
    for (uint32_t i = 0; i < n; ++i) {
        s.demux_buffer.push_back(rdram[kStream + i]);
        s.demux_addresses.push_back(kStream + i);
    }
    // Called directly, the demultiplexer hands its events back in the vector, so they can be
    // checked without running guest callbacks.
    mpeg_demux(l, kRecord, s, events, false);
    // The video packet gives one event of type 0; the audio packet gives two, of types 1 and 2.
    // Type 3 has a callback but matches neither packet.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].type, 0);
    // 6 bytes of start code and length, 3 of flags and header length, 5 of time stamp.
    EXPECT_EQ(events[0].address, kStream + 14);
    EXPECT_EQ(events[0].length, 6);
    EXPECT_EQ(events[0].pts, 0x12345);
    EXPECT_EQ(events[0].dts, -1);
    EXPECT_EQ(events[0].callbacks.size(), 1u);
    EXPECT_EQ(events[0].callbacks[0].data, 7u);
    EXPECT_EQ(events[1].type, 1);
    EXPECT_EQ(events[2].type, 2);
    EXPECT_EQ(events[1].address, kStream + static_cast<uint32_t>(video.size()) + 9);
    EXPECT_EQ(events[1].length, 20);
    EXPECT_EQ(s.demux_buffer.size(), 4u) << "the unfinished pack header waits";
}

TEST_F(MpegLibraryTest, APackHeaderSplitAcrossTwoCallsIsTakenWhole) {
    // The low three bits of the last byte give the number of stuffing bytes, here none, so the
    // header is complete at 14 bytes.
    const std::string pack("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xF8", 14);
    // The answer counts bytes accepted, not bytes parsed: all nine are taken although they wait in
    // the buffer.
    EXPECT_EQ(call("sceMpegDemuxPss", {kRecord, kStream, put(kStream, pack.substr(0, 9))}), 9);
    EXPECT_EQ(state().demux_buffer.size(), 9u);
    EXPECT_EQ(call("sceMpegDemuxPss", {kRecord, kStream + 9, put(kStream + 9, pack.substr(9))}), 5);
    EXPECT_EQ(state().demux_buffer.size(), 0u);
}

TEST_F(MpegLibraryTest, EightQueuedPicturesHoldTheDemultiplexerBack) {
    for (int i = 0; i < 8; ++i)
        state().picture_queue.emplace_back();
    // Answering 0 with nothing buffered tells the caller to take pictures and offer the same bytes
    // again.
    EXPECT_EQ(call("sceMpegDemuxPss", {kRecord, kStream, put(kStream, std::string(16, '\0'))}), 0);
    EXPECT_TRUE(state().demux_buffer.empty());
}

TEST_F(MpegLibraryTest, ARingBufferIsReadToItsEndThenFromItsStart) {
    // The ring spans 0x100000 to 0x10FFFF. Reading 0x2000 bytes from 0x10F000 takes 0x1000 up to
    // its end and 0x1000 from its start, so the last byte comes from 0x100FFF.
    const R5900Context ctx = frame({kRecord, 0x10F000, 0x2000, 0x100000}, {0x10000});
    EXPECT_EQ(run("sceMpegDemuxPssRing", ctx), 0x2000);
    const MpegState& s = state();
    ASSERT_EQ(s.demux_addresses.size(), 3u) << "zeros hold no start code: the last three bytes wait";
    EXPECT_EQ(s.demux_addresses.back(), 0x100FFFu);
}

TEST_F(MpegLibraryTest, AProgramEndFinishesTheStateAndLaterBytesAreOnlyCounted) {
    EXPECT_EQ(call("sceMpegDemuxPss", {kRecord, kStream, put(kStream, std::string("\x00\x00\x01\xB9", 4))}), 4);
    ASSERT_TRUE(state().finished);
    // The packet carries a valid sequence header, which would start a decoder if the state were
    // not finished.
    const std::string more = pes(0xE0, sequence_header(4), -1);
    EXPECT_EQ(call("sceMpegDemuxPss", {kRecord, kStream, put(kStream, more)}), static_cast<int64_t>(more.size()));
    EXPECT_TRUE(state().demux_buffer.empty());
    EXPECT_FALSE(state().decoder);
}

TEST_F(MpegLibraryTest, TheStreamEndsOnceEverythingReadWasTaken) {
    const std::string video = make_mpeg2_video(dir.path(), 32, 32, 3);
    if (video.empty()) GTEST_SKIP() << "the ffmpeg command is not installed";
    // Takes just the directory, so the video must have been made there first.
    const std::string ps = make_program_stream(dir.path());
    ASSERT_FALSE(ps.empty());
    mpeg_stream_restart(runtime.get());
    // Tells the library how many bytes the stream read; the call below takes exactly that many,
    // which brings on the final flush with no sceMpegFlush from the test.
    mpeg_note_stream_read(static_cast<uint32_t>(ps.size()), true);
    EXPECT_EQ(call("sceMpegDemuxPss", {kRecord, kStream, put(kStream, ps)}), static_cast<int64_t>(ps.size()));
    EXPECT_TRUE(mpeg_library().final_flush_done);
    EXPECT_TRUE(state().finished);
    EXPECT_EQ(state().picture_queue.size(), 3u) << "the decoder was drained";
    for (int i = 0; i < 3; ++i)
        take_picture();
    EXPECT_EQ(call("sceMpegIsEnd", {kRecord}), 0) << "the last picture is still on screen";
    // A due time of 0 has already passed, so the last picture counts as shown.
    state().next_due = 0;
    EXPECT_EQ(call("sceMpegIsEnd", {kRecord}), 1);
}

// Cut, bit-flipped and absurdly sized streams end in the library's error results, never a crash or a hang.
TEST_F(MpegLibraryTest, DamagedStreamsEndInErrorResults) {
    const std::string video = make_mpeg2_video(dir.path(), 48, 48, 6);
    if (video.empty()) GTEST_SKIP() << "the ffmpeg command is not installed";
    const std::string ps = make_program_stream(dir.path());
    // The fixed seed flips the same bits on each run, so a failure can be repeated.
    std::mt19937 random(19);
    // Besides two cut streams: a packet claiming 0xFFFF bytes and a 255-byte header, a pack header
    // promising seven stuffing bytes that never come, and a sequence header of 4095 x 4095 pixels
    // before a normal video.
    std::vector<std::string> damaged = {video.substr(0, video.size() / 2), ps.substr(0, ps.size() / 3),
                                        std::string("\x00\x00\x01\xE0\xFF\xFF\x80\x80\xFF", 9) + video,
                                        std::string("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01\x01\x89\xC3\xFF", 14),
                                        std::string("\x00\x00\x01\xB3\xFF\xFF\xFF\x18\xFF\xFF\xE0\x18", 12) + video};
    for (int k = 0; k < 6; ++k) {
        std::string flipped = k % 2 ? ps : video;
        for (int i = 0; i < 40; ++i)
            flipped[random() % flipped.size()] ^= static_cast<char>(1 << (random() % 8));
        damaged.push_back(flipped);
    }
    testing::internal::CaptureStderr();
    for (const std::string& bytes : damaged) {
        mpeg_reset_all();
        call("sceMpegCreate", {kRecord, kWork, 0x1000});
        const uint32_t n = put(kStream, bytes);
        for (uint32_t at = 0; at < n;) {
            const int64_t used = call("sceMpegDemuxPss", {kRecord, kStream + at, std::min<uint32_t>(2048, n - at)});
            // Emptied after each piece, because a full queue would make the next demultiplexing
            // call take nothing.
            while (!state().picture_queue.empty())
                take_picture();
            // When nothing is taken the loop skips a whole piece, so it ends on any input.
            at += used > 0 ? static_cast<uint32_t>(used) : 2048;
        }
        // The same bytes go in once more as elementary video, including those that are really a
        // program stream.
        EXPECT_GE(call("sceMpegAddBs", {kRecord, kStream, n}), 0);
        EXPECT_EQ(call("sceMpegFlush", {kRecord}), 0);
        while (!state().picture_queue.empty()) {
            EXPECT_EQ(take_picture(), 0);
            // 4096 is the largest 12-bit width, 4095, rounded up to whole macroblocks.
            EXPECT_LE(word(kRecord), 4096u);
        }
    }
    testing::internal::GetCapturedStderr();
}

} // namespace
