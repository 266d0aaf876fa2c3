#pragma once
// The patch engine: the line format of patch files, cheat files and the database's patch texts, the groups
// and commands it builds, the extended multi-line codes, the activation of groups for the running game,
// the boot and continuous passes over EE and IOP memory, the dynamic patches applied while the EE recompiler
// compiles, and the patch sources (folders and the built-in "patches.zip").

#include "core/GameDatabase/DynamicPatch.h"

#include "common/Types.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class MemoryInterface;

namespace Patch {

enum PatchPlace : u8 { PPT_ONCE_ON_LOAD = 0, PPT_CONTINUOUSLY = 1, PPT_COMBINED_0_1 = 2, PPT_ON_LOAD_OR_WHEN_ENABLED = 3 };
enum PatchCpu : u8 { CPU_EE = 0, CPU_IOP = 1 };
enum PatchType : u8 { BYTE_T = 0, SHORT_T, WORD_T, DOUBLE_T, EXTENDED_T, SHORT_BE_T, WORD_BE_T, DOUBLE_BE_T, BYTES_T };

struct PatchCommand {
    PatchPlace place = PPT_ONCE_ON_LOAD;
    PatchCpu cpu = CPU_EE;
    PatchType type = BYTE_T;
    u32 addr = 0;
    u64 data = 0;
    // Only for "bytes": data is their number.
    std::unique_ptr<u8[]> bytes;

    std::string ToString() const;
};

struct PatchGroup {
    std::string name;
    std::optional<float> override_aspect_ratio;
    std::optional<u8> override_interlace_mode;
    std::vector<PatchCommand> patches;
    std::vector<DynamicPatch> dpatches;
};
using PatchList = std::vector<PatchGroup>;

struct PatchListing {
    std::string name;
    std::string description;
    std::string author;
    std::optional<u8> place;
};

// The text's groups appended to the list; answers how many the list grew by.
u32 LoadGroupsFromText(PatchList& list, std::string_view text);
void ReadPatchListings(std::vector<PatchListing>& listings, std::string_view text, u32* ungrouped_count = nullptr);
bool HasUngroupedPatch(std::string_view text);

// The state a run of extended codes carries from line to line.
struct ExtendedState {
    u32 skip_count = 0;
    u32 iteration_count = 0;
    u32 iteration_increment = 0;
    u32 pending_kind = 0;
    u32 pending_address = 0;
    u32 pointer_size = 0;
    bool null_pointer = false;
};
void ApplyExtendedCommand(const PatchCommand& command, MemoryInterface& ee, ExtendedState& state);
void ApplyCommand(const PatchCommand& command, MemoryInterface& ee, MemoryInterface& iop, ExtendedState& state);

// What the engine reaches of the machine around it; the machine's owner installs it. Without memories the
// passes write nothing; without the others hardcore mode is off and nothing is recompiled.
struct Hooks {
    MemoryInterface* ee = nullptr;
    MemoryInterface* iop = nullptr;
    bool (*is_hardcore)() = nullptr;
    void (*reset_ee_provider)() = nullptr;
    // The host mapping of an EE physical address (for dynamic patches' pattern reads), and the EE's own write.
    u8* (*host_pointer)(u32 paddr) = nullptr;
    void (*write32)(u32 address, u32 value) = nullptr;
};
void SetHooks(const Hooks& hooks);
const Hooks& GetHooks();

void RefreshActivePatches(bool reload_enabled_list, bool verbose, bool verbose_if_changed, bool apply_new);
u32 EnablePatches(const PatchList& groups, const std::vector<std::string>& enabled,
                  const std::vector<std::string>* newly_enabled);
void ApplyBootPatches();
void ApplyContinuousPatches();
void ApplyDynamicPatches(u32 pc);
void ApplySettingOverrides();
bool RereadPatchAffectingSettings();
u32 GetGameDbPatchCount();
u32 GetGamePatchCount();
u32 GetCheatPatchCount();
u32 GetAllPatchCount();
void Unload();

// The three group lists of the running game, read-only, for the settings pages and the tests.
const PatchList& GameDbGroups();
const PatchList& GamePatchGroups();
const PatchList& CheatGroups();

std::string MakePatchFileName(std::string_view serial, u32 crc, bool with_serial, bool wildcard, bool all_crcs);
std::vector<std::string> FindPatchFiles(std::string_view serial, u32 crc, bool cheats, bool all_crcs);
bool OpenPatchesZip();
std::optional<std::string> ReadPatchesZipEntry(std::string_view name);
void LoadPatchFile(std::string_view name, std::string_view text);
void ReloadForGame(const std::string& serial, u32 crc, bool reload_files, bool reload_enabled_list, bool verbose,
                   bool verbose_if_changed);
std::vector<PatchListing> ListPatchesForSettings(std::string_view serial, u32 crc, bool cheats, bool all_crcs,
                                                 u32* ungrouped_count);

} // namespace Patch
