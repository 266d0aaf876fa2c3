// File cards in the test's own memory-card folder: the page code, names and slots, auto-creation, the
// AND rule of writes, PS1 images, the working copy of raw images and how it survives failures, the
// listing and the creation of cards.
#include "core/SIO/Memcard/FileCardBank.h"
#include "core/SIO/Memcard/McdSlots.h"
#include "core/SIO/Memcard/MemcardEcc.h"
#include "tests/core/SIO/sio_fixture.h"

#include <array>
#include <filesystem>
#include <fstream>

namespace {

using namespace sio_test;
using Bytes = std::vector<u8>;
namespace fs = std::filesystem;

class FileMcdTest : public SioFixture {
protected:
    // The stream is a temporary that closes at the end of the statement, so the whole image is on
    // disk before a card is opened from it.
    void write_image(const std::string& name, const Bytes& bytes) {
        std::ofstream(dir.file(name), std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
};

TEST(McdEcc, QuartersOfKnownBytes) {
    struct Case {
        u32 position;
        u8 value;
        std::array<u8, 3> ecc;
    };
    // The last case mirrors the second: the top bit of the last byte instead of the lowest bit of
    // the first. The second and third code bytes trade places and 0x70 becomes 0x07.
    const Case cases[] = {
        {0, 0x00, {0x77, 0x7F, 0x7F}}, // all zero
        {0, 0x01, {0x70, 0x00, 0x7F}}, // one odd byte first: its column bits 0-2, row 127 in n
        {127, 0x80, {0x07, 0x7F, 0x00}},
    };
    for (const Case& c : cases) {
        u8 data[128] = {};
        data[c.position] = c.value;
        EXPECT_EQ(McdEcc128(data), c.ecc) << c.position << " " << int(c.value);
    }
}

TEST(McdSlots, NamesAndSlotsOfTheEightPositions) {
    const char* names[] = {"Mcd001.ps2",
                           "Mcd002.ps2",
                           "Mcd-Multitap1-Slot02.ps2",
                           "Mcd-Multitap1-Slot03.ps2",
                           "Mcd-Multitap1-Slot04.ps2",
                           "Mcd-Multitap2-Slot02.ps2",
                           "Mcd-Multitap2-Slot03.ps2",
                           "Mcd-Multitap2-Slot04.ps2"};
    // Positions 0 and 1 are the ports' own slots, 2 to 4 the further slots of port 0's multitap
    // and 5 to 7 those of port 1's. Each position must survive the way to port and slot and back,
    // and agree with the Sio tables. Slots count from 0 but the names from 1: port 1, slot 2 is
    // position 6, "Multitap2-Slot03".
    for (u32 s = 0; s < 8; s++) {
        EXPECT_EQ(FileMcd::GetDefaultName(s), names[s]);
        const auto [port, slot] = Mcd::SlotToPortAndSlot(s);
        EXPECT_EQ(Mcd::PortAndSlotToSlot(port, slot), s);
        EXPECT_EQ(port, Sio::SlotToPort[s]);
        EXPECT_EQ(slot, Sio::SlotToMultitapSlot[s]);
    }
    EXPECT_EQ(Mcd::PortAndSlotToSlot(1, 2), 6u);
    EXPECT_EQ(Mcd::PortAndSlotToSlot(0, 3), 4u);
}

TEST_F(FileMcdTest, AMissingCardIsCreatedUnformatted) {
    FileMcd::ReopenAll("");
    // 16,384 pages of 528 bytes, the 16 spare bytes of each page included.
    EXPECT_EQ(fs::file_size(card_path(0)), 8650752u);
    EXPECT_EQ(log_count("[8 MB, UNFORMATTED]"), 2u) << "both port cards";
    const Bytes image = read_bytes(card_path(0));
    EXPECT_EQ(std::count(image.begin(), image.end(), 0xFF), static_cast<std::ptrdiff_t>(image.size()));
    CardSizeInfo info;
    FileMcd::GetSizeInfo(0, 0, info);
    EXPECT_EQ(info.cardSectors, 16384u);
    EXPECT_EQ(info.xorCheck, 0x52);
    // A multitap slot's file card stays closed while its port has no multitap.
    EmuConfig.Mcd[3].Enabled = true;
    FileMcd::ReopenAll("");
    EXPECT_FALSE(FileMcd::IsPresent(0, 2));
    EXPECT_FALSE(fs::exists(card_path(3)));
}

TEST_F(FileMcdTest, WritesClearBitsAndKeepTheCheckValue) {
    FileMcd::ReopenAll("");
    const u64 crc = FileMcd::GetCRC(0, 0);
    Bytes zeros(4, 0x00), ones(4, 0xFF);
    EXPECT_EQ(FileMcd::Save(0, 0, zeros.data(), 0x2000, 4), 1);
    EXPECT_EQ(log_count("writing to uncleared data"), 0u);
    // The bytes are already 0x00, and 0x00 AND 0xFF stays 0x00: the save still returns 1, but the
    // zeros remain and the log gets a warning for each of the four bytes.
    EXPECT_EQ(FileMcd::Save(0, 0, ones.data(), 0x2000, 4), 1);
    EXPECT_EQ(log_count("writing to uncleared data"), 4u);
    Bytes back(4, 0x77);
    EXPECT_EQ(FileMcd::Read(0, 0, back.data(), 0x2000, 4), 1);
    EXPECT_EQ(back, zeros);
    EXPECT_EQ(FileMcd::GetCRC(0, 0), crc) << "fewer than 8 bytes";
    // Eight bytes at the checksum offset are XORed into the check value as one number, lowest byte
    // first, which makes FE FF .. FF the 0xFFFFFFFFFFFFFFFE expected below.
    Bytes eight = {0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(FileMcd::Save(0, 0, eight.data(), FileMcd::kChecksumOffset, 8), 1);
    EXPECT_EQ(log_count("checksum sector overwritten"), 1u);
    EXPECT_EQ(FileMcd::GetCRC(0, 0), crc ^ 0xFFFFFFFFFFFFFFFEull);
    // One notice per five seconds for all file cards.
    EXPECT_TRUE(ImGuiManager::GetOSDMessage("MemoryCardSave0").has_value());
    // This removes the first notice but not the wait it started, so the save that follows at once
    // shows none.
    ImGuiManager::ClearOSDMessages();
    FileMcd::Save(0, 0, zeros.data(), 0x3000, 4);
    EXPECT_FALSE(ImGuiManager::GetOSDMessage("MemoryCardSave0").has_value());
}

TEST_F(FileMcdTest, AWriteWhoseOldBytesCannotBeReadFails) {
    FileMcd::ReopenAll("");
    // The card's size, so the first address past its end. A save reads the old bytes to AND them
    // with the new ones; here there are none to read, and it must give up before writing.
    const u32 end = 0x840000;
    Bytes data(16, 0x00);
    EXPECT_EQ(FileMcd::Save(0, 0, data.data(), end, 16), 0);
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0], "Memory Card Read Failed: Error reading memory card.");
    // Closing first brings any buffered write to the file, where the size check would notice it.
    FileMcd::CloseAll();
    EXPECT_EQ(fs::file_size(card_path(0)), end) << "nothing was written past the card";
}

TEST_F(FileMcdTest, Ps1ImagesAreWrittenAsTheyCome) {
    Bytes image(FileMcd::kPs1CardSize, 0x00);
    image[0] = 'M';
    image[1] = 'C';
    image[101376] = 0x5A; // past the three whole blocks the check value covers
    write_image(FileMcd::GetDefaultName(1), image);
    FileMcd::ReopenAll("");
    EXPECT_TRUE(FileMcd::IsPSX(1, 0));
    EXPECT_EQ(log_count("Mcd002.ps2 [0 MB, Formatted]"), 1u);
    // The bytes 4D 43, lowest first, make 0x434D. A block is 101,376 / 3 = 33,792 bytes and a
    // fourth would pass the end of the 128 KB image, so the 0x5A in the remainder does not count.
    EXPECT_EQ(FileMcd::GetCRC(1, 0), 0x434Du) << "'M' 'C' only";
    // These set bits that were 0 in the image, which the AND rule of PS2 cards would not allow.
    Bytes ones(4, 0xFF);
    FileMcd::Save(1, 0, ones.data(), 0, 4);
    Bytes back(4);
    FileMcd::Read(1, 0, back.data(), 0, 4);
    EXPECT_EQ(back, ones);
}

TEST_F(FileMcdTest, RawImagesLiveAsAWorkingCopyWhileOpen) {
    Bytes raw(2 * kMcdPageData, 0x00);
    // The working copy adds 16 spare bytes to each page: four codes of three bytes, one for each
    // 128-byte quarter, and four zeros. This byte therefore sits at kMcdPageRaw + 100 there, the
    // address saved to below.
    raw[kMcdPageData + 100] = 0x01; // past the check value the card keeps at the start of page 1
    write_image("card.bin", raw);
    EmuConfig.Mcd[0].Filename = "card.bin";
    FileMcd::ReopenAll("");
    const Bytes working = read_bytes(dir.file("card.binx"));
    ASSERT_EQ(working.size(), 2 * kMcdPageRaw);
    EXPECT_EQ(Bytes(working.begin() + kMcdPageData, working.begin() + kMcdPageRaw),
              (Bytes{0x77, 0x7F, 0x7F, 0x77, 0x7F, 0x7F, 0x77, 0x7F, 0x7F, 0x77, 0x7F, 0x7F, 0, 0, 0, 0}));
    Bytes zero(1, 0x00);
    FileMcd::Save(0, 0, zero.data(), kMcdPageRaw + 100, 1);
    FileMcd::CloseAll();
    EXPECT_FALSE(fs::exists(dir.file("card.binx")));
    // The write-back drops the spare bytes again, so the image keeps its old size.
    Bytes back = read_bytes(dir.file("card.bin"));
    ASSERT_EQ(back.size(), raw.size());
    EXPECT_EQ(back[kMcdPageData + 100], 0x00);
}

TEST_F(FileMcdTest, AFailedWriteBackKeepsTheWorkingCopy) {
    write_image("card.mc2", Bytes(kMcdPageData, 0xFF));
    EmuConfig.Mcd[0].Filename = "card.mc2";
    FileMcd::ReopenAll("");
    ASSERT_TRUE(FileMcd::IsPresent(0, 0));
    Bytes zero(1, 0x00);
    FileMcd::Save(0, 0, zero.data(), 0, 1);
    // The raw image's name now names a folder with something in it: nothing can be renamed over it.
    fs::remove(dir.file("card.mc2"));
    fs::create_directory(dir.file("card.mc2"));
    qor_test::write_file(dir / "card.mc2" / "keep", "x");
    FileMcd::CloseAll();
    EXPECT_EQ(read_bytes(dir.file("card.mc2x"))[0], 0x00) << "the written byte is still in the working copy";
    EXPECT_EQ(log_count("Could not write back"), 1u);
    EXPECT_TRUE(ImGuiManager::GetOSDMessage("MemoryCardWriteBack0").has_value());
    // The dot matters: "card.mc2x", the working copy, is meant to be there and does not match.
    for (const auto& e : fs::directory_iterator(dir.path()))
        EXPECT_EQ(e.path().filename().string().find("card.mc2."), std::string::npos) << "no temporary file left";
}

TEST_F(FileMcdTest, ANewerLeftoverWorkingCopyIsKept) {
    write_image("card.bin", Bytes(kMcdPageData, 0xFF));
    Bytes working(kMcdPageRaw, 0xFF);
    working[0] = 0x12; // a write the crashed run never copied back
    write_image("card.binx", working);
    // Both files were written moments ago and could carry the same time, so the raw image is set
    // an hour back to make the working copy clearly the newer one.
    fs::last_write_time(dir.file("card.bin"), fs::last_write_time(dir.file("card.binx")) - std::chrono::hours(1));
    EmuConfig.Mcd[0].Filename = "card.bin";
    FileMcd::ReopenAll("");
    u8 b = 0;
    FileMcd::Read(0, 0, &b, 0, 1);
    EXPECT_EQ(b, 0x12);
    EXPECT_EQ(log_count("Keeping the working copy"), 1u);
    FileMcd::CloseAll();
    EXPECT_EQ(read_bytes(dir.file("card.bin"))[0], 0x12);
}

TEST_F(FileMcdTest, ABankGoingAwayWritesItsCardsBack) {
    write_image("card.bin", Bytes(kMcdPageData, 0xFF));
    EmuConfig.Mcd[0].Filename = "card.bin";
    {
        // Nothing closes this bank by hand: leaving the block destroys it, and that alone must
        // write the card back. Its calls take a position from 0 to 7, not a port and slot.
        FileCardBank bank;
        bank.Open();
        const u8 zero = 0;
        ASSERT_EQ(bank.Save(0, &zero, 3, 1), 1);
    }
    EXPECT_FALSE(fs::exists(dir.file("card.binx")));
    EXPECT_EQ(read_bytes(dir.file("card.bin"))[3], 0x00);
}

TEST_F(FileMcdTest, TheListingShowsCardsOnly) {
    // Each entry tests one rule: a card's size under a wrong extension, an image too small for a
    // card, a PS1 size under a .ps2 name, and folders with and without a superblock. "a.ps2" and
    // "A.ps2" must be two files, so the test needs a case-sensitive file system.
    write_image("save.txt", Bytes(0x20000, 0));
    write_image("small.ps2", Bytes(0x10000, 0));
    write_image("a.ps2", Bytes(0x840000, 0xFF));
    write_image("A.ps2", Bytes(0x20000, 0));
    fs::create_directory(dir.file("cards.ps2"));
    fs::create_directory(dir.file("folder.ps2"));
    qor_test::write_file(dir / "folder.ps2" / "_zamrix_superblock", "");
    const auto list = FileMcd::ListAvailableCards(true);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "A.ps2");
    EXPECT_EQ(list[0].fileType, CardFileType::Ps1_128KB);
    EXPECT_EQ(list[1].name, "a.ps2");
    EXPECT_EQ(list[1].fileType, CardFileType::Ps2_8MB);
    EXPECT_FALSE(list[1].formatted);
    EXPECT_EQ(list[2].name, "folder.ps2");
    EXPECT_EQ(list[2].type, CardType::Folder);
    EXPECT_FALSE(FileMcd::GetCardInfo("cards.ps2").has_value());
    EXPECT_TRUE(FileMcd::GetCardInfo("folder.ps2").has_value());
    // No card is reopened here: with false, the listing leaves out what the settings name, whether
    // or not it is open.
    EmuConfig.Mcd[0].Filename = "a.ps2";
    EXPECT_EQ(FileMcd::ListAvailableCards(false).size(), 2u);
}

TEST_F(FileMcdTest, NewCardsOfEveryType) {
    struct Case {
        CardType type;
        CardFileType file_type;
        bool made;
        uintmax_t size;
    };
    const Case cases[] = {
        {CardType::File, CardFileType::Ps2_8MB, true, 0x840000},
        {CardType::File, CardFileType::Ps2_16MB, true, 0x1080000},
        {CardType::File, CardFileType::Ps1_128KB, true, 0x20000},
        {CardType::File, CardFileType::Other, false, 0},
        {CardType::Empty, CardFileType::Ps2_8MB, false, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = "new" + std::to_string(n++) + ".ps2";
        EXPECT_EQ(FileMcd::CreateNewCard(name, c.type, c.file_type), c.made) << name;
        if (c.made) {
            EXPECT_EQ(fs::file_size(dir.file(name)), c.size) << name;
        }
    }
    EXPECT_TRUE(FileMcd::CreateNewCard("f.ps2", CardType::Folder, CardFileType::Other));
    EXPECT_TRUE(FileMcd::IsFolderCard(dir.file("f.ps2")));
    EXPECT_FALSE(FileMcd::CreateNewCard("new0.ps2", CardType::Folder, CardFileType::Other)) << "a file's name";
    // Exactly one report: the two refused cases in the table fail without one. The check below
    // compares only the start of the text, as a reason may follow.
    ASSERT_EQ(g_reports.size(), 1u);
    EXPECT_EQ(g_reports[0].rfind("Memory Card Creation Failed: Failed to create directory.", 0), 0u);
}

TEST_F(FileMcdTest, TheBusyCountRunsOutAfterItsFrames) {
    FileMcd::SetBusy();
    // One tick fewer than the full count, so the card must still be busy and the next tick must
    // end it.
    for (u32 i = 0; i + 1 < FileMcd::kBusyTicks; i++) FileMcd::DecrementBusyTicks();
    EXPECT_TRUE(FileMcd::IsBusy());
    FileMcd::DecrementBusyTicks();
    EXPECT_FALSE(FileMcd::IsBusy());
}

} // namespace
