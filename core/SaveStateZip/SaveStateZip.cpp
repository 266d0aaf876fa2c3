/*
 * Captures the machine into one buffer, writes that buffer as a zip archive, and loads such an
 * archive back. CaptureState runs the internals and then every unit from Entries() through one
 * stream, noting where each part lies; WriteZip turns these ranges into zip entries and touches no
 * machine state. LoadZip checks version and contents before it changes the machine, then restores
 * the internals, the units and finally the mappings and caches that depend on them. A load that
 * fails after that point resets the machine. The screenshot is optional and can be read on its
 * own.
 */
#include "core/SaveStateZip/SaveStateZip.h"

#include "core/MTGS/MTGS.h"
#include "core/SaveState/SaveState.h"
#include "core/SaveStateZip/SaveStateEntries.h"
#include "core/SaveStateZip/SaveStateInternals.h"
#include "core/SaveStateZip/SaveStatePng.h"
#include "core/SaveStateZip/ZipEntryReader.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/debug/breakpoints/Breakpoints.h"
#include "core/ee/cache/Cache.h"
#include "core/ee/counters/Counters.h"
#include "core/ee/interpreter/Cop0.h"
#include "core/ee/memory/PageProtect.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/GameTlb.h"
#include "core/vu1_thread/VU1Thread.h"
#include "core/ee/vtlb/Vtlb.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/Error.h"
#include "common/Host.h"

#include <fmt/format.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>

namespace {

// The version entry is a 4-byte number followed by this many bytes of text, 36 in all.
// check_version reads the same layout.
constexpr u32 kVersionTextSize = 32;
constexpr const char* kContext = "SaveState";

// Level 0 leaves the choice of level to libzip.
struct ZipMethod {
    s32 method;
    u32 level;
};

// The configured method and level; Zstandard falls back to deflate where libzip cannot write it.
ZipMethod configured_method() {
    // The ratio setting, 0 to 3, indexes these tables; a larger one gives level 0. Type 2 with
    // ratio 2 means Zstandard level 10, or deflate level 7 when Zstandard cannot be written.
    static constexpr u32 kDeflateLevels[] = {1, 5, 7, 9};
    static constexpr u32 kZstdLevels[] = {1, 3, 10, 22};
    const u32 type = EmuConfig.SavestateCompressionType, ratio = EmuConfig.SavestateCompressionRatio;
    switch (type) {
    case 0:
        return {ZIP_CM_STORE, 0};
    case 2:
        // The second argument asks about compressing; a library may be able to read a method that
        // it cannot write.
        if (zip_compression_method_supported(kZipMethodZstd, 1))
            return {kZipMethodZstd, ratio < 4 ? kZstdLevels[ratio] : 0};
        LogInfo("(SaveState) This zip library cannot write Zstandard entries; using deflate.");
        [[fallthrough]];
    case 1:
        return {ZIP_CM_DEFLATE, ratio < 4 ? kDeflateLevels[ratio] : 0};
    default:
        return {ZIP_CM_DEFAULT, 0};
    }
}

// Closes or discards an archive on every road out.
struct ArchiveCloser {
    // Readers set close_on_exit. The writer leaves it false, so that an early return drops the
    // archive without writing to disk. Clearing archive hands the duty back to the function.
    zip_t* archive;
    bool close_on_exit;
    ~ArchiveCloser() {
        if (!archive) return;
        if (close_on_exit && zip_close(archive) != 0) {
            LogError("Failed to close zip file: %d", zip_error_code_zip(zip_get_error(archive)));
            // A failed zip_close leaves the archive open, so it still has to be discarded.
            zip_discard(archive);
        } else if (!close_on_exit) {
            zip_discard(archive);
        }
    }
};

// The source does not copy data: the bytes must stay valid until the archive is closed or
// discarded. With free_data, libzip releases them with free(), so they must come from malloc or
// calloc.
bool add_entry(zip_t* archive, const char* name, const void* data, u64 size, bool free_data, ZipMethod method,
               zip_flags_t name_flags) {
    zip_source_t* source = zip_source_buffer(archive, data, size, free_data ? 1 : 0);
    if (!source) return false;
    const zip_int64_t index = zip_file_add(archive, name, source, name_flags);
    if (index < 0) {
        // Once zip_file_add succeeds the archive owns the source, so it is freed here only on
        // failure.
        zip_source_free(source);
        return false;
    }
    return zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method.method, method.level) ==
           0;
}

