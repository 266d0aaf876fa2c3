// The memory-card commands as byte scripts on SIO2 and SIO0 over cards the test's folder holds: an
// auto-created 8 MB card on port 1 and a PS1 image on port 2.
#include "core/SIO/Memcard/MemcardEcc.h"
#include "core/SIO/Ports/MemcardProtocol.h"
#include "core/StateWrapper/StateWrapper.h"
#include "tests/core/SIO/sio_fixture.h"

#include <filesystem>
#include <fstream>

namespace {

using namespace sio_test;
using Bytes = std::vector<u8>;

class MemcardProtocolTest : public SioFixture {
protected:
    void SetUp() override {
        SioFixture::SetUp();
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before ReopenAll looks for it.
        std::ofstream(card_path(1), std::ios::binary) << std::string(FileMcd::kPs1CardSize, '\0');
        FileMcd::ReopenAll("");
    }
    // The cards back from their ejection, as the game finds them after its terminator reset.
    static void insert_cards() {
        AutoEject::ClearAll();
        // Ending the ejection does not restore the terminator, which an ejected card holds at
        // 0x66, so each slot is set by hand to the 0x55 that later replies end with.
        for (auto& port : mcds)
            for (McdState& m : port) m.term = 0x55;
    }
    // Commands with the reply bytes the guest clocks out after them.
    static Bytes cmd(Bytes bytes, size_t tail) {
        // The bus swaps one byte each way at a time, so a reply longer than its command needs
        // filler: 2 bytes plus a tail of 11 fetch the 13 bytes of the specifications.
        bytes.insert(bytes.end(), tail, 0x00);
        return bytes;
    }
};

TEST_F(MemcardProtocolTest, OpenedCardsStayEjectedForSixtyFrames) {
    // No insert_cards here: the cards are still ejected from being opened in SetUp.
    EXPECT_EQ(sio2(0, {0x81, 0x11, 0x00, 0x00}), Bytes(4, 0xFF));
    EXPECT_EQ(recv1(), 0x1D100u);
    EXPECT_EQ(mcds[0][0].term, 0x66);
    // One tick short of the sixty; the message may appear only when the last counter runs out.
    for (int i = 0; i < 59; i++) AutoEject::CountDownTicks();
    EXPECT_TRUE(AutoEject::AnyRunning());
    EXPECT_FALSE(ImGuiManager::GetOSDMessage("AutoEjectAllSet").has_value());
    AutoEject::CountDownTicks();
    EXPECT_FALSE(AutoEject::AnyRunning());
    ASSERT_TRUE(ImGuiManager::GetOSDMessage("AutoEjectAllSet").has_value());
    EXPECT_NE(ImGuiManager::GetOSDMessage("AutoEjectAllSet")->text.find("Memory Cards reinserted."), std::string::npos);
}

TEST_F(MemcardProtocolTest, Ps2CommandsAnswerAsTheTableSays) {
    insert_cards();
    struct Case {
        const char* what;
        Bytes request;
        Bytes reply;
    };
    // The cases share one card and depend on their order: 0x5A set as terminator is read back by
    // the next case, then reset to 0x55. In the specifications, 0x52 is the XOR of the values
    // before it: 0x02 ^ 0x10 ^ 0x40.
    const Case cases[] = {
        {"presence", {0x81, 0x11, 0, 0}, {0x00, 0x00, 0x2B, 0x55}},
        {"set sector 16", {0x81, 0x21, 0x10, 0x00, 0x00, 0x00, 0x10, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0x2B, 0x55}},
        {"specifications", cmd({0x81, 0x26}, 11), {0, 0, 0x2B, 0x00, 0x02, 0x10, 0x00, 0x00, 0x40, 0, 0, 0x52, 0x55}},
        {"set terminator", {0x81, 0x27, 0x5A, 0, 0}, {0, 0, 0x00, 0x2B, 0x5A}},
        {"get terminator", {0x81, 0x28, 0, 0, 0}, {0, 0, 0x2B, 0x5A, 0x5A}},
        {"reset terminator", {0x81, 0xF3, 0, 0, 0}, {0, 0, 0, 0x2B, 0x55}},
        {"no effect", {0x81, 0xBF, 0, 0, 0}, {0, 0, 0, 0x2B, 0x55}},
        {"absent card", {0x81, 0x11, 0, 0}, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        const u32 port = std::string(c.what) == "absent card" ? 1 : 0;
        // Closes the cards of both ports, so this case has to come last.
        if (port == 1) FileMcd::CloseAll();
        EXPECT_EQ(sio2(port, c.request), c.reply) << c.what;
    }
    // Sector 16 times 528 raw bytes per page is 8448, or 0x2100.
    EXPECT_EQ(mcds[0][0].transferAddr, 0x2100u);
    EXPECT_TRUE(mcds[0][0].goodSector);
}

TEST_F(MemcardProtocolTest, ABadSectorCheckIsLoggedAndTolerated) {
    insert_cards();
    // The check byte should be the XOR of the four sector bytes, 0x10; the log calls the byte sent
    // "Expected" and the computed one "Actual".
    sio2(0, {0x81, 0x21, 0x10, 0x00, 0x00, 0x00, 0x11, 0, 0});
    EXPECT_EQ(log_count("Memcard sector checksum failed! (Expected 11 != Actual 10)"), 1u);
    EXPECT_FALSE(mcds[0][0].goodSector);
    EXPECT_EQ(mcds[0][0].transferAddr, 0x2100u);
}

TEST_F(MemcardProtocolTest, WrittenPagesReadBackUnderTheAndRule) {
    insert_cards();
    // Sent before each access so that it starts at the page's first byte. The check covers the two
    // low bytes, enough while the upper two are zero.
    const auto set_sector = [](u32 s) {
        sio2(0, {0x81, 0x21, u8(s), u8(s >> 8), 0, 0, u8(s ^ (s >> 8)), 0, 0});
    };
    // The length is a single byte, so data may hold at most 255. The three filler bytes fetch a
    // zero, the XOR of the data and the terminator.
    const auto write = [](const Bytes& data) {
        Bytes request = {0x81, 0x42, u8(data.size())};
        request.insert(request.end(), data.begin(), data.end());
        return sio2(0, cmd(request, 3));
    };
    // Filler for the 0x2B, n data bytes, their XOR and the terminator, less the one reply that
    // overlaps: n + 3 after a 3-byte command.
    const auto read = [](u8 n) { return sio2(0, cmd({0x81, 0x43, n}, n + 3u)); };

    set_sector(0x20);
    const Bytes w = write({0xF0, 0x0F, 0xAA, 0x55});
    EXPECT_EQ(w, (Bytes{0, 0, 0x00, 0x2B, 0, 0, 0, 0, 0xF0 ^ 0x0F ^ 0xAA ^ 0x55, 0x55}));
    EXPECT_TRUE(FileMcd::IsBusy());
    set_sector(0x20);
    // Writing can only clear bits, so the page keeps old & new: 0xF0 & 0xFF stays 0xF0, while 0xAA
    // & 0x55 becomes 0.
    write({0xFF, 0xFF, 0x55, 0xAA});
    EXPECT_EQ(log_count("writing to uncleared data"), 4u) << "once per byte with a bit the old one lacks";
    set_sector(0x20);
    const Bytes r = read(4);
    EXPECT_EQ(r, (Bytes{0, 0, 0x00, 0x2B, 0xF0, 0x0F, 0x00, 0x00, 0xFF, 0x55}));

    // Erasing the block at that page makes it all 0xFF again.
    set_sector(0x20);
    EXPECT_EQ(sio2(0, {0x81, 0x82, 0, 0}), (Bytes{0, 0, 0x2B, 0x55}));
    set_sector(0x20);
    EXPECT_EQ(read(2), (Bytes{0, 0, 0x00, 0x2B, 0xFF, 0xFF, 0x00, 0x55}));
    // Page 0x21 lies in the block just erased, so 0x0F is stored unchanged over 0xFF.
    set_sector(0x21);
    write({0x0F});

    // The card file holds the page at 0x21 raw pages in once the cards are closed.
    FileMcd::CloseAll();
    const std::vector<u8> image = read_bytes(card_path(0));
    // 16384 pages of 528 bytes, spare area included.
    ASSERT_EQ(image.size(), 0x840000u);
    EXPECT_EQ(image[0x21 * kMcdPageRaw], 0x0F);
    EXPECT_EQ(image[0x20 * kMcdPageRaw], 0xFF);
}

TEST_F(MemcardProtocolTest, Ps1FramesThroughSio0) {
    insert_cards();
    ASSERT_TRUE(FileMcd::IsPSX(1, 0));
    // A PS1 card answers PS2 commands with zeros.
    EXPECT_EQ(sio2(1, {0x81, 0x11, 0, 0}), (Bytes{0, 0, 0, 0}));

    const auto sio0 = [](const Bytes& bytes) {
        // Bit 13 selects the second port, where the PS1 card is.
        IopMemWrite16(0x1F80104A, 0x2003);
        Bytes replies;
        for (u8 b : bytes) {
            IopMemWrite8(0x1F801040, b);
            // Each reply is taken before the next byte goes out, as that byte brings its own.
            replies.push_back(IopMemRead8(0x1F801040));
        }
        return replies;
    };
    Bytes frame(128);
    // Wraps past 255 (index 86 gives 258, stored as 2), yet no two of the 128 bytes are equal, so
    // a shifted frame would show.
    for (u32 i = 0; i < 128; i++) frame[i] = u8(i * 3);
    // The check also covers the two address bytes, here frame 5, so it starts from them and not
    // from zero.
    u8 check = 0x00 ^ 0x05;
    for (u8 b : frame) check ^= b;
    Bytes write = {0x81, 0x57, 0x00, 0x00, 0x00, 0x05};
    write.insert(write.end(), frame.begin(), frame.end());
    write.insert(write.end(), {check, 0x00, 0x00, 0x00});
    const Bytes wr = sio0(write);
    EXPECT_EQ(wr.back(), 0x47);

    Bytes read = {0x81, 0x52, 0x00, 0x00, 0x00, 0x05};
    read.insert(read.end(), 134, 0x00);
    const Bytes rd = sio0(read);
    EXPECT_EQ(Bytes(rd.begin() + 2, rd.begin() + 4), (Bytes{0x5A, 0x5D}));
    // The data follows ten bytes of header and acknowledgement, filling 10 to 137; the check and
    // the end mark 0x47 come next.
    EXPECT_EQ(Bytes(rd.begin() + 10, rd.begin() + 138), frame);
    EXPECT_EQ(rd[138], check);
    EXPECT_EQ(rd[139], 0x47);

    // Frame 0x400 is past the card: refused at byte 137 and nothing stored.
    Bytes out_of_range = write;
    out_of_range[4] = 0x04;
    out_of_range[5] = 0x00;
    // Compares the entire card, so a stray write at some other address would show as well.
    const auto whole_card = [] {
        Bytes card(FileMcd::kPs1CardSize);
        FileMcd::Read(1, 0, card.data(), 0, static_cast<s32>(card.size()));
        return card;
    };
    const Bytes before = whole_card();
    EXPECT_EQ(sio0(out_of_range)[137], 0xFF);
    EXPECT_EQ(whole_card(), before);
    FileMcd::CloseAll();
    // Frame 5 starts at byte 640, and its second byte is 1 * 3.
    EXPECT_EQ(read_bytes(card_path(1))[5 * 128 + 1], 3);
}

TEST_F(MemcardProtocolTest, Ps1BytesPastTheFrameReachNothing) {
    insert_cards();
    Bytes read = {0x81, 0x52, 0x00, 0x00, 0x00, 0x01};
    read.insert(read.end(), 400, 0x00);
    const Bytes rd = sio2(1, read);
    // Stops here on a short reply, since the index and iterators below rely on all 406 bytes.
    ASSERT_EQ(rd.size(), read.size());
    EXPECT_EQ(rd[139], 0x47) << "the frame's end";
    EXPECT_EQ(Bytes(rd.begin() + 140, rd.end()), Bytes(rd.size() - 140, 0x00));
}

TEST_F(MemcardProtocolTest, AStateWithOtherCardsEjectsThemAll) {
    insert_cards();
    StateWrapper::VectorMemoryStream stream;
    StateWrapper save(&stream, StateWrapper::Mode::Write, 1);
    ASSERT_TRUE(Sio2::Freeze(save));
    // Changes the card after the save, so the state no longer matches it when loaded.
    sio2(0, {0x81, 0x21, 0x40, 0, 0, 0, 0x40, 0, 0});
    sio2(0, cmd({0x81, 0x42, 8, 1, 2, 3, 4, 5, 6, 7, 8}, 3)); // eight bytes change the card's check value
    StateWrapper::ReadOnlyMemoryStream in(stream.GetBuffer().data(), static_cast<u32>(stream.GetBuffer().size()));
    StateWrapper load(&in, StateWrapper::Mode::Read, 1);
    ASSERT_TRUE(Sio2::Freeze(load));
    // One changed card is enough to eject the cards in all slots of both ports.
    for (auto& port : mcds)
        for (McdState& m : port) EXPECT_EQ(m.autoEjectTicks, 60u);
    ASSERT_TRUE(ImGuiManager::GetOSDMessage("AutoEjectAllSet").has_value());
}

} // namespace
