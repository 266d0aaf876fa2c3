#pragma once
// The in-window disc-image browser (places, folders, each entry's kind), the system-dialog result hand-over
// and dropped files; everything ends in the setup model's choose_image.
#include "setup/model/setup_model.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace qor_setup {

struct BrowserEntry {
    std::filesystem::path path;
    std::string name; // sanitized display text
    bool is_folder = false;
};

struct BrowserViewRow {
    std::string name;
    std::string description;
    bool is_folder = false;
    bool selected = false;
    bool enabled = true;
};

struct BrowserView {
    std::string title;
    std::vector<BrowserViewRow> rows;
    std::string message;
};

struct DialogResult {
    bool no_dialog = false;
    std::string path; // empty: cancelled
    uint64_t serial = 0;
};

inline constexpr const char* kFolderUnreadable = "This folder can't be read.";
inline constexpr const char* kFolderEmpty = "This folder is empty.";
inline constexpr const char* kPlacesTitle = "Places";
// A path of this many bytes or more is one the system's file calls refuse: never listed, opened or picked.
inline constexpr size_t kLongestPathBytes = 4096;

class DiscBrowser {
public:
    explicit DiscBrowser(std::vector<std::filesystem::path> places, std::filesystem::path display_home = {});

    void list_folder(const std::filesystem::path& folder);
    void show_places();
    // One navigation command; a picked path is left in picked.
    void apply(NavCommand command);
    BrowserView view();
    size_t row_count() const { return at_places ? places.size() : entries.size(); }
    void follow_cursor();
    std::string description(const BrowserEntry& entry);
    bool is_current_or_parent(const std::filesystem::path& path) const;

    std::vector<std::filesystem::path> places;
    bool at_places = true;
    std::filesystem::path folder;
    std::vector<BrowserEntry> entries;
    std::string message;
    size_t cursor = 0;
    size_t scroll = 0;
    size_t page = 12;
    std::map<std::string, uint32_t> kind_cache;
    std::map<std::string, bool> truncation_cache;
    // Folders that are the listed folder or one above it, found once per listing.
    std::map<std::string, bool> parent_cache;
    std::optional<std::string> picked;
    std::filesystem::path display_home;

private:
    std::string shown_path(const std::filesystem::path& path) const;
    uint32_t kind_of(const BrowserEntry& entry);
    bool links_back(const BrowserEntry& entry);
    // A folder of a kind other than a game folder that is the listed folder or one above it, or an entry whose
    // path is too long to be reached: shown, but neither opened nor picked.
    bool unusable(const BrowserEntry& entry);
};

// The one browser of the process, with the system-dialog serial shared with the dialog's callback thread.
class DiscBrowserHolder {
public:
    bool open() const { return browser_ != nullptr; }
    DiscBrowser* browser() { return browser_.get(); }
    void open_browser();
    void close_browser() { browser_.reset(); }
    void set_places(std::vector<std::filesystem::path> places) { place_override_ = std::move(places); }
    // Paths under home are shown from "~", so a browser over a made-up home reads the same in every run.
    void set_display_home(std::filesystem::path home) { display_home_ = std::move(home); }
    std::optional<std::string> command(NavCommand command);
    bool take_command(SetupModel& model, NavCommand command, bool close);
    void click_row(SetupModel& model, int index, bool activate);
    bool handle_request(ActionKind kind, const std::function<void(uint64_t)>& start_dialog);
    uint64_t next_dialog_serial();
    void advance_dialog_serial();
    void deliver_dialog_result(DialogResult result);
    std::optional<DialogResult> take_dialog_result();
    void apply_dialog_result(SetupModel& model, const DialogResult& result);
    void drop_file(SetupModel& model, const std::string& path);

private:
    std::unique_ptr<DiscBrowser> browser_;
    std::vector<std::filesystem::path> place_override_;
    std::filesystem::path display_home_;
    std::mutex lock_;
    uint64_t dialog_serial_ = 0;
    std::optional<DialogResult> pending_;
};

DiscBrowserHolder& disc_browser();
// The places before any override: the usual disc folders, then the root folder.
std::vector<std::filesystem::path> browser_places(std::vector<std::filesystem::path> places);
// The entry order: folders first, then names compared ASCII-lower-cased, then as they are.
bool browser_entry_before(const BrowserEntry& a, const BrowserEntry& b);
const char* kind_description(uint32_t kind);
bool path_too_long(const std::filesystem::path& path);
// A disc image shorter than the volume its primary descriptor declares.
bool disc_image_truncated(const std::filesystem::path& path);

} // namespace qor_setup
