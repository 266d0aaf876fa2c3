#pragma once
// The file cards of the eight linear slots: one image file each in the memory-card folder, read and
// written in raw 528-byte pages (PS1 images in plain bytes). Raw images without spare bytes (".bin",
// ".mc2") live as a working copy with the codes added while open and are written back at close.

#include "core/SIO/Memcard/FileMcd.h"

#include <array>
#include <cstdio>
#include <string>
#include <vector>

class FileCardBank {
public:
    FileCardBank() = default;
    // Every open card is closed, and so written back, on every way out of the program.
    ~FileCardBank();
    FileCardBank(const FileCardBank&) = delete;
    FileCardBank& operator=(const FileCardBank&) = delete;

    void Open();
    void Close();

    bool IsPresent(u32 slot) const { return m_slots[slot].file != nullptr; }
    bool IsPSX(u32 slot) const { return m_slots[slot].ps1; }
    void GetSizeInfo(u32 slot, CardSizeInfo& info) const;
    s32 Read(u32 slot, u8* dest, u32 offset, s32 size);
    s32 Save(u32 slot, const u8* src, u32 offset, s32 size);
    s32 EraseBlock(u32 slot, u32 offset);
    u64 GetCRC(u32 slot);
    const std::string& Path(u32 slot) const { return m_slots[slot].path; }

    // The image a raw card lives in while open.
    static std::string WorkingCopyPath(const std::string& path) { return path + "x"; }
    static bool IsRawImagePath(const std::string& path);

private:
    struct Slot {
        std::FILE* file = nullptr;
        s64 size = -1;
        std::string path;
        u64 checksum = 0;
        bool ps1 = false;
    };
    void OpenSlot(u32 slot);
    // At exit nothing but the files is touched.
    void CloseSlot(u32 slot, bool at_exit);

    std::array<Slot, 8> m_slots;
    std::vector<u8> m_buffer;
    s64 m_last_notice = 0;
};

FileCardBank& FileCards();