std::string version_text() {
    return QOR_VERSION_TEXT[0] ? QOR_VERSION_TEXT : "Unknown";
}

} // namespace

// Lists only the units, in stream order; the version, internals and screenshot entries are not
// among them.
std::vector<std::string> SaveState::EntryNames() {
    std::vector<std::string> names;
    for (const auto& e : Entries())
        names.emplace_back(e->GetFilename());
    return names;
}

// All units write one after another into the same buffer, so an entry is just an offset and a
// size. If the internals end at 1000 and the first unit writes 500 bytes, its entry is offset
// 1000, size 500. Null is returned at the first failure, with the reason in error.
std::unique_ptr<SaveStateData> SaveState::CaptureState(Error* error) {
    auto data = std::make_unique<SaveStateData>();
    data->buffer.resize(kCaptureBufferSize);
    memSavingState s(data->buffer);
    if (!FreezeBios(s)) {
        Error::SetString(error, "FreezeBios() failed");
        return nullptr;
    }
    // A separate Error shows whether a unit left its own message; if not, the general text is
    // used.
    Error internal;
    if (!FreezeInternals(s, &internal)) {
        Error::SetString(error, internal.IsValid() ? internal.GetDescription() : "FreezeInternals() failed");
        return nullptr;
    }
    // Starts at offset 0, so the BIOS block is part of this entry. load_internals therefore calls
    // FreezeBios before FreezeInternals.
    data->entries.push_back({kInternalsEntry, 0, static_cast<u32>(s.GetPosition())});
    for (const auto& entry : Entries()) {
        const u32 start = static_cast<u32>(s.GetPosition());
        if (!entry->FreezeOut(s)) {
            Error::SetString(error, fmt::format("FreezeOut() failed for {}.", entry->GetFilename()));
            return nullptr;
        }
        data->entries.push_back({entry->GetFilename(), start, static_cast<u32>(s.GetPosition()) - start});
    }
    return data;
}

// Null means no picture, either because MTGS is not open or because the snapshot failed. WriteZip
// accepts null and leaves the entry out.
std::unique_ptr<SaveStateScreenshot> SaveState::CaptureScreenshot() {
    if (!MTGS::IsOpen()) return nullptr;
    auto shot = std::make_unique<SaveStateScreenshot>();
    if (!MTGS::SaveMemorySnapshot(kScreenshotWidth, kScreenshotHeight, true, false, &shot->width,
                                  &shot->height, &shot->pixels))
        return nullptr;
    return shot;
}

