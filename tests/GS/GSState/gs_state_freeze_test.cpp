/*
 * Saves and reloads the whole GS state as a byte blob and checks that a GS stopped in mid-packet
 * carries on from it. save asks for the size, then fills a buffer of that size; load hands a blob
 * to Defrost, which returns 0 when it takes the blob and -1 when it refuses. The later tests edit
 * bytes at fixed offsets, so they depend on the exact layout of the blob.
 */
#include "tests/GS/gs_test_support.h"

#include <gtest/gtest.h>

namespace {

using namespace gs_test;

std::vector<u8> save(GSState& s) {
    GSFreezeData fd;
    EXPECT_EQ(s.Freeze(&fd, true), 0);
    EXPECT_EQ(fd.size, static_cast<s32>(GSState::kFreezeSize));
    std::vector<u8> blob(fd.size);
    fd.data = blob.data();
    EXPECT_EQ(s.Freeze(&fd, false), 0);
    return blob;
}

int load(GSState& s, std::vector<u8>& blob) {
    GSFreezeData fd{static_cast<s32>(blob.size()), blob.data()};
    return s.Defrost(&fd);
}

// The braces pick the iterator-range constructor, since pointers cannot be list elements of type
// u8.
std::vector<u8> memory_of(GSState& s) { return {s.m_mem.vm8(), s.m_mem.vm8() + GSLocalMemory::kSize}; }

struct GSStateFreeze : ::testing::Test {
    // An upload of 64 x 32 pixels whose IMAGE data comes in two packets.
    Gif head, tail;
    void SetUp() override {
        const Gif all = upload(128, 1, PSMCT24, 3, 2, 64, 32, pattern(64 * 32 * 3, 4));
        // w holds 64-bit words, two to a quadword, so the cut is rounded down to an even index.
        // The tail has no tag of its own and makes sense only to a GS that remembers the head.
        const size_t cut = (all.w.size() / 2) & ~size_t(1);
        head.w.assign(all.w.begin(), all.w.begin() + cut);
        tail.w.assign(all.w.begin() + cut, all.w.end());
    }
};

TEST_F(GSStateFreeze, AHalfReceivedUploadContinuesAfterLoadingIntoANewGs) {
    GSRendererRecording uninterrupted;
    send(uninterrupted, head);
    send(uninterrupted, tail);

    GSRendererRecording first;
    send(first, head);
    std::vector<u8> blob = save(first);
    GSRendererRecording second;
    ASSERT_EQ(load(second, blob), 0);
    // Direction 0 means the upload is still running; once the tail completes it, the field reads
    // 3, which is inactive.
    EXPECT_EQ(second.m_env.TRXDIR & 3, 0u);
    send(second, tail);
    EXPECT_EQ(memory_of(second), memory_of(uninterrupted));
    EXPECT_EQ(second.m_env.TRXDIR & 3, 3u);
}

TEST_F(GSStateFreeze, SaveLoadSaveIsByteIdentical) {
    GSRendererRecording gs;
    Gif g;
    g.regs({{0x4C, gif_test::frame(3, 10, 2)}, {0x06, gif_test::tex0(64, 2, 19, 7, 7, 1, 0, 200, 0, 0, 0, 1)},
            {0x1A, 1}, {0x00, 0x214}, {0x01, gif_test::rgbaq(1, 2, 3, 4)}, {0x3B, 0x80008080}});
    send(gs, g);
    // Stop inside a PACKED loop of three registers.
    Gif loop;
    // Four loops of ST, RGBAQ and XYZ2, of which two quadwords follow, so the path stops at
    // register index 2.
    loop.tag(4, 0, 3, 0x512);
    loop.qw(0, 0).qw(0, 0);
    send(gs, loop);
    std::vector<u8> a = save(gs);
    GSRendererRecording other;
    ASSERT_EQ(load(other, a), 0);
    std::vector<u8> b = save(other);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(other.m_path[3].reg, 2u);
}

TEST_F(GSStateFreeze, OlderAndShorterBlobs) {
    GSRendererRecording gs;
    send(gs, head);
    std::vector<u8> blob = save(gs);
    std::vector<u8> short_blob(blob.begin(), blob.end() - 1);
    EXPECT_EQ(load(gs, short_blob), -1);
    // A version-7 blob lacks the 61 bytes from transfer width to the direction flag.
    std::vector<u8> v7(blob.begin(), blob.begin() + 364);
    v7.insert(v7.end(), blob.begin() + 425, blob.end());
    ASSERT_EQ(v7.size(), 4194752u);
    v7[0] = 7;
    EXPECT_EQ(load(gs, v7), 0);
    EXPECT_EQ(gs.m_tr.start, 0);
    EXPECT_EQ(gs.m_tr.total, 0);
    blob[0] = 10;
    EXPECT_EQ(load(gs, blob), -1);
}

// A damaged or crafted blob is refused whole and leaves the GS as it was.
TEST_F(GSStateFreeze, DamagedBlobsChangeNothing) {
    struct Damage {
        const char* what;
        size_t offset;
        std::vector<u8> bytes;
    };
    const Damage cases[] = {
        {"transfer start past its end", 416, {0xFF, 0xFF, 0x3F, 0x00}},
        {"transfer end past the buffer", 420, {0x00, 0x00, 0x80, 0x00}},
        {"transfer total past the buffer", 412, {0x00, 0x00, 0x00, 0x10}},
        {"negative transfer total", 412, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"direction flag 2", 424, {2}},
        // Sizes no TRXREG holds, whose byte count would overflow when the next upload starts.
        {"transfer wider than its register", 364, {0x00, 0x10, 0x00, 0x00}},
        {"transfer taller than its register", 368, {0xFF, 0xFF, 0xFF, 0x7F}},
        {"path register index past its registers", 4194729 + 3 * 20 + 16, {7, 0, 0, 0}},
    };
    // A source stopped after one of three registers leaves path 3 inside a loop, so index 7 is out
    // of range.
    GSRendererRecording source;
    Gif loop;
    loop.tag(4, 0, 3, 0x512);
    loop.qw(0, 0);
    send(source, loop);
    const std::vector<u8> good = save(source);
    for (const Damage& d : cases) {
        GSRendererRecording gs;
        // A marker: a load that copied memory before finishing its checks would overwrite it.
        gs.m_mem.vm8()[100] = 0x77;
        std::vector<u8> blob = good;
        std::copy(d.bytes.begin(), d.bytes.end(), blob.begin() + static_cast<long>(d.offset));
        EXPECT_EQ(load(gs, blob), -1) << d.what;
        EXPECT_EQ(gs.m_mem.vm8()[100], 0x77) << d.what;
    }
}

} // namespace
