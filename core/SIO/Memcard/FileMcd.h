#pragma once
// The card interface the serial ports and the card protocol call for the eight linear slots (a file
// card, a folder card or nothing in each), the opening and closing of all cards, the swap of ports 1 and
// 2, and the card management of the settings pages.

#include "common/Types.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

enum class CardType : u32 { Empty = 0, File = 1, Folder = 2 };
enum class CardFileType : u32 { Other = 0, Ps2_8MB, Ps2_16MB, Ps2_32MB, Ps2_64MB, Ps1_128KB };

struct CardSizeInfo {
    u16 sectorSize = 0;
    u16 eraseBlockSectors = 0;
    u32 cardSectors = 0;
    u8 xorCheck = 0;
};

struct CardListEntry {
    std::string name;
    std::string path;
    s64 modified = 0;
    CardType type = CardType::Empty;
    CardFileType fileType = CardFileType::Other;
    u32 size = 0;
    bool formatted = false;
};

namespace FileMcd {

inline constexpr u32 kPs1CardSize = 0x20000;
inline constexpr u32 kChecksumOffset = 0x210;

bool IsPresent(u32 port, u32 slot);
void GetSizeInfo(u32 port, u32 slot, CardSizeInfo& info);
bool IsPSX(u32 port, u32 slot);
s32 Read(u32 port, u32 slot, u8* dest, u32 offset, s32 size);
s32 Save(u32 port, u32 slot, const u8* src, u32 offset, s32 size);
s32 EraseBlock(u32 port, u32 slot, u32 offset);
u64 GetCRC(u32 port, u32 slot);
void NextFrame(u32 port, u32 slot);
void NextFrameAll();
// The linear slot when the slot's folder card was re-indexed, else -1.
int ReIndex(u32 port, u32 slot, const std::string& filter);

void ReopenAll(const std::string& filter);
void CloseAll();
// Opens every card with the filter the folder cards keep, without the re-index of `ReopenAll`.
void OpenAll();
void CancelAutoEject();
void DetectCardTypes();

std::string GetDefaultName(u32 slot);
std::vector<CardListEntry> ListAvailableCards(bool include_in_use);
std::optional<CardListEntry> GetCardInfo(const std::string& name);
bool CreateNewCard(const std::string& name, CardType type, CardFileType file_type);
bool IsFormatted(std::FILE* fp);
bool IsFolderCard(const std::string& path);

} // namespace FileMcd
