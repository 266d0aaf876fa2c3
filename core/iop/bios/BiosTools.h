#pragma once
// BIOS dumps: recognised by walking the ROM's file directory (RESET, ROMVER, EXTINFO), found in the BIOS
// folder when the configured one is missing, staged with their ROM1/ROM2 companions and copied into the
// EE memory's ROM areas at each reset.

#include "common/Types.h"

#include <cstdio>
#include <string>
#include <vector>

extern u32 BiosVersion;
extern u32 BiosRegion;
extern std::string BiosDescription;
extern std::string BiosZone;
extern std::string BiosSerial;
extern std::string BiosPath;
extern u32 BiosChecksum;
extern bool biosLacksOsd;
// The staging buffer: 4 MiB of ROM, then ROM1 and ROM2 when they were found.
extern std::vector<u8> BiosRomImage;

// Where the BIOS lives; a stand-in for the VM manager's folder settings.
struct BiosLocation {
    std::string folder;
    std::string fileName;
};
extern BiosLocation biosLocation;

namespace BiosTools {
bool IsBiosImage(const std::string& path, u32& version, std::string& description, u32& region, std::string& zone);
}
bool LoadBiosVersion(std::FILE* fp, u32& version, std::string& description, u32& region, std::string& zone,
                     std::string& serial);
std::string FindBiosImage();
bool LoadBIOS();
void LoadExtraRom(const char* name, u32 offset);
void CopyBIOSToMemory();
