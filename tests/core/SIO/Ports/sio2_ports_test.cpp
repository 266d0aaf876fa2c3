// SIO2 and SIO0 at register level: byte scripts written through the IOP's register routines and DMA
// channels 11 and 12, the pads' and the multitap's answers, the list's limits and the units' save state.
#include "core/SIO/Ports/Multitap.h"
#include "core/SIO/Ports/Sio0.h"
#include "core/iop/dma/IopDma.h"
#include "core/StateWrapper/StateWrapper.h"
#include "tests/core/SIO/sio_fixture.h"

namespace {

using namespace sio_test;
using Bytes = std::vector<u8>;

class Sio2Ports : public SioFixture {};

TEST_F(Sio2Ports, PadPollsAnswerWithTheirRecv1Words) {
    EXPECT_EQ(sio2(0, {0x01, 0x42, 0x00, 0x00, 0x00}), (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xFF}));
    EXPECT_EQ(recv1(), 0x1100u);
    const Bytes two = sio2_list({{0, {0x01, 0x42, 0x00, 0x00, 0x00}}, {0, {0x01, 0x42, 0x00, 0x00, 0x00}}});
    EXPECT_EQ(two.size(), 10u);
    EXPECT_EQ(recv1(), 0x1200u) << "the second device of a list moves the mark to bit 9";

    // A bound button clears its bit in the poll's button bytes (Cross is bit 14 of the mask).
    Pad::SetPadInput(0, 6, 1.0f);
    const Bytes pressed = sio2(0, {0x01, 0x42, 0x00, 0x00, 0x00});
    EXPECT_EQ(pressed[4], 0xBF);

    // An empty port answers FF and marks itself absent.
    EXPECT_EQ(sio2(1, {0x01, 0x42, 0x00, 0x00, 0x00})[1], 0xFF);
    EXPECT_EQ(recv1() & 0x2D000u, 0x2D000u);
}

TEST_F(Sio2Ports, AnEjectingPadAnswersFFAndCountsDown) {
    Pad::GetPadDevice(0)->ejectTicks = 3;
    EXPECT_EQ(sio2(0, {0x01, 0x42, 0x00, 0x00, 0x00}), Bytes(5, 0xFF));
    EXPECT_EQ(recv1(), 0x1D100u);
    EXPECT_EQ(Pad::GetPadDevice(0)->ejectTicks, 2u);
}

TEST_F(Sio2Ports, MultitapSelectsSlotsOnlyWhenEnabled) {
    struct Case {
        bool enabled;
        u8 slot;
        Bytes reply;
        u8 pad_slot;
    };
    const Case cases[] = {
        {false, 2, Bytes(7, 0xFF), 0},
        {true, 2, {0xFF, 0x80, 0x5A, 0x00, 0x00, 0x02, 0x5A}, 2},
        {true, 4, {0xFF, 0x80, 0x5A, 0x00, 0x00, 0xFF, 0x66}, 0},
    };
    for (const Case& c : cases) {
        g_Multitap[0] = Multitap();
        EmuConfig.Pad.MultitapPort1 = c.enabled;
        EXPECT_EQ(sio2(0, {0x21, 0x21, c.slot, 0, 0, 0, 0}), c.reply) << c.enabled << " " << int(c.slot);
        EXPECT_EQ(g_Multitap[0].GetPadSlot(), c.pad_slot);
        EXPECT_EQ(sio2(0, {0x21, 0x12, 0, 0, 0, 0})[1], c.enabled ? 0x80 : 0xFF);
    }
    // Later polls of port 1 reach the pad in multitap slot 3 (linear slot 3), an empty one here.
    g_Multitap[0].padSlot = 2;
    EXPECT_EQ(sio2(0, {0x01, 0x42, 0x00, 0x00, 0x00}), Bytes(5, 0xFF));
    Pad::CreatePadDevice(3, 1, 0);
    EXPECT_EQ(sio2(0, {0x01, 0x42, 0x00, 0x00, 0x00}), (Bytes{0xFF, 0x41, 0x5A, 0xFF, 0xFF}));
}

TEST_F(Sio2Ports, TheListsLimitsAndAnEmptyFifo) {
    // A zero-length descriptor ends the list: every later byte is ignored.
    IopMemWrite32(0x1F808204, 0);
    IopMemWrite32(0x1F808200, 0);
    for (u8 b : {0x01, 0x42}) IopMemWrite8(0x1F808260, b);
    EXPECT_TRUE(g_Sio2FifoIn.empty());
    EXPECT_TRUE(g_Sio2FifoOut.empty());

    // Sixteen one-byte commands use every descriptor; a seventeenth byte is refused with the warning.
    for (u32 i = 0; i < 16; i++) IopMemWrite32(0x1F808200 + 4 * (15 - i), 0x100);
    for (u32 i = 0; i < 16; i++) IopMemWrite8(0x1F808260, 0x61);
    EXPECT_EQ(log_count("Received data after exhausting all queue entries!"), 0u);
    IopMemWrite8(0x1F808260, 0x61);
    EXPECT_EQ(log_count("Received data after exhausting all queue entries!"), 1u);

    g_Sio2FifoOut.clear();
    EXPECT_EQ(IopMemRead8(0x1F808264), 0xFF);
    EXPECT_EQ(log_count("g_Sio2FifoOut underflow! Returning 0xff."), 1u);
}

