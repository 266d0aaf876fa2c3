// Folder cards against file cards: one raw page sequence, as a game formats a card, creates a save,
// rewrites it and deletes it, runs on a folder card (slot 1) and a file card (slot 2) through the card
// interface; both read back the same, and the folder's host files hold exactly the card's entries. Then
// the faults a guest's writes or a damaged folder could cause: names leading outside the folder, a bad
// superblock, looping FAT chains, an interrupted save, a host that refuses the write-back.
#include "core/SIO/Memcard/FolderMemoryCard.h"
#include "core/SIO/Memcard/FolderMemoryCardAggregator.h"
#include "core/SIO/Memcard/MemcardEcc.h"
#include "tests/core/SIO/sio_fixture.h"
#include "tests/support/command.h"

#include <array>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

namespace {

using namespace sio_test;
using Bytes = std::vector<u8>;
namespace fs = std::filesystem;

constexpr u32 kPages = 16384, kAllocOffset = 41, kAllocEnd = 8135;
constexpr s64 kTime = 1777890030; // 2026-05-04 10:20:30 UTC

// The raw pages a game writes: a model of the whole card, sent block by block (erase, then its 16
// pages) to both cards whenever a page of the block changed.
class CardWriter {
public:
    CardWriter() {
        for (u32 p = 0; p < kPages; p++) pages_[p].fill(0xFF);
    }
    u8* page(u32 p) {
        dirty_.insert(p / 16);
        return pages_[p].data();
    }
    template <typename T>
    void put(u32 p, u32 offset, T value) {
        std::memcpy(page(p) + offset, &value, sizeof value);
    }
    void fat(u32 cluster, u32 value) { put(18 + cluster / 128, (cluster % 128) * 4, value); }
    u32 fat_of(u32 cluster) const {
        u32 v;
        std::memcpy(&v, pages_.at(18 + cluster / 128).data() + (cluster % 128) * 4, 4);
        return v;
    }
    void send() {
        for (u32 b : dirty_) {
            for (u32 port : {0u, 1u}) FileMcd::EraseBlock(port, 0, b * kMcdEraseBlockRaw);
            for (u32 p = b * 16; p < b * 16 + 16; p++)
                for (u32 port : {0u, 1u}) FileMcd::Save(port, 0, pages_[p].data(), p * kMcdPageRaw, kMcdPageData);
        }
        dirty_.clear();
    }
    // The pages whose bytes the card format gives a meaning: the system area and used clusters.
    bool live(u32 p) const {
        const u32 cluster = p / 2;
        if (cluster < kAllocOffset) return true;
        if (cluster >= kAllocOffset + kAllocEnd) return false;
        return fat_of(cluster - kAllocOffset) & 0x80000000;
    }

private:
    std::map<u32, std::array<u8, 512>> pages_;
    std::set<u32> dirty_;
};

McdDirEntry make_entry(u32 mode, const char* name, u32 length, u32 cluster) {
    McdDirEntry e;
    std::memset(&e, 0, sizeof e);
    e.mode = mode;
    e.length = length;
    e.cluster = cluster;
    std::strncpy(e.name, name, sizeof e.name - 1);
    return e;
}

void format(CardWriter& w) {
    u8* sb = w.page(0);
    std::memset(sb, 0, 512);
    std::memcpy(sb, "Sony PS2 Memory Card Format 1.2.0.0", 35);
    w.put<u16>(0, 40, 512);
    w.put<u16>(0, 42, 2);
    w.put<u16>(0, 44, 16);
    w.put<u32>(0, 48, 8192);
    w.put<u32>(0, 52, kAllocOffset);
    w.put<u32>(0, 56, kAllocEnd);
    w.put<u32>(0, 60, 0);
    w.put<u32>(0, 64, 1023);
    w.put<u32>(0, 68, 1022);
    w.put<u32>(0, 80, 8);
    for (u32 i = 0; i < 32; i++) w.put<u32>(16 + i / 128, (i % 128) * 4, 9 + i);
    for (u32 c = 0; c < 8192; c++) w.fat(c, c < kAllocEnd ? 0x7FFFFFFF : 0xFFFFFFFF);
    w.fat(0, 0xFFFFFFFF);
    auto* root = reinterpret_cast<McdDirEntry*>(w.page(2 * kAllocOffset));
    root[0] = make_entry(0x8427, ".", 2, 0);
    *reinterpret_cast<McdDirEntry*>(w.page(2 * kAllocOffset + 1)) = make_entry(0xA426, "..", 0, 0);
}

McdDirEntry& at(CardWriter& w, u32 cluster, u32 i) {
    return *reinterpret_cast<McdDirEntry*>(w.page(2 * (kAllocOffset + cluster) + i));
}

void create_save(CardWriter& w, const Bytes& data) {
    at(w, 0, 0).length = 3;
    w.fat(0, 0x80000001);
    w.fat(1, 0xFFFFFFFF);
    McdDirEntry save = make_entry(0x8427, "BESLUS-00001", 3, 2);
    save.created = save.modified = McdTime::FromUnix(kTime);
    at(w, 1, 0) = save;
    McdDirEntry dot = make_entry(0x8427, ".", 0, 0);
    dot.entry = 2;
    at(w, 2, 0) = dot;
    at(w, 2, 1) = make_entry(0x8427, "..", 0, 0);
    w.fat(2, 0x80000003);
    w.fat(3, 0xFFFFFFFF);
    McdDirEntry file = make_entry(0x8497, "DATA", static_cast<u32>(data.size()), 4);
    file.created = file.modified = McdTime::FromUnix(kTime);
    at(w, 3, 0) = file;
    w.fat(4, 0xFFFFFFFF);
    u8* p = w.page(2 * (kAllocOffset + 4));
    std::memset(p, 0xFF, 512);
    std::memcpy(p, data.data(), data.size());
}

class FolderCardTest : public SioFixture {
protected:
    void SetUp() override {
        SioFixture::SetUp();
        fs::create_directories(dir.file("Mcd001.ps2"));
        qor_test::write_file(dir / "Mcd001.ps2" / "_zamrix_superblock", "");
        FileMcd::ReopenAll("");
        AutoEject::ClearAll();
        ASSERT_TRUE(FileMcd::IsPresent(0, 0)) << log_lines("McdSlot");
        ASSERT_TRUE(FileMcd::IsPresent(1, 0));
    }
    std::string card() const { return dir.file("Mcd001.ps2"); }
    static void frames(int n) {
        for (int i = 0; i < n; i++) FileMcd::NextFrameAll();
    }
    // Every live page of both cards, data bytes only (a file card keeps the spare bytes it was given).
    static void expect_same(const CardWriter& w, const char* when) {
        Bytes folder(512), file(512);
        u32 differing = 0;
        for (u32 p = 0; p < kPages; p++) {
            // Page 1 starts with the change value a file card writes back when it closes.
            if (!w.live(p) || p == 1) continue;
            FileMcd::Read(0, 0, folder.data(), p * kMcdPageRaw, 512);
            FileMcd::Read(1, 0, file.data(), p * kMcdPageRaw, 512);
            if (folder != file && differing++ < 3) {
                u32 at = 0;
                while (folder[at] == file[at]) at++;
                ADD_FAILURE() << when << ": page " << p << " differs at " << at << ": folder " << int(folder[at])
                              << " file " << int(file[at]);
            }
        }
        EXPECT_EQ(differing, 0u) << when;
    }
};

TEST_F(FolderCardTest, ThePageSequenceOfASaveReadsBackAsOnAFileCard) {
    CardWriter w;
    format(w);
    w.send();
    expect_same(w, "formatted, in the cache");
    frames(2);
    EXPECT_EQ(fs::file_size(card() + "/_zamrix_superblock"), 8192u);
    expect_same(w, "formatted, written back");

    Bytes data(100);
    for (u32 i = 0; i < data.size(); i++) data[i] = static_cast<u8>(i * 7 + 1);
    create_save(w, data);
    w.send();
    frames(2);
    expect_same(w, "with a save");
    EXPECT_EQ(qor_test::read_file(card() + "/BESLUS-00001/DATA"), std::string(data.begin(), data.end()));
    EXPECT_FALSE(fs::exists(card() + "/BESLUS-00001/_zamrix_meta")) << "a plain file has no metadata file";

    // The index is YAML that another reader takes: the folder's times and the file's order.
    int rc = -1;
    const std::string out = qor_test::run_output(
        "python3 -c 'import sys, yaml; d = yaml.safe_load(open(sys.argv[1])); "
        "print(d[\"$ROOT\"][\"timeModified\"], d[\"DATA\"][\"order\"], d[\"DATA\"][\"timeCreated\"])' " +
            qor_test::quoted(card() + "/BESLUS-00001/_zamrix_index") + " 2>&1",
        &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_EQ(out, std::to_string(kTime) + " 1 " + std::to_string(kTime) + "\n");

    // Rewritten in place; then the card built again from the host shows the same pages.
    data[0] = 0x55;
    at(w, 3, 0).modified = McdTime::FromUnix(kTime + 60);
    at(w, 3, 0).attr = 0x10; // an attribute the host file cannot hold: the entry goes to a metadata file
    std::memcpy(w.page(2 * (kAllocOffset + 4)), data.data(), data.size());
    w.send();
    frames(2);
    EXPECT_EQ(qor_test::read_file(card() + "/BESLUS-00001/DATA")[0], 0x55);
    EXPECT_TRUE(fs::exists(card() + "/BESLUS-00001/_zamrix_meta/DATA"));
    // Filtered by the game's serial, as a game's boot reopens the cards.
    FileMcd::ReopenAll("SLUS-00001");
    expect_same(w, "reopened from the host");

    // Deleted on the card: the host file moves to its deleted name and leaves the index.
    at(w, 3, 0).mode = 0x0497;
    w.fat(4, 0x7FFFFFFF);
    w.send();
    frames(2);
    expect_same(w, "deleted");
    EXPECT_FALSE(fs::exists(card() + "/BESLUS-00001/DATA"));
    EXPECT_TRUE(fs::exists(card() + "/BESLUS-00001/_zamrix_deleted_DATA"));
    EXPECT_EQ(qor_test::read_file(card() + "/BESLUS-00001/_zamrix_index").find("DATA"), std::string::npos);
}

TEST_F(FolderCardTest, AReadDelaysTheWriteBackAndSpareBytesCarryTheCode) {
    CardWriter w;
    format(w);
    w.send();
    frames(1);
    u8 b;
    FileMcd::Read(0, 0, &b, 0, 1);
    frames(1);
    EXPECT_EQ(fs::file_size(card() + "/_zamrix_superblock"), 0u) << "the read started the count again";
    frames(1);
    EXPECT_EQ(fs::file_size(card() + "/_zamrix_superblock"), 8192u);

    Bytes page(528);
    FileMcd::Read(0, 0, page.data(), 82 * kMcdPageRaw, 528);
    u8 spare[16];
    McdPageSpare(page.data(), spare, 0xFF);
    EXPECT_EQ(Bytes(page.begin() + 512, page.end()), Bytes(spare, spare + 16));
    Bytes tail(8);
    FileMcd::Read(0, 0, tail.data(), 82 * kMcdPageRaw + 520, 8);
    EXPECT_EQ(tail, Bytes(spare + 8, spare + 16));
    // A write into the spare bytes changes nothing.
    const Bytes zeros(16, 0);
    FileMcd::Save(0, 0, zeros.data(), 82 * kMcdPageRaw + 512, 16);
    FileMcd::Read(0, 0, page.data(), 82 * kMcdPageRaw, 528);
    EXPECT_EQ(Bytes(page.begin() + 512, page.end()), Bytes(spare, spare + 16));
}

TEST_F(FolderCardTest, AnInterruptedSaveLeavesTheHostUnchanged) {
    CardWriter w;
    format(w);
    w.send();
    frames(2);
    create_save(w, Bytes(10, 0x42));
    // The game marks backup block 2 while it saves, and is stopped before it erases it again.
    w.put<u32>(1022 * 16, 0, 0x00000000);
    w.send();
    frames(2);
    EXPECT_EQ(log_count("Aborting flush of slot 0, emulation was interrupted during save process!"), 1u);
    EXPECT_FALSE(fs::exists(card() + "/BESLUS-00001"));
}

TEST_F(FolderCardTest, GuestNamesStayInsideTheCardFolder) {
    CardWriter w;
    format(w);
    create_save(w, Bytes(10, 0x42));
    std::strcpy(at(w, 1, 0).name, "../escape");
    std::strcpy(at(w, 3, 0).name, "..");
    w.send();
    frames(2);
    EXPECT_FALSE(fs::exists(dir.file("escape")));
    EXPECT_TRUE(fs::is_directory(card() + "/.._escape")) << "'/' replaced";
    EXPECT_TRUE(fs::is_empty(card() + "/.._escape/") ||
                !fs::exists(card() + "/.._escape/__")) << "a file named '..' reaches no host file";
    EXPECT_FALSE(fs::exists(card() + "/__"));
    struct Case {
        std::string name, host;
        bool changed;
    };
    const Case cases[] = {{"A:B.", "A_B_", true}, {"save", "save", false}, {".", "_", true},
                          {"a/b\x01", "a_b_", true}, {"x <y>", "x _y_", true}};
    for (const Case& c : cases) {
        std::string n = c.name;
        EXPECT_EQ(CleanHostName(n), c.changed) << c.name;
        EXPECT_EQ(n, c.host);
    }
}

TEST_F(FolderCardTest, ADamagedSuperblockOrFatIsBoundedByTheCard) {
    // Geometry fields that would index past the card's tables: the card opens unformatted.
    struct Case {
        u32 offset, value;
    };
    const Case cases[] = {{48, 0x7FFFFFFF}, {52, 9000}, {56, 0x00FFFFFF}, {60, 9000}, {64, 5000}, {80, 0xFFFFFF}};
    for (const Case& c : cases) {
        CardWriter w;
        format(w);
        w.put<u32>(0, c.offset, c.value);
        w.send();
        frames(2);
        FileMcd::ReopenAll("");
        EXPECT_FALSE(FolderCards().Card(0).IsFormatted()) << c.offset;
        Bytes page(528);
        FileMcd::Read(0, 0, page.data(), 100 * kMcdPageRaw, 528);
    }
    // A directory whose FAT chain points at itself: every walk ends.
    CardWriter w;
    format(w);
    create_save(w, Bytes(10, 0x42));
    w.fat(2, 0x80000002);
    w.send();
    frames(2);
    Bytes page(512);
    for (u32 p = 82; p < 100; p++) FileMcd::Read(0, 0, page.data(), p * kMcdPageRaw, 512);
    FileMcd::ReopenAll("");
}

// Entries whose clusters lead back to a folder above them: a directory holding its own folder's first
// cluster, and a file whose chain starts there. The write-back ends, and the save's file is still written.
TEST_F(FolderCardTest, EntriesLeadingBackToTheirOwnFolderEndTheWriteBack) {
    struct Case {
        const char* what;
        u32 mode;
    };
    for (const Case c : {Case{"a directory", 0x8427u}, Case{"a file", 0x8497u}}) {
        CardWriter w;
        format(w);
        Bytes data(10, 0x42);
        create_save(w, data);
        at(w, 1, 0).length = 4;
        at(w, 3, 1) = make_entry(c.mode, "LOOP", c.mode == 0x8427u ? 4 : 1024, 2);
        w.send();
        frames(2);
        EXPECT_EQ(qor_test::read_file(card() + "/BESLUS-00001/DATA"), std::string(data.begin(), data.end())) << c.what;
        FileMcd::ReopenAll("");
    }
}

TEST_F(FolderCardTest, AWriteBackTheHostRefusesIsKeptAndReported) {
    CardWriter w;
    format(w);
    w.send();
    frames(2);
    // A file where the save's folder goes: neither the folder nor its file can be made.
    qor_test::write_file(dir / "Mcd001.ps2" / "BESLUS-00001", "in the way");
    Bytes data(100, 0x33);
    create_save(w, data);
    w.send();
    frames(2);
    EXPECT_TRUE(FolderCards().Card(0).HasUnwrittenPages());
    EXPECT_GE(log_count("could not reach the host folder"), 1u);
    ASSERT_TRUE(ImGuiManager::GetOSDMessage("MemoryCardWriteFailed0").has_value());
    EXPECT_NE(ImGuiManager::GetOSDMessage("MemoryCardWriteFailed0")->text.find("Mcd001.ps2"), std::string::npos);
    expect_same(w, "the kept pages still read back");

    fs::remove(dir.file("Mcd001.ps2/BESLUS-00001"));
    u8 b;
    FileMcd::Read(0, 0, &b, 0, 1);
    frames(2);
    EXPECT_FALSE(FolderCards().Card(0).HasUnwrittenPages());
    EXPECT_EQ(qor_test::read_file(card() + "/BESLUS-00001/DATA"), std::string(100, 0x33));
}

TEST_F(FolderCardTest, FilteringMapsOnlyTheGamesFolders) {
    CardWriter w;
    format(w);
    w.send();
    frames(2);
    for (const char* folder : {"BESLUS-12345GAME", "BESLUS-99999", "BWNETCNF", "OTHER"})
        qor_test::write_file(dir / "Mcd001.ps2" / folder / "f", "x");
    qor_test::write_file(dir / "Mcd001.ps2" / "loose", "never mapped");
    FileMcd::ReopenAll("SLUS-12345");
    std::set<std::string> names;
    // The root directory: its first cluster and the cluster after it.
    for (u32 p : {82u, 83u, 84u, 85u, 86u, 87u}) {
        Bytes page(512);
        FileMcd::Read(0, 0, page.data(), p * kMcdPageRaw, 512);
        const auto* e = reinterpret_cast<const McdDirEntry*>(page.data());
        if (e->Exists() && !e->IsDotEntry()) names.insert(e->Name());
    }
    EXPECT_EQ(names, (std::set<std::string>{"BESLUS-12345GAME", "BWNETCNF"}));
}

} // namespace
