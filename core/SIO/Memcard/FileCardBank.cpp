/*
 * Keeps up to eight card images open as host files and serves reads, writes and erases on them by
 * byte offset. Open fills the slots from the configuration; Read, Save and EraseBlock then work on
 * the slot's stream, and CloseSlot stores the running checksum before it closes the stream. A raw
 * image is first expanded into a working copy, which takes the changes and is folded back into the
 * image at close. A null stream marks an empty slot, which the other methods test for before they
 * touch the file. The write buffer and the time of the last on-screen notice are shared by all
 * slots.
 */
#include "core/SIO/Memcard/FileCardBank.h"

#include "core/SIO/Memcard/MemcardEcc.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/Path.h"

#include <fmt/format.h>

#include <chrono>
#include <cstring>

namespace {

constexpr const char* kCardIcon = "\u2364";
constexpr u32 kNewCardBlocks = 1024;

// Takes a 64-bit offset on both platforms and returns true on success. Besides placing the stream,
// a seek is what the C library requires between a read and a write on the same update stream, so
// callers seek again before they change direction.
bool seek(std::FILE* fp, s64 offset) {
#ifdef _WIN32
    return _fseeki64(fp, offset, SEEK_SET) == 0;
#else
    return fseeko(fp, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
}

// Time in units of 100 ns: 10,000,000 ticks make a second, which is why Save divides by 1e7.
s64 now_ticks() {
    using namespace std::chrono;
    return duration_cast<duration<s64, std::ratio<1, 10'000'000>>>(system_clock::now().time_since_epoch()).count();
}

std::string translated(const char* text) {
    return std::string(Host::TranslateView("MemoryCard", text));
}

void report_read_failed() {
    Host::ReportErrorAsync("Memory Card Read Failed", "Error reading memory card.");
}

bool write_new_ps2_card(const std::string& path) {
    FileSystem::ManagedCFilePtr fp = FileSystem::OpenManagedCFile(path.c_str(), "wb");
    if (!fp) return false;
    std::vector<u8> block(kMcdEraseBlockRaw, 0xFF);
    for (u32 i = 0; i < kNewCardBlocks; i++)
        if (std::fwrite(block.data(), block.size(), 1, fp.get()) != 1) return false;
    // fwrite may have left the last blocks in the stream's buffer, so a full disk can show up as
    // late as this flush.
    return std::fflush(fp.get()) == 0;
}

// The working copy of a raw image: each 512-byte page followed by its codes and four zero bytes.
bool convert_to_working_copy(const std::string& raw, const std::string& working) {
    FileSystem::ManagedCFilePtr in = FileSystem::OpenManagedCFile(raw.c_str(), "rb");
    if (!in) return false;
    FileSystem::ManagedCFilePtr out = FileSystem::OpenManagedCFile(working.c_str(), "wb");
    if (!out) return false;
    // Whole pages count and a shorter rest is dropped. An image of 8,388,608 bytes has 16,384
    // pages and grows to 16,384 * 528 = 8,650,752 bytes.
    const s64 pages = FileSystem::GetStreamSize(in.get()) / kMcdPageData;
    u8 page[kMcdPageRaw];
    for (s64 i = 0; i < pages; i++) {
        if (std::fread(page, kMcdPageData, 1, in.get()) != 1) return false;
        McdPageSpare(page, page + kMcdPageData, 0x00);
        if (std::fwrite(page, kMcdPageRaw, 1, out.get()) != 1) return false;
    }
    return std::fflush(out.get()) == 0;
}

// The data bytes of the working copy into a new file beside the raw image, which replaces the raw
// image only once it is whole: a failure midway leaves the raw image as it was.
bool write_back_raw_image(const std::string& working, const std::string& raw, Error* error) {
    FileSystem::ManagedCFilePtr in = FileSystem::OpenManagedCFile(working.c_str(), "rb", error);
    if (!in) return false;
    // The temporary file gets a name beside the raw image, so the final step is a rename within
    // one folder and not a copy.
    std::string temp = raw + ".XXXXXX";
    FileSystem::ManagedCFilePtr out(FileSystem::OpenTemporaryCFile(&temp, error));
    if (!out) return false;
    const s64 pages = FileSystem::GetStreamSize(in.get()) / kMcdPageRaw;
    u8 page[kMcdPageRaw];
    bool ok = true;
    // Each round reads a full 528-byte page and writes its first 512 bytes, which drops the codes
    // again. The first failure ends the loop through `ok`.
    for (s64 i = 0; ok && i < pages; i++)
        ok = std::fread(page, kMcdPageRaw, 1, in.get()) == 1 && std::fwrite(page, kMcdPageData, 1, out.get()) == 1;
    ok = ok && std::fflush(out.get()) == 0;
    if (!ok) Error::SetString(error, "Could not write the card's data.");
    // Closed before the rename and before the delete, since Windows can refuse both on an open
    // file.
    out.reset();
    if (ok && FileSystem::RenamePath(temp.c_str(), raw.c_str(), error)) return true;
    FileSystem::DeleteFilePath(temp.c_str());
    return false;
}

bool ends_with(const std::string& s, const char* tail) {
    const size_t n = std::strlen(tail);
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

} // namespace

FileCardBank& FileCards() {
    // Built on the first call, so its place in the order of destruction at exit depends on when
    // that call comes; FileMcd's open_cards relies on this.
    static FileCardBank bank;
    return bank;
}

// Slots that Close has already handled have a null file and are passed over, so this does work
// just for cards still open.
FileCardBank::~FileCardBank() {
    for (u32 slot = 0; slot < m_slots.size(); slot++) CloseSlot(slot, true);
}

bool FileCardBank::IsRawImagePath(const std::string& path) {
    return ends_with(path, ".bin") || ends_with(path, ".mc2");
}

void FileCardBank::Open() {
    for (u32 slot = 0; slot < m_slots.size(); slot++) OpenSlot(slot);
}

// Leaves the slot empty on every early return: the file stays null and the path stays cleared.
// Expects the slot to be closed already, because the stream pointer is overwritten without an
// fclose.
void FileCardBank::OpenSlot(u32 slot) {
    Slot& s = m_slots[slot];
    s.path.clear();
    const auto& config = EmuConfig.Mcd[slot];
    if (static_cast<CardType>(config.Type) != CardType::File) return;
    // Slots 2 to 4 exist only with the multitap on port 1, and slots 5 to 7 only with the one on
    // port 2. Slots 0 and 1 need neither.
    if ((slot >= 2 && slot <= 4 && !EmuConfig.Pad.MultitapPort1) || (slot >= 5 && !EmuConfig.Pad.MultitapPort2))
        return;
    const std::string path = EmuConfig.GetMemoryCardFullPath(slot);
    if (!config.Enabled || config.Filename.empty() || path.empty()) {
        LogFmt(LogLevel::Info, LogColour::Default, "McdSlot {} [File]: [disabled/empty filename]", slot);
        return;
    }
    // A size below 1 covers both a missing file and an empty one; either gets a blank card.
    if (FileSystem::GetPathFileSize(path.c_str()) < 1) {
        LogInfo("(FileMcd) Creating new %uMB memory card: %s", 8u, path.c_str());
        if (!write_new_ps2_card(path))
            Host::ReportErrorAsync(
                translated("Memory Card Creation Failed"),
                fmt::format(fmt::runtime(translated("Could not create the memory card:\n{}")), path));
    }
    if (IsRawImagePath(path)) {
        const std::string working = WorkingCopyPath(path);
        FileSystemStatData raw_stat, working_stat;
        // A working copy left by a run that never closed its cards holds the newest writes.
        const bool keep_working = FileSystem::StatFile(working.c_str(), &working_stat) &&
                                  FileSystem::StatFile(path.c_str(), &raw_stat) &&
                                  working_stat.ModificationTime >= raw_stat.ModificationTime;
        if (keep_working) {
            LogWarning("(FileMcd) Keeping the working copy %s, newer than %s", working.c_str(), path.c_str());
        } else if (!convert_to_working_copy(path, working)) {
            LogError("Could convert memory card: %s", path.c_str());
            // A half-made working copy must go: its newer time would make the next open prefer it
            // over the intact raw image.
            FileSystem::DeleteFilePath(working.c_str());
            return;
        }
        s.file = FileSystem::OpenCFile(working.c_str(), "r+b");
    } else {
        s.file = FileSystem::OpenSharedCFile(path.c_str(), "r+b", FileSystem::FileShareMode::DenyWrite);
    }
    if (!s.file) {
        Host::ReportErrorAsync(
            translated("Memory Card Read Failed"),
            fmt::format(fmt::runtime(translated(
                            "Unable to access memory card:\n\n{}\n\nAnother instance of ZAMRIX may be using this "
                            "memory card or the memory card is stored in a write-protected folder.\nClose any other "
                            "instances of ZAMRIX, or restart your computer.\n")),
                        path));
        return;
    }
    // Measured on the stream just opened, so for a raw image this is the size of the working copy
    // with its codes, not of the image itself.
    s.size = FileSystem::GetStreamSize(s.file);
    const bool formatted = FileMcd::IsFormatted(s.file);
    // 1,081,344 is 2048 pages of 528 bytes, one megabyte of data with its codes. A card of
    // 8,650,752 bytes gives exactly 8, and the added 0x20001 is too small to lift that to 9.
    LogFmt(LogLevel::Info, LogColour::Green, "McdSlot {} [File]: {} [{} MB, {}]", slot, Path::GetPathFileName(path),
           (s.size + 0x20001) / 1081344, formatted ? "Formatted" : "UNFORMATTED");
    // Set only once the card is open, and to the configured path even when the stream is on the
    // working copy: CloseSlot derives both names from it.
    s.path = path;
    s.ps1 = s.size == FileMcd::kPs1CardSize;
    if (!s.ps1) {
        u8 bytes[8];
        // The checksum is kept inside the image at 0x210 = 528, the first bytes of the second raw
        // page. Save carries it on from this value and CloseSlot puts it back.
        if (seek(s.file, FileMcd::kChecksumOffset) && std::fread(bytes, 8, 1, s.file) == 1)
            std::memcpy(&s.checksum, bytes, 8);
        else
            report_read_failed();
    }
}

void FileCardBank::Close() {
    for (u32 slot = 0; slot < m_slots.size(); slot++) CloseSlot(slot, false);
}

// The order matters: the checksum goes in while the stream is open, fclose then pushes out
// buffered writes, and only after that is the working copy read back through a second stream.
// Writing back earlier could miss the newest data.
void FileCardBank::CloseSlot(u32 slot, bool at_exit) {
    Slot& s = m_slots[slot];
    if (!s.file) return;
    if (!s.ps1 && seek(s.file, FileMcd::kChecksumOffset)) std::fwrite(&s.checksum, 8, 1, s.file);
    std::fclose(s.file);
    s.file = nullptr;
    if (IsRawImagePath(s.path)) {
        const std::string working = WorkingCopyPath(s.path);
        Error error;
        if (write_back_raw_image(working, s.path, &error)) {
            // Deleted only after the raw image was replaced. When the write-back fails the copy
            // stays, and OpenSlot can take it up again at the next start.
            FileSystem::DeleteFilePath(working.c_str());
        } else if (at_exit) {
            // The log and the message queue may be gone already.
            std::fprintf(stderr, "(FileMcd) Could not write back %s; the card stays in %s\n", s.path.c_str(),
                         working.c_str());
        } else {
            LogError("(FileMcd) Could not write back %s: %s; the card stays in %s", s.path.c_str(),
                     error.GetDescription().c_str(), working.c_str());
            ImGuiManager::QueueOSDMessage(
                fmt::format("MemoryCardWriteBack{}", slot), kCardIcon,
                fmt::format(fmt::runtime(translated("Memory Card '{}' could not be written back; its data is "
                                                    "kept in '{}'.")),
                            Path::GetPathFileName(s.path), Path::GetPathFileName(working)),
                10.0f);
        }
    }
    s.path.clear();
    s.size = -1;
    s.ps1 = false;
    s.checksum = 0;
}

// An empty slot reports 0x4000 sectors. The check byte is 0x12 XORed with the low three bytes of
// the sector count: for 0x4000 that is 0x12 ^ 0x00 ^ 0x40 ^ 0x00 = 0x52.
void FileCardBank::GetSizeInfo(u32 slot, CardSizeInfo& info) const {
    const Slot& s = m_slots[slot];
    info.sectorSize = 512;
    info.eraseBlockSectors = 16;
    info.cardSectors = s.file ? static_cast<u32>(s.size / kMcdPageRaw) : 0x4000;
    const u32 c = info.cardSectors;
    info.xorCheck = static_cast<u8>(0x12 ^ (c & 0xFF) ^ ((c >> 8) & 0xFF) ^ ((c >> 16) & 0xFF));
}

// Returns 1 on success and 0 when the seek or the read fails. An empty slot counts as success and
// yields zeros; a size of zero or less leaves `dest` untouched.
s32 FileCardBank::Read(u32 slot, u8* dest, u32 offset, s32 size) {
    Slot& s = m_slots[slot];
    if (size <= 0) return 1;
    if (!s.file) {
        LogDev("(FileMcd) Ignoring attempted read from disabled slot.");
        std::memset(dest, 0, static_cast<size_t>(size));
        return 1;
    }
    if (!seek(s.file, offset)) return 0;
    return std::fread(dest, static_cast<size_t>(size), 1, s.file) == 1 ? 1 : 0;
}

// Returns 1 when done or when there is nothing to do, 0 on a file error. PS1 data replaces the old
// bytes, while other cards behave like flash: the old bytes are read, ANDed with the new ones and
// written back.
s32 FileCardBank::Save(u32 slot, const u8* src, u32 offset, s32 size) {
    Slot& s = m_slots[slot];
    if (!s.file) {
        LogDev("(FileMcd) Ignoring attempted save/write to disabled slot.");
        return 1;
    }
    if (size <= 0) return 1;
    const size_t n = static_cast<size_t>(size);
    // The buffer only grows, so it may hold stale bytes past `n`; everything below uses the first
    // `n` bytes.
    if (m_buffer.size() < n) m_buffer.resize(n);
    if (s.ps1) {
        std::memcpy(m_buffer.data(), src, n);
    } else {
        if (!seek(s.file, offset)) return 0;
        // Flash only clears bits: without the old bytes the new ones cannot be known, so nothing is written.
        if (std::fread(m_buffer.data(), n, 1, s.file) != 1) {
            report_read_failed();
            return 0;
        }
        for (size_t i = 0; i < n; i++) {
            // With old 0xF0 and new 0x3C the result is 0x30. The bits 0x0C would have to go from 0
            // to 1, which needs an erase first, hence the warning.
            const u8 old = m_buffer[i];
            if (src[i] & ~old) LogWarning("(FileMcd) Warning: writing to uncleared data. (%d) [%08X]", slot, offset);
            m_buffer[i] = src[i] & old;
        }
        if (offset == FileMcd::kChecksumOffset) LogWarning("(FileMcd) Warning: checksum sector overwritten. (%d)", slot);
        // The checksum is the XOR of the bytes as stored after the AND, taken in 8-byte words. A
        // full 528-byte page gives 66 words; a rest of fewer than 8 bytes is left out.
        for (size_t w = 0; w + 8 <= n; w += 8) {
            u64 word;
            std::memcpy(&word, m_buffer.data() + w, 8);
            s.checksum ^= word;
        }
    }
    // The read above moved the stream past the range, so it has to be placed at the start again.
    if (!seek(s.file, offset) || std::fwrite(m_buffer.data(), n, 1, s.file) != 1) return 0;
    const s64 now = now_ticks();
    // The difference is taken on integers before the cast, as a float could not tell two current
    // tick counts a few seconds apart. One time serves all slots: at most one notice in five
    // seconds, whichever card is written. It starts at 0, so the first save shows one.
    if (static_cast<float>(now - m_last_notice) / 1e7f > 5.0f) {
        ImGuiManager::QueueOSDMessage(
            fmt::format("MemoryCardSave{}", slot), kCardIcon,
            fmt::format(fmt::runtime(translated("Memory Card '{}' was saved to storage.")),
                        Path::GetPathFileName(s.path)),
            5.0f);
        m_last_notice = now;
    }
    return 1;
}

// Sets a whole raw block to 0xFF, after which Save stores new bytes unchanged, as x & 0xFF = x.
// The offset is a raw byte offset and is used as given, so the caller must pass the start of a
// block.
s32 FileCardBank::EraseBlock(u32 slot, u32 offset) {
    Slot& s = m_slots[slot];
    if (!s.file) {
        LogDev("MemoryCard: Ignoring erase for disabled slot.");
        return 1;
    }
    if (!seek(s.file, offset)) return 0;
    static const std::vector<u8> erased(kMcdEraseBlockRaw, 0xFF);
    return std::fwrite(erased.data(), erased.size(), 1, s.file) == 1 ? 1 : 0;
}

// Other cards answer from the running checksum without touching the file; a PS1 image is read
// through and XORed in 8-byte words. An empty slot, an image below one block or a read error gives
// 0.
u64 FileCardBank::GetCRC(u32 slot) {
    Slot& s = m_slots[slot];
    if (!s.file) return 0;
    if (!s.ps1) return s.checksum;
    constexpr size_t kBlock = 33792;
    if (s.size < static_cast<s64>(kBlock) || !seek(s.file, 0)) return 0;
    std::vector<u8> block(kBlock);
    u64 crc = 0;
    // Whole blocks count: a PS1 image of 131,072 bytes has 3 of them, 101,376 bytes in all.
    for (s64 b = 0; b < s.size / static_cast<s64>(kBlock); b++) {
        if (std::fread(block.data(), kBlock, 1, s.file) != 1) return 0;
        for (size_t w = 0; w < kBlock; w += 8) {
            u64 word;
            std::memcpy(&word, block.data() + w, 8);
            crc ^= word;
        }
    }
    return crc;
}