// libzip reads the buffers only in zip_close, so data and the PNG bytes have to live until then;
// owning data by value ensures that for the capture buffer.
bool SaveState::WriteZip(std::unique_ptr<SaveStateData> data, std::unique_ptr<SaveStateScreenshot> screenshot,
                         const char* path, Error* error) {
    int open_error = 0;
    // With ZIP_TRUNCATE an existing archive counts as empty, so no old entries mix with the new
    // ones.
    zip_t* archive = zip_open(path, ZIP_CREATE | ZIP_TRUNCATE, &open_error);
    if (!archive) {
        zip_error_t ze;
        zip_error_init_with_code(&ze, open_error);
        Error::SetString(error,
                         fmt::format(fmt::runtime(Host::TranslateView(
                                         kContext, "Failed to open zip file '{}' for save state: {}.")),
                                     path, zip_error_strerror(&ze)));
        zip_error_fini(&ze);
        return false;
    }
    ArchiveCloser closer{archive, false};
    const auto fail = [&] {
        Error::SetString(
            error,
            fmt::format(fmt::runtime(Host::TranslateView(kContext, "Failed to save state to zip file '{}'.")),
                        path));
        return false;
    };

    // Allocated with calloc because libzip frees it. The zero fill pads the text, and copying at
    // most 31 bytes leaves a terminator in the 32-byte field.
    auto* version = static_cast<u8*>(std::calloc(4 + kVersionTextSize, 1));
    if (!version) return fail();
    const u32 v = SaveStateVersion;
    std::memcpy(version, &v, 4);
    const std::string text = version_text();
    std::memcpy(version + 4, text.data(), std::min<size_t>(text.size(), kVersionTextSize - 1));
    if (!add_entry(archive, kVersionEntry, version, 4 + kVersionTextSize, true, {ZIP_CM_STORE, 0},
                   ZIP_FL_ENC_UTF_8))
        return fail();

    const ZipMethod method = configured_method();
    for (const SaveStateData::Entry& e : data->entries) {
        // A unit that wrote nothing gets no entry. On load it counts as missing and, if it is not
        // required, receives a null file.
        if (e.size == 0) continue;
        if (!add_entry(archive, e.name.c_str(), data->buffer.data() + e.offset, e.size, false, method,
                       ZIP_FL_ENC_UTF_8))
            return fail();
    }

    // Declared at function level because the archive refers to its bytes until zip_close.
    std::vector<u8> png;
    if (screenshot) {
        // A picture that cannot be encoded fails the whole save. PNG data is already compressed,
        // so the entry below is stored as it is.
        if (!EncodeScreenshotPng(screenshot->width, screenshot->height, screenshot->pixels, &png))
            return fail();
        if (!add_entry(archive, kScreenshotEntry, png.data(), png.size(), false, {ZIP_CM_STORE, 0}, 0))
            return fail();
    }

    // Taken from the closer first, since zip_close frees the archive on success and the closer
    // would otherwise discard it a second time.
    closer.archive = nullptr;
    // The file is really written here, so errors such as a full disk show up only now. After a
    // failure the archive is still valid, which lets zip_strerror read the reason before the
    // discard.
    if (zip_close(archive) != 0) {
        Error::SetString(error, fmt::format(fmt::runtime(Host::TranslateView(
                                                kContext, "Failed to save state to zip file '{}': {}.")),
                                            path, zip_strerror(archive)));
        zip_discard(archive);
        return false;
    }
    return true;
}

namespace {

// Fills text and missing only when opening fails. missing separates an absent file from a damaged
// or unreadable one, so the user gets a different message.
zip_t* open_for_reading(const std::string& path, std::string* text, bool* missing) {
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive) return archive;
    zip_error_t ze;
    zip_error_init_with_code(&ze, code);
    *text = zip_error_strerror(&ze);
    zip_error_fini(&ze);
    *missing = code == ZIP_ER_NOENT;
    return nullptr;
}

// Null when the archive has no entry of that name; callers treat this like an entry that cannot be
// opened.
std::unique_ptr<ZipEntryReader> open_entry(zip_t* archive, const char* name) {
    const zip_int64_t index = zip_name_locate(archive, name, 0);
    if (index < 0) return nullptr;
    return ZipEntryReader::Open(archive, static_cast<u64>(index));
}

// The upper 16 bits of the version must match and the whole number may not be newer. If the
// running version were 0x00050003, then 0x00050002 would load, while 0x00050004 and 0x00040003
// would be refused.
bool check_version(zip_t* archive, Error* error) {
    auto file = open_entry(archive, SaveState::kVersionEntry);
    u32 version = 0;
    if (!file || file->Read(&version, 4) != 4) {
        Error::SetString(error, "Savestate file does not contain version indicator.");
        return false;
    }
    char text[kVersionTextSize + 1] = {};
    // The text only serves the message, so a short one does not fail the check.
    if (file->Read(text, kVersionTextSize) != kVersionTextSize) std::strcpy(text, "Unknown");
    text[kVersionTextSize - 1] = 0;
    if (version > SaveStateVersion || (version >> 16) != (SaveStateVersion >> 16)) {
        Error::SetString(
            error, fmt::format(fmt::runtime(Host::TranslateView(
                                   kContext, "This save state was made by an incompatible version ({0}); "
                                             "load it with that version and save in the game instead.")),
                               text));
        return false;
    }
    return true;
}

