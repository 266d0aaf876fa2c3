/*
 * Draws the settings row for the hard disk image and runs the chain of dialogs behind it. A press
 * lists the images in the data folder, with entries to clear the setting, browse for a file or
 * create a new image; creating leads on to a size choice, a typed size and an overwrite question
 * where needed. Each path that changes the setting ends in write_hdd_file, at once for an existing
 * image and after the worker's success for a new one. The dialogs answer in later frames, so the
 * store is remembered as an EditTarget when the list opens and copied from callback to callback.
 */
#include "core/ImGui/settings/hdd_image_selection.h"
#include "core/ImGui/settings/settings_icons.h"

#include "core/FullscreenUI/FullscreenUIHddCreate.h"
#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"

#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/HostSettings.h"
#include "common/Path.h"
#include "common/SettingsInterface.h"

#include <fmt/format.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace FullscreenUI {
namespace {

constexpr const char* kSection = "DEV9/Hdd";
constexpr const char* kKey = "HddFile";
// This and the next mark the two action entries in the value list, where the other entries hold a
// path or, for "None", an empty string.
constexpr const char* kBrowse = "__browse__";
constexpr const char* kCreate = "__create__";
// 120 * 2^30 bytes. An image of exactly this size still counts as LBA28, in line with the creation
// side, where LBA48 starts at 121.
constexpr s64 kLba28Limit = 128849018880; // 120 GiB
constexpr const char* kHddIcon = "\uF0A0";
constexpr const char* kWarningIcon = "\uF071";

// One entry of the size dialog. The dialog answers with an index into kSizes, so its options must
// keep the array's order; a negative size asks for a typed one.
struct SizeOption {
    const char* label;
    s32 gb;
};
constexpr std::array<SizeOption, 5> kSizes = {{
    {"40 GB (Recommended)", 40},
    {"80 GB", 80},
    {"120 GB (Max LBA28)", 120},
    {"200 GB", 200},
    {"Custom...", -1},
}};

// An empty path is valid here and is what "None" stores.
void write_hdd_file(const EditTarget& target, const std::string& path) {
    ApplyEdit(target, [&](SettingsInterface& si) { si.SetStringValue(kSection, kKey, path.c_str()); });
}

// The settings lock is held while the worker starts, as around every write of this row; the image's name
// is written by the worker's success step.
void start_creation(const EditTarget& target, const std::string& path, int size_gb) {
    auto lock = Host::LockSettings();
    // The test for 121 matches HddImageFileName, so the flag and the file's name agree: 120 gives
    // false and LBA28, 200 gives true and LBA48. The success step holds its own copies, as it runs
    // after this function has returned.
    HddCreateInProgress::StartCreation(path, size_gb, size_gb >= 121,
                                       [target, path] { write_hdd_file(target, path); });
}

// The name depends on the size alone, so a second image of the same size meets the first one's
// file: 40 always gives DEV9hdd_40GB_LBA28.raw. An existing file is replaced only after a "Yes"; a
// "No" leaves file and setting as they are.
void create_at_size(const EditTarget& target, int size_gb) {
    const std::string name = HddImageFileName(size_gb);
    const std::string path = Path::CombinePath(EmuFolders::DataRoot, name);
    if (!FileSystem::FileExists(path.c_str())) {
        start_creation(target, path, size_gb);
        return;
    }
    ImGuiFullscreen::OpenConfirmMessageDialog(
        IconText(kWarningIcon, "File Already Exists"),
        fmt::format(fmt::runtime(Tr("HDD image '{}' already exists. Do you want to overwrite it?")), name),
        [target, path, size_gb](bool yes) {
            if (yes) start_creation(target, path, size_gb);
        },
        true, "\uF00C Yes", "\uF00D No");
}

// Empty text ends it without a message. Text that is no number and a number out of range get a
// toast each and change nothing; both ends count, so 40 and 2000 pass while 39 and 2001 do not.
void custom_size(const EditTarget& target, const std::string& text) {
    if (text.empty()) return;
    const std::optional<s32> size = ParseIntEntry(text);
    if (!size) {
        ImGuiFullscreen::ShowToast(kWarningIcon, Tr("Invalid size. Please enter a number between 40 and 2000."), 10.0f);
        return;
    }
    if (*size < 40 || *size > 2000) {
        ImGuiFullscreen::ShowToast(kWarningIcon, Tr("HDD size must be between 40 GB and 2000 GB."), 10.0f);
        return;
    }
    create_at_size(target, *size);
}

void open_size_choice(const EditTarget& target) {
    ImGuiFullscreen::ChoiceDialogOptions options;
    for (const SizeOption& s : kSizes) options.emplace_back(s.label, false);
    ImGuiFullscreen::OpenChoiceDialog(IconText(kHddIcon, "Select HDD Size"), false, std::move(options),
                                      [target_held = target](s32 index, const std::string&, bool) {
                                          // Closing destroys this callback: what it needs is copied first.
                                          const EditTarget target = target_held;
                                          if (index < 0 || static_cast<size_t>(index) >= kSizes.size()) {
                                              ImGuiFullscreen::CloseChoiceDialog();
                                              return;
                                          }
                                          const s32 gb = kSizes[static_cast<size_t>(index)].gb;
                                          // A listed size goes straight to creation; only the -1
                                          // of "Custom..." gets past this to the input dialog.
                                          if (gb > 0) {
                                              create_at_size(target, gb);
                                              ImGuiFullscreen::CloseChoiceDialog();
                                              return;
                                          }
                                          ImGuiFullscreen::CloseChoiceDialog();
                                          ImGuiFullscreen::OpenInputStringDialog(
                                              IconText(kHddIcon, "Custom HDD Size"),
                                              Tr("Enter custom HDD size in gigabytes (40–2000):"), std::string(),
                                              IconText("\uF00C", "Create"),
                                              [target](std::string text) { custom_size(target, text); }, "40",
                                              ImGuiFullscreen::InputFilterType::Digits);
                                      });
}

void open_file_selector(const EditTarget& target) {
    ImGuiFullscreen::OpenFileSelector(
        IconText(Icons::kFolderOpen, "Select HDD Image File"), false,
        [target](const std::string& path) {
            // An empty path means that no file was chosen, and the setting keeps its value.
            if (path.empty()) return;
            write_hdd_file(target, path);
            ImGuiFullscreen::ShowToast(
                kHddIcon, fmt::format(fmt::runtime(Tr("Selected HDD image: {}")), Path::GetPathFileName(path)), 10.0f);
        },
        {"*.raw", "*"}, EmuFolders::DataRoot);
}

// Options and values are filled in step, since the answer is an index used on both. With two
// images found, 0 is "None", 1 and 2 are the images, 3 is "Browse..." and 4 is "Create New...".
void open_image_choice(SettingsInterface* bsi, const char* title, const std::string& current) {
    ImGuiFullscreen::ChoiceDialogOptions options;
    std::vector<std::string> values;
    options.emplace_back(Tr("None"), current.empty());
    values.emplace_back();
    std::vector<FileSystemFindData> found;
    FileSystem::FindFiles(EmuFolders::DataRoot.c_str(), "*.raw", FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_HIDDEN_FILES,
                          &found);
    for (const FileSystemFindData& f : found) {
        const s64 size = FileSystem::GetPathFileSize(f.FileName.c_str());
        // Skips empty files and those whose size cannot be read, before either list is touched, so
        // the two stay aligned.
        if (size <= 0) continue;
        // The whole path is compared, so a current image from another folder leaves no entry
        // marked.
        options.emplace_back(HddImageLabel(Path::GetPathFileName(f.FileName), size), current == f.FileName);
        values.push_back(f.FileName);
    }
    options.emplace_back(Tr("Browse..."), false);
    values.emplace_back(kBrowse);
    options.emplace_back(Tr("Create New..."), false);
    values.emplace_back(kCreate);
    ImGuiFullscreen::OpenChoiceDialog(
        title, false, std::move(options),
        [values = std::move(values), target_held = RememberEditTarget(bsi)](s32 index, const std::string&, bool) {
            if (index < 0 || static_cast<size_t>(index) >= values.size()) {
                ImGuiFullscreen::CloseChoiceDialog();
                return;
            }
            // Closing destroys this callback: what it needs is copied first.
            const std::string v = values[static_cast<size_t>(index)];
            const EditTarget target = target_held;
            ImGuiFullscreen::CloseChoiceDialog();
            // The two markers are sorted out first; what remains is a path or the empty string of
            // "None", and both are written as they are.
            if (v == kBrowse)
                open_file_selector(target);
            else if (v == kCreate)
                open_size_choice(target);
            else
                write_hdd_file(target, v);
        });
}

} // namespace

// The shift divides by 2^30 and drops the rest: 42949672960 bytes show as 40 GB, and a file under
// 1 GiB shows as 0 GB.
std::string HddImageLabel(std::string_view file_name, s64 size) {
    return fmt::format("{} ({} GB, {})", file_name, size >> 30, size > kLba28Limit ? "LBA48" : "LBA28");
}

std::string HddImageFileName(int size_gb) {
    return fmt::format("DEV9hdd_{}GB_{}.raw", size_gb, size_gb >= 121 ? "LBA48" : "LBA28");
}

// Draws nothing without a store. The row shows the file name alone, while the full path is what is
// stored and compared.
void DrawHddImageSelection(SettingsInterface* bsi, const char* title, const char* summary, bool enabled) {
    if (!bsi) return;
    std::string current;
    bsi->GetStringValue(kSection, kKey, &current);
    const std::string shown = current.empty() ? Tr("None") : std::string(Path::GetPathFileName(current));
    if (ImGuiFullscreen::MenuButtonWithValue(title, summary, shown.c_str(), enabled, 50.0f, ImGuiFullscreen::LargeFont(),
                                             ImGuiFullscreen::MediumFont()))
        open_image_choice(bsi, title, current);
}

} // namespace FullscreenUI
