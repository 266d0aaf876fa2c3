/*
 * Lets the user walk from a list of places through folders to a disc image or game folder, and
 * hands the chosen path to the setup model. DiscBrowser keeps the listing, cursor and scroll
 * position; navigation changes them and may leave a choice in picked, while view builds the rows
 * of the visible page. DiscBrowserHolder owns the browser and closes it once a choice is made. It
 * also numbers system dialogs, so that an answer overtaken by a newer dialog, an opened browser or
 * a dropped file is discarded. Its lock covers the serial and the pending answer, not the browser
 * itself.
 */
#include "setup/browser/disc_browser.h"

#include "setup/disc/disc_locate.h"
#include "setup/disc/disc_path_check.h"
#include "setup/disc/path_text.h"
#include "setup/texts/setup_texts.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace qor_setup {
namespace fs = std::filesystem;
namespace {

constexpr uint64_t kVolumeDescriptorOffset = 32768;
// The descriptor's offset plus its one sector: 32768 + 2048.
constexpr uint64_t kSmallestVolume = 34816;
constexpr uint64_t kSectorBytes = 2048;
constexpr size_t kVolumeSizeOffset = 80;

// Follows links, so a link to a folder counts as a folder. A path that cannot be examined counts
// as a file.
bool is_folder(const fs::path& path) {
    std::error_code ec;
    return fs::is_directory(path, ec);
}

// Compares what the paths lead to, not their spelling, so a link matches its target. An error
// means no match.
bool same_file(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

} // namespace

const char* kind_description(uint32_t kind) {
    // Indexed by the kind's number, so the order of the texts must follow the numbering of the
    // kinds.
    static constexpr const char* kTexts[] = {
        "Disc image",  "GZ archive", "ZIP archive", "CHD image",  "CSO image",     "ZSO image",  "7z archive",
        "RAR archive", "ECM image",  "NRG image",   "MDF image",  "CUE sheet",     "Patch file", "Patch file",
        "Patch file",  "Patch file", "GameCube disc", "",        "Game folder",   "Too small",  "Unknown file"};
    return kind <= kKindUnknown ? kTexts[kind] : "Unknown file";
}

bool path_too_long(const fs::path& path) {
    return path.native().size() >= kLongestPathBytes;
}

// True only on evidence: a file that cannot be read or lacks the volume signature gives false. A
// volume of 1000 sectors needs 2,048,000 bytes, so an image of 2,000,000 is reported.
bool disc_image_truncated(const fs::path& path) {
    std::error_code ec;
    const uintmax_t size = fs::file_size(path, ec);
    if (ec) return false;
    std::ifstream in(path, std::ios::binary);
    char magic[5];
    // The signature follows the descriptor's type byte, hence the 1.
    if (!in.seekg(std::streamoff(kVolumeDescriptorOffset + 1)) || !in.read(magic, 5)) return false;
    if (std::memcmp(magic, "CD001", 5) != 0) return false;
    // The signature is there but its sector is not complete, so the read below would fail and hide
    // the truncation.
    if (size < kSmallestVolume) return true;
    unsigned char block[kSectorBytes];
    if (!in.seekg(std::streamoff(kVolumeDescriptorOffset)) || !in.read(reinterpret_cast<char*>(block), kSectorBytes))
        return false;
    const uint64_t sectors = uint64_t(block[kVolumeSizeOffset]) | uint64_t(block[kVolumeSizeOffset + 1]) << 8 |
                             uint64_t(block[kVolumeSizeOffset + 2]) << 16 | uint64_t(block[kVolumeSizeOffset + 3]) << 24;
    return sectors * kSectorBytes > size;
}

bool browser_entry_before(const BrowserEntry& a, const BrowserEntry& b) {
    if (a.is_folder != b.is_folder) return a.is_folder;
    const std::string la = ascii_lower(a.name), lb = ascii_lower(b.name);
    if (la != lb) return la < lb;
    // Without this, names differing only in case, such as A.iso and a.iso, would compare equal and
    // could be sorted either way round.
    return a.name < b.name;
}

std::vector<fs::path> browser_places(std::vector<fs::path> places) {
    const fs::path root = "/";
    // Adds the root only where it is missing, so the list is never empty and does not gain a
    // second root.
    if (std::find(places.begin(), places.end(), root) == places.end()) places.push_back(root);
    return places;
}

DiscBrowser::DiscBrowser(std::vector<fs::path> offered, fs::path home)
    : places(std::move(offered)), display_home(std::move(home)) {}

// Paths are shown as names are, each control character or stray byte marked on its own.
std::string DiscBrowser::shown_path(const fs::path& path) const {
    const std::string text = path.string(), home = display_home.string();
    if (home.empty() || text.compare(0, home.size(), home) != 0) return sanitize_text(text);
    if (text.size() == home.size()) return "~";
    // A shared prefix is not enough: with home /home/a, the path /home/ab/x stays whole while
    // /home/a/x becomes ~/x.
    if (text[home.size()] != '/') return sanitize_text(text);
    return "~" + sanitize_text(text.substr(home.size()));
}

void DiscBrowser::list_folder(const fs::path& path) {
    at_places = false;
    folder = path;
    entries.clear();
    message.clear();
    // The caches live for one listing: files may change between visits, and parent_cache holds
    // answers that depend on folder.
    kind_cache.clear();
    truncation_cache.clear();
    parent_cache.clear();
    cursor = scroll = 0;
    std::error_code ec;
    if (path_too_long(path)) {
        message = kFolderUnreadable;
        return;
    }
    fs::directory_iterator it(path, ec);
    if (ec) {
        message = kFolderUnreadable;
        return;
    }
    for (const fs::directory_iterator end; it != end;) {
        const fs::path entry = it->path();
        // The cleaned name is for display; later checks and picks use the untouched path.
        entries.push_back({entry, sanitize_text(entry.filename().string()), is_folder(entry)});
        // The error-code form is used because ++ would throw. Entries read before a failure stay
        // listed, and view shows the message only when there are none.
        it.increment(ec);
        if (ec) {
            message = kFolderUnreadable;
            break;
        }
    }
    std::sort(entries.begin(), entries.end(), browser_entry_before);
    // Keeps a read failure's message from being replaced by the one for an empty folder.
    if (entries.empty() && message.empty()) message = kFolderEmpty;
}

void DiscBrowser::show_places() {
    at_places = true;
    entries.clear();
    message.clear();
    kind_cache.clear();
    truncation_cache.clear();
    parent_cache.clear();
    cursor = scroll = 0;
}

// The rows are described anew for each view, so the first answer is kept until the listing
// changes.
uint32_t DiscBrowser::kind_of(const BrowserEntry& entry) {
    const std::string key = entry.path.string();
    const auto found = kind_cache.find(key);
    if (found != kind_cache.end()) return found->second;
    const uint32_t kind = check_game_folder(entry.path).kind;
    kind_cache.emplace(key, kind);
    return kind;
}

std::string DiscBrowser::description(const BrowserEntry& entry) {
    const uint32_t kind = kind_of(entry);
    if (kind == kKindIso9660) {
        const std::string key = entry.path.string();
        auto found = truncation_cache.find(key);
        if (found == truncation_cache.end()) found = truncation_cache.emplace(key, disc_image_truncated(entry.path)).first;
        if (found->second) return "Incomplete disc image";
    }
    return kind_description(kind);
}

// Climbs from the listed folder to the root, whose parent is itself or absent. While /a/b/c is
// listed, a link to /a matches at the third comparison; entering it would lead round in a circle.
bool DiscBrowser::is_current_or_parent(const fs::path& path) const {
    for (fs::path at = folder;;) {
        if (same_file(path, at)) return true;
        if (!at.has_parent_path() || at.parent_path() == at) return false;
        at = at.parent_path();
    }
}

bool DiscBrowser::unusable(const BrowserEntry& entry) {
    if (path_too_long(entry.path)) return true;
    // A game folder is picked whole and not entered, so it stays usable even if it links back.
    return entry.is_folder && kind_of(entry) != kKindFolderWithCnf && links_back(entry);
}

bool DiscBrowser::links_back(const BrowserEntry& entry) {
    const std::string key = entry.path.string();
    auto found = parent_cache.find(key);
    if (found == parent_cache.end()) found = parent_cache.emplace(key, is_current_or_parent(entry.path)).first;
    return found->second;
}

// Moves the scroll just far enough to show the cursor: with a page of 12 and scroll 0, cursor 12
// gives scroll 1, showing rows 1 to 12.
void DiscBrowser::follow_cursor() {
    if (cursor < scroll) scroll = cursor;
    if (cursor >= scroll + page) scroll = cursor + 1 - page;
}

void DiscBrowser::apply(NavCommand command) {
    const size_t n = row_count();
    switch (command) {
    case kNavUp:
        if (cursor > 0) --cursor;
        break;
    case kNavDown:
        if (cursor + 1 < n) ++cursor;
        break;
    case kNavActivate:
        // Covers an empty listing, where no row exists at the cursor.
        if (cursor >= n) break;
        if (at_places) {
            // A place that is a file (a path handed to the browser) is picked as any file is.
            const fs::path place = places[cursor];
            if (path_too_long(place)) break;
            if (is_folder(place)) list_folder(place);
            else picked = place.string();
            break;
        } else {
            // A copy, because list_folder clears entries while it still needs the path passed to
            // it.
            const BrowserEntry entry = entries[cursor];
            if (path_too_long(entry.path)) break;
            if (!entry.is_folder || kind_of(entry) == kKindFolderWithCnf) picked = entry.path.string();
            else if (!is_current_or_parent(entry.path)) list_folder(entry.path);
        }
        break;
    case kNavBack:
        if (at_places) break;
        // A folder that is itself a place leads back to the list of places, not to its parent.
        // With /a/discs as a place, Back from /a/discs/x lists /a/discs, and the next Back shows
        // the places.
        if (std::find(places.begin(), places.end(), folder) != places.end()) show_places();
        else if (folder.has_parent_path() && folder.parent_path() != folder) list_folder(folder.parent_path());
        else show_places();
        break;
    default:
        break;
    }
    follow_cursor();
}

BrowserView DiscBrowser::view() {
    follow_cursor();
    BrowserView v;
    const size_t end = std::min(scroll + page, row_count());
    if (at_places) {
        v.title = kPlacesTitle;
        for (size_t i = scroll; i < end; ++i) {
            // A place has no stored entry, so one is built for the description. Folder places are
            // left without one, which spares the kind check.
            const BrowserEntry place{places[i], "", is_folder(places[i])};
            v.rows.push_back({shown_path(place.path), place.is_folder ? "" : description(place), place.is_folder,
                              i == cursor, !path_too_long(place.path)});
        }
        return v;
    }
    v.title = shown_path(folder);
    if (entries.empty()) v.message = message;
    for (size_t i = scroll; i < end; ++i) {
        const BrowserEntry& e = entries[i];
        v.rows.push_back({e.name, description(e), e.is_folder, i == cursor, !unusable(e)});
    }
    return v;
}

// Created on the first call and shared from then on.
DiscBrowserHolder& disc_browser() {
    static DiscBrowserHolder holder;
    return holder;
}

void DiscBrowserHolder::open_browser() {
    // Makes the answer of a system dialog that is still open stale before the browser appears.
    advance_dialog_serial();
    std::vector<fs::path> places;
    if (!place_override_.empty()) places = place_override_;
    else places = find_emulator_disc_folders();
    browser_ = std::make_unique<DiscBrowser>(browser_places(std::move(places)), display_home_);
}

std::optional<std::string> DiscBrowserHolder::command(NavCommand nav) {
    if (!browser_) return std::nullopt;
    // The browser ignores Back at the places, so closing is decided here. The empty result means
    // only that nothing was picked; the browser may be open or closed.
    if (nav == kNavBack && browser_->at_places) {
        close_browser();
        return std::nullopt;
    }
    browser_->apply(nav);
    if (!browser_->picked) return std::nullopt;
    // Moved out first, since closing destroys the browser that holds it.
    std::optional<std::string> picked = std::move(browser_->picked);
    close_browser();
    return picked;
}

// True means that an open browser consumed the command, whether or not a path was chosen. The
// browser is already closed when the model receives the choice.
bool DiscBrowserHolder::take_command(SetupModel& model, NavCommand nav, bool close) {
    if (!browser_) return false;
    if (close) {
        close_browser();
        return true;
    }
    if (const std::optional<std::string> picked = command(nav)) model.choose_image(*picked);
    return true;
}

// The index counts from the top of the visible page: with scroll 5, index 2 selects row 7. A click
// below the last row neither selects nor activates.
void DiscBrowserHolder::click_row(SetupModel& model, int index, bool activate) {
    if (index < 0 || !browser_) return;
    if (size_t(index) >= browser_->view().rows.size()) return;
    browser_->follow_cursor();
    if (size_t(index) < browser_->page && browser_->scroll + size_t(index) < browser_->row_count())
        browser_->cursor = browser_->scroll + size_t(index);
    if (activate) take_command(model, kNavActivate, false);
}

bool DiscBrowserHolder::handle_request(ActionKind kind, const std::function<void(uint64_t)>& start_dialog) {
    if (kind == kActionBrowseDiscs) {
        open_browser();
        return true;
    }
    if (kind == kActionChooseDisc) {
        // The serial is drawn, and the lock released, before the dialog starts, so an answer
        // delivered at once is accepted and cannot deadlock.
        const uint64_t serial = next_dialog_serial();
        start_dialog(serial);
        return true;
    }
    return false;
}

uint64_t DiscBrowserHolder::next_dialog_serial() {
    std::lock_guard guard(lock_);
    pending_.reset();
    return ++dialog_serial_;
}

void DiscBrowserHolder::advance_dialog_serial() {
    std::lock_guard guard(lock_);
    pending_.reset();
    ++dialog_serial_;
}

void DiscBrowserHolder::deliver_dialog_result(DialogResult result) {
    std::lock_guard guard(lock_);
    // A dialog started with serial 3 is ignored if the browser was opened meanwhile, because the
    // current serial is then 4.
    if (result.serial == dialog_serial_) pending_ = std::move(result);
}

std::optional<DialogResult> DiscBrowserHolder::take_dialog_result() {
    std::lock_guard guard(lock_);
    std::optional<DialogResult> taken = std::move(pending_);
    // A moved-from optional still holds a value; without the reset the same answer could be taken
    // twice.
    pending_.reset();
    return taken;
}

void DiscBrowserHolder::apply_dialog_result(SetupModel& model, const DialogResult& result) {
    {
        // Checked again because the serial may have advanced since the answer was taken. Advancing
        // it here lets each answer be applied only once. The block ends before the model is
        // called, since a call back into a locking method would otherwise deadlock.
        std::lock_guard guard(lock_);
        if (result.serial != dialog_serial_) return;
        pending_.reset();
        ++dialog_serial_;
    }
    if (result.no_dialog) model.open_browser();
    else model.choose_image(result.path);
}

void DiscBrowserHolder::drop_file(SetupModel& model, const std::string& path) {
    close_browser();
    // A dialog answer that arrives later can then no longer replace the dropped file.
    advance_dialog_serial();
    model.choose_image(path);
}

} // namespace qor_setup