// Missing internals are noted but do not end the search, so the log still lists the units. The
// first missing required unit does end it; a missing optional one is only logged.
bool all_components_present(zip_t* archive) {
    const auto found = [&](const char* name) { return zip_name_locate(archive, name, 0) >= 0; };
    bool ok = found(SaveState::kInternalsEntry);
    if (ok)
        LogDevColour(LogColour::Green, " ... found '%s'", SaveState::kInternalsEntry);
    else
        LogInfoColor(LogColour::Red, " ... not found '%s'!", SaveState::kInternalsEntry);
    for (const auto& e : SaveState::Entries()) {
        if (found(e->GetFilename())) {
            LogDevColour(LogColour::Green, " ... found '%s'", e->GetFilename());
            continue;
        }
        if (!e->IsRequired()) {
            LogDevColour(LogColour::Red, " ... not found '%s'!", e->GetFilename());
            continue;
        }
        LogInfoColor(LogColour::Red, " ... not found '%s'!", e->GetFilename());
        return false;
    }
    return ok;
}

// The declared size is checked before memory is reserved for it, and a read that returns fewer
// bytes fails. error is filled only when a unit has its own message; otherwise LoadZip supplies
// one.
bool load_internals(zip_t* archive, Error* error) {
    const zip_int64_t index = zip_name_locate(archive, SaveState::kInternalsEntry, 0);
    zip_stat_t st;
    zip_stat_init(&st);
    // No larger than the capture buffer that wrote it.
    if (index < 0 || zip_stat_index(archive, static_cast<u64>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE) || st.size > SaveState::kCaptureBufferSize)
        return false;
    auto file = ZipEntryReader::Open(archive, static_cast<u64>(index));
    if (!file) return false;
    std::vector<u8> bytes(static_cast<size_t>(st.size));
    if (file->Read(bytes.data(), bytes.size()) != static_cast<s64>(bytes.size())) return false;
    memLoadingState s(bytes);
    return SaveState::FreezeBios(s) && SaveState::FreezeInternals(s, error);
}

// Brings derived state in line with what was loaded. old_tlb must be a copy made before the load,
// because the global tlb already holds the new entries.
void finish_load(const TlbEntry (&old_tlb)[kTlbEntries]) {
    CacheClear();
    for (u32 i = 0; i < kTlbEntries; ++i) {
        if (std::memcmp(&old_tlb[i], &tlb.entries[i], sizeof(TlbEntry)) == 0) continue;
        // The old entry names the mapping to remove, and the loaded one the mapping to set up.
        // Slots that are equal byte for byte keep their mapping.
        UnmapTLB(old_tlb[i]);
        MapTLB(tlb.entries[i]);
    }
    if (VtlbTlbGameFix()) GameTlbPreload();
    // The breakpoint the CPUs were to pass once belongs to the run before the load.
    BreakPointsClearSkipFirst(static_cast<u32>(DebugCpu::Both));
    UpdateVSyncRate(true);
    // A scan of guest memory that waits for the game to run finds it running in the loaded state.
    if (VMManager::HasElfStarted()) R5900SymbolImporter::OnElfLoadedInMemory();
}

} // namespace