TEST_F(Sio2Ports, ControlRaisesTheInterruptOnceUntilAcknowledged) {
    IopHwWrite32(kIopIStat, 0);
    IopMemWrite32(0x1F808268, 0x3BD);
    EXPECT_NE(IopHwRead32(kIopIStat) & (1u << 17), 0u);
    EXPECT_EQ(IopMemRead32(0x1F808280), 1u);
    IopHwWrite32(kIopIStat, 0);
    IopMemWrite32(0x1F808268, 0x3BD);
    EXPECT_EQ(IopHwRead32(kIopIStat) & (1u << 17), 0u) << "iStat still set";
    IopMemWrite32(0x1F808280, 1);
    IopMemWrite32(0x1F808268, 0x3BD);
    EXPECT_NE(IopHwRead32(kIopIStat) & (1u << 17), 0u);
}

// DMA 11 feeds a command in blocks; DMA 12 reads the padded reply back into IOP RAM.
TEST_F(Sio2Ports, DmaRepliesArePaddedToWholeBlocks) {
    IopMemWrite32(0x1F808200, 0x01 | 4 << 8); // a card presence query: 81 11 00 00
    IopMemWrite32(0x1F808204, 0);
    const Bytes command = {0x81, 0x11, 0x00, 0x00, 0, 0, 0, 0};
    for (u32 i = 0; i < command.size(); i++) IopMemWrite8(0x4000 + i, command[i]);
    IopDmaSio2In(0x4000, 0x00010002, 0x01000201); // one block of two words
    EXPECT_EQ(g_Sio2.dmaBlockSize, 8u);
    ASSERT_EQ(g_Sio2FifoOut.size(), 8u) << "the reply is padded to the block";
    IopDmaSio2Out(0x5000, 0x00010002, 0x41000200);
    Bytes out(8);
    for (u32 i = 0; i < 8; i++) out[i] = IopMemRead8(0x5000 + i);
    // No card in port 2's slot: FF status bytes and FF for the probe, then the block's zero padding.
    EXPECT_EQ(out, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
}

TEST_F(Sio2Ports, Sio0PollsAPadByteByByte) {
    IopMemWrite16(0x1F80104A, 0x0003);
    Bytes replies;
    for (u8 b : {0x01, 0x42, 0x00, 0x00, 0x00}) {
        IopMemWrite8(0x1F801040, b);
        replies.push_back(IopMemRead8(0x1F801040));
    }
    EXPECT_EQ(Bytes(replies.begin() + 1, replies.end()), (Bytes{0x41, 0x5A, 0xFF, 0xFF}));
    EXPECT_EQ(IopMemRead32(0x1F801044) & Sio0::kStatAck, 0u) << "the pad dropped the line on its last byte";
    EXPECT_EQ(g_Sio0.stage, 0u);
    EXPECT_NE(iopRegs.pendingEvents & (1u << IopEventSio0), 0u);

    // The IOP's events run one due event at a time until SIO0's has raised its interrupt.
    IopHwWrite32(kIopIStat, 0);
    for (int i = 0; i < 1000 && !(IopHwRead32(kIopIStat) & (1u << 7)); i++) {
        iopRegs.cycle = std::max(iopRegs.cycle + 1, iopRegs.nextEventCycle);
        IopTestEvents();
    }
    EXPECT_NE(IopHwRead32(kIopIStat) & (1u << 7), 0u) << "the event raised SIO0's interrupt";

    IopMemWrite16(0x1F80104A, 0x0000);
    IopMemWrite8(0x1F801040, 0x01);
    EXPECT_EQ(log_count("CTRL in illegal state, exiting instantly"), 1u);
}

TEST_F(Sio2Ports, SaveStatesRoundTripAndRefuseHostileCounts) {
    g_Multitap[1].memcardSlot = 3;
    sio2(0, {0x01, 0x42, 0x00, 0x00, 0x00});
    g_Sio2FifoOut.assign({1, 2, 3});
    StateWrapper::VectorMemoryStream stream;
    StateWrapper save(&stream, StateWrapper::Mode::Write, 1);
    ASSERT_TRUE(Sio0::Freeze(save) && Sio2::Freeze(save) && g_Multitap[0].Freeze(save) && g_Multitap[1].Freeze(save));
    const std::vector<u8> blob = stream.GetBuffer();

    Sio2::FullReset();
    StateWrapper::ReadOnlyMemoryStream in(blob.data(), static_cast<u32>(blob.size()));
    StateWrapper load(&in, StateWrapper::Mode::Read, 1);
    ASSERT_TRUE(Sio0::Freeze(load) && Sio2::Freeze(load) && g_Multitap[0].Freeze(load) && g_Multitap[1].Freeze(load));
    EXPECT_EQ(recv1(), 0x1100u);
    EXPECT_EQ(g_Sio2FifoOut, (std::deque<u8>{1, 2, 3}));
    EXPECT_EQ(g_Multitap[1].GetMemcardSlot(), 3u);
    EXPECT_FALSE(AutoEject::AnyRunning()) << "the same cards: nothing ejected";

    // The input FIFO's count sits right after the fixed fields.
    std::vector<u8> hostile = blob;
    const size_t sio2_start = std::search(hostile.begin(), hostile.end(), "Sio2", "Sio2" + 4) - hostile.begin();
    ASSERT_LT(sio2_start, hostile.size());
    const size_t in_count = sio2_start + 4 + 64 + 32 + 36 + 2 + 32 + 1;
    const u32 huge = 0x7FFFFFFF;
    std::memcpy(hostile.data() + in_count, &huge, 4);
    Sio2::FullReset();
    StateWrapper::ReadOnlyMemoryStream bad(hostile.data(), static_cast<u32>(hostile.size()));
    StateWrapper reload(&bad, StateWrapper::Mode::Read, 1);
    EXPECT_TRUE(Sio0::Freeze(reload));
    EXPECT_FALSE(Sio2::Freeze(reload));
    EXPECT_TRUE(g_Sio2FifoIn.empty());
}

} // namespace