// Up to the component check a failure leaves the machine as it was. From the internals on, live
// state is overwritten piece by piece, so each failure resets the machine instead of letting it
// run half loaded.
bool SaveState::LoadZip(const std::string& path, Error* error) {
    std::string zip_text;
    bool missing = false;
    zip_t* archive = open_for_reading(path, &zip_text, &missing);
    if (!archive) {
        LogError("Failed to open zip file '%s' for save state load: %s", path.c_str(), zip_text.c_str());
        Error::SetString(error, missing ? std::string("Savestate file does not exist.")
                                        : "Savestate zip error: " + zip_text);
        return false;
    }
    // Declared before the entry readers, so they are destroyed before the archive they read from
    // is closed.
    ArchiveCloser closer{archive, true};
    if (!check_version(archive, error)) return false;
    if (!all_components_present(archive)) {
        Error::SetString(error, "Some required components were not found or are incomplete.");
        return false;
    }

    // Both threads must have finished their work before the state they use is replaced.
    if (qor::vu::VU1ThreadInUse()) qor::vu::VU1ThreadWaitVU1();
    if (MTGS::IsOpen()) MTGS::WaitGS();
    TlbEntry old_tlb[kTlbEntries];
    // FreezeInternals overwrites tlb, and finish_load needs the earlier entries to undo their
    // mappings.
    std::memcpy(old_tlb, tlb.entries, sizeof old_tlb);
    PageProtectResetAll();
    if (Cpu) Cpu->Reset();

    Error internal;
    if (!load_internals(archive, &internal)) {
        Error::SetString(error, internal.IsValid()
                                    ? internal.GetDescription()
                                    : std::string("Save state corruption in internal structures."));
        VMManager::Reset();
        return false;
    }
    for (const auto& entry : Entries()) {
        const zip_int64_t index = zip_name_locate(archive, entry->GetFilename(), 0);
        if (index < 0) {
            // Only units that are not required can be missing at this point, so the result is not
            // consulted. The call still tells the unit that the state holds nothing for it.
            entry->FreezeIn(nullptr);
            continue;
        }
        auto file = ZipEntryReader::Open(archive, static_cast<u64>(index));
        if (!file || !entry->FreezeIn(file.get())) {
            Error::SetString(error, fmt::format("Save state corruption in {}.", entry->GetFilename()));
            VMManager::Reset();
            return false;
        }
    }
    finish_load(old_tlb);
    return true;
}

// Neither checks the version nor touches the machine, so the picture of a state that cannot be
// loaded can still be shown.
bool SaveState::ReadScreenshotFromZip(const std::string& path, u32* width, u32* height,
                                      std::vector<u32>* pixels) {
    std::string zip_text;
    bool missing = false;
    zip_t* archive = open_for_reading(path, &zip_text, &missing);
    if (!archive) {
        LogError("Failed to open zip file '%s' for save state screenshot: %s", path.c_str(),
                 zip_text.c_str());
        return false;
    }
    ArchiveCloser closer{archive, true};
    const zip_int64_t index = zip_name_locate(archive, kScreenshotEntry, 0);
    zip_stat_t st;
    zip_stat_init(&st);
    // A PNG no larger than the writer's picture would be stored uncompressed.
    constexpr u64 kLargestPng = 64ull * 1024 * 1024;
    // The size is tested before ReadAll takes the whole entry into memory.
    if (index < 0 || zip_stat_index(archive, static_cast<u64>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE) || st.size > kLargestPng)
        return false;
    auto file = ZipEntryReader::Open(archive, static_cast<u64>(index));
    std::vector<u8> png;
    if (!file || !file->ReadAll(&png)) return false;
    return DecodeScreenshotPng(png, width, height, pixels);
}

// backup matters only together with a slot. The translated text is a run-time format string, so a
// translation has to keep placeholders that fit the arguments: two with a slot, one without.
void ReportLoadStateError(const std::string& message, std::optional<s32> slot, bool backup) {
    std::string text;
    if (slot)
        text = fmt::format(
            fmt::runtime(Host::TranslateView(kContext, backup ? "Failed to load state from backup slot {}: {}"
                                                              : "Failed to load state from slot {}: {}")),
            *slot, message);
    else
        text = fmt::format(fmt::runtime(Host::TranslateView(kContext, "Failed to load state: {}")), message);
    ImGuiManager::QueueOSDMessage("LoadState", "\uF071", text, 10.0f);
}

void ReportSaveStateError(const std::string& message, std::optional<s32> slot) {
    std::string text;
    if (slot)
        text = fmt::format(fmt::runtime(Host::TranslateView(kContext, "Failed to save state to slot {}: {}")),
                           *slot, message);
    else
        text = fmt::format(fmt::runtime(Host::TranslateView(kContext, "Failed to save state: {}")), message);
    ImGuiManager::QueueOSDMessage("SaveState", "\uF071", text, 10.0f);
}
