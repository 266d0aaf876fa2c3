/*
 * Keeps the state of four modal dialogs (file selector, choice list, text entry and message) in
 * one static object and draws them with Dear ImGui. An Open function fills the state; the matching
 * Draw function rebuilds the popup from it on each call, notes clicks in local variables and runs
 * a callback only after the popup and its style are popped. Cancelling gives the file callback an
 * empty path, the choice callback index -1 and a confirm callback false, while the text entry
 * drops its callback uncalled. The state has no lock, so these calls belong on the thread that
 * runs ImGui.
 */
#include "core/ImGui/FullscreenDialogs.h"

#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/StringUtil.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/ImGuiKeys.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace ImGuiFullscreen {
namespace {

// The icons are private-use code points and need a font that has them. The folder and file icons
// end in a space because a name is appended directly; the open folder icon has none, so its users
// add one.
constexpr const char* kFolder = "\uF07B ";
constexpr const char* kOpenFolder = "\uF07C";
constexpr const char* kFile = "\uF15B ";
constexpr const char* kUseFolder = "\uF65E <Use This Directory>";
constexpr const char* kCheck = "\uF00C";
constexpr const char* kCancel = "\uF00D Cancel";
constexpr const char* kCheckedBox = "\uF14A";
constexpr const char* kEmptyBox = "\uF0C8";

// Both the label of the parent row and the mark by which DrawFileSelector recognises that row, so
// the two uses must share this text.
std::string parent_entry_text() { return std::string(kOpenFolder) + " <Parent Directory>"; }

// An empty current directory stands for the drive list. The items belong to the current directory
// and are rebuilt by SetFileSelectorDirectory, so pointers into them end with that call.
struct FileSelectorState {
    bool open = false, directory = false;
    std::string title;
    FileSelectorCallback callback;
    FileSelectorFilters filters;
    std::string current;
    std::vector<FileSelectorItem> items;
};

// Each option pairs a label with its tick. Clicks change the ticks in place, and the next draw
// shows them from here.
struct ChoiceState {
    bool open = false, checkable = false;
    std::string title;
    ChoiceDialogOptions options;
    ChoiceDialogCallback callback;
};

// The text is the live buffer that ImGui::InputText edits, not only the starting value.
struct InputState {
    bool open = false;
    std::string title, message, caption, ok_text, text;
    InputStringDialogCallback callback;
    InputFilterType filter = InputFilterType::None;
};

// An empty button text means that the button is absent. The alternative held by the callback
// variant decides whether an answer is passed on as a bool or without a value.
struct MessageState {
    bool open = false;
    std::string title, message;
    std::string buttons[3];
    int default_button = 0;
    MessageDialogCallback callback;
};

struct Dialogs {
    FileSelectorState file;
    ChoiceState choice;
    InputState input;
    MessageState message;
};

// Created on first use and never moved: closing a dialog assigns a fresh state in place, so a
// reference taken before the close stays valid and then sees the cleared fields.
Dialogs& dialogs() {
    static Dialogs d;
    return d;
}

// The footers the full-screen interface sets while a dialog is open.
void set_selection_footer(const char* last) {
    const ButtonGlyphs g = GetButtonGlyphSet();
    const bool pad = IsGamepadInputActive();
    // The symbols are picked on each call, so the footer follows a switch between gamepad and
    // keyboard.
    const FooterTextPair pairs[] = {{pad ? "\u21D5" : "\u2191\u2193", "Change Selection"},
                                    {pad ? g.glyph[0] : "\u23CE", "Select"},
                                    {pad ? g.glyph[1] : "Esc", last}};
    SetFooterTextFromPairs(pairs);
}

// The extra parent directory entry goes with the Backspace and GamepadFaceUp test in
// DrawFileSelector.
void set_file_selector_footer() {
    const ButtonGlyphs g = GetButtonGlyphSet();
    const bool pad = IsGamepadInputActive();
    const FooterTextPair pairs[] = {{pad ? "\u21D5" : "\u2191\u2193", "Change Selection"},
                                    {pad ? g.glyph[0] : "\u23CE", "Select"},
                                    {pad ? g.glyph[3] : "\u232B", "Parent Directory"},
                                    {pad ? g.glyph[1] : "Esc", "Cancel"}};
    SetFooterTextFromPairs(pairs);
}

void set_input_footer() {
    const ButtonGlyphs g = GetButtonGlyphSet();
    const bool pad = IsGamepadInputActive();
    const FooterTextPair pairs[] = {{pad ? g.glyph[3] : "\u2328", "Enter Value"},
                                    {pad ? g.glyph[0] : "\u23CE", "Select"},
                                    {pad ? g.glyph[1] : "Esc", "Cancel"}};
    SetFooterTextFromPairs(pairs);
}

// The frame every dialog shares: centred above the footer, the large font and the dialog colours.
struct DialogFrame {
    // How many style entries pop_dialog_frame has to remove, and the font with the scale it had
    // before.
    int vars = 0, colors = 0;
    ImFont* font = nullptr;
    float font_scale = 1.0f;
};

// Every call needs a matching pop_dialog_frame with the returned value. With own_padding the
// dialog also gets its window padding and popup background; the file selector does without them.
DialogFrame push_dialog_frame(bool own_padding) {
    const UIColors& c = Colors();
    DialogFrame f;
    // Dear ImGui 1.86 sizes a window's text from the pushed font's built size and its scale: scaling the
    // font while the dialog is drawn gives the title bar and the text the large size.
    const FontPair large = LargeFont();
    f.font = large.font;
    // The scale belongs to the shared font object, not to the pushed entry, so the old value is
    // kept for restoring. A wanted size of 39 with a built size of 26 gives a scale of 1.5.
    f.font_scale = large.font->Scale;
    if (large.size > 0.0f && large.font->FontSize > 0.0f) large.font->Scale = large.size / large.font->FontSize;
    ImGui::PushFont(large.font);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, LayoutScale(8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, LayoutScale(15.0f, 10.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
    f.vars = 3;
    ImGui::PushStyleColor(ImGuiCol_Text, c.primary_text);
    ImGui::PushStyleColor(ImGuiCol_TitleBg, c.primary_dark);
    ImGui::PushStyleColor(ImGuiCol_TitleBgActive, c.primary);
    f.colors = 3;
    // The counts grow with the pushes: 3 variables and 3 colours without this block, 4 and 4 with
    // it.
    if (own_padding) {
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, LayoutScale(20.0f, 20.0f));
        ImGui::PushStyleColor(ImGuiCol_PopupBg, c.popup_background);
        ++f.vars;
        ++f.colors;
    }
    return f;
}

// ImGui's stacks must end as they began, so the counts come from the frame and not from fixed
// numbers.
void pop_dialog_frame(const DialogFrame& f) {
    ImGui::PopStyleColor(f.colors);
    ImGui::PopStyleVar(f.vars);
    ImGui::PopFont();
    f.font->Scale = f.font_scale;
}

// Must run before BeginPopupModal, since it sets up the next window. A height of 0 lets ImGui fit
// the height to the content. On a display 1080 high at scale 1 the centre lies at (1080 - 34) / 2
// = 523.
void place_dialog(float width, float height) {
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowSize(ImVec2(width, height));
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, (display.y - LayoutScale(34.0f)) * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
}

// Directories come before files, and names are compared by character code within each group, so
// "Zeta" precedes "alpha".
bool sorted_before(const FileSystemFindData& a, const FileSystemFindData& b) {
    const bool ad = a.Attributes & FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY, bd = b.Attributes & FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY;
    if (ad != bd) return ad;
    return a.FileName < b.FileName;
}

// Also drops the stored callback without calling it; a caller that still needs it has to move it
// out first.
void clear_input() {
    InputState& s = dialogs().input;
    s = InputState{};
}

} // namespace

// With '/' as separator, "/home/user" gives "/home", "/home" gives "/" and "/" gives an empty
// string.
std::string FileSelectorParent(std::string_view dir) {
    const size_t pos = dir.find_last_of(Path::NativeSeparator());
    if (pos == std::string_view::npos) return {};
    // The root's parent is the drive list; the root itself stays a path.
    if (pos == 0) return dir.size() > 1 ? std::string(dir.substr(0, 1)) : std::string();
    return std::string(dir.substr(0, pos));
}

// The directory is taken by value because callers pass a path stored in the items, which are
// cleared before the new list is built.
void SetFileSelectorDirectory(std::string dir) {
    FileSelectorState& s = dialogs().file;
    // A trailing separator would make the parent of "/games/" come out as "/games", the same
    // directory, so it is removed. The size test keeps a lone "/" intact.
    const char sep = Path::NativeSeparator();
    while (dir.size() > 1 && dir.back() == sep) dir.pop_back();
    s.current = std::move(dir);
    s.items.clear();
    // The drive list has no parent row and no files, only the roots.
    if (s.current.empty()) {
        for (const std::string& root : Path::GetRootDirectoryList()) s.items.push_back({kFolder + root, root, false});
        return;
    }
    std::vector<FileSystemFindData> found;
    FileSystem::FindFiles(s.current.c_str(), "*",
                          FILESYSTEM_FIND_FOLDERS | FILESYSTEM_FIND_FILES | FILESYSTEM_FIND_HIDDEN_FILES |
                              FILESYSTEM_FIND_RELATIVE_PATHS | FILESYSTEM_FIND_SORT_BY_NAME,
                          &found);
    // The search already sorts by name; this second sort puts the directories in front.
    std::sort(found.begin(), found.end(), sorted_before);
    // The parent row has to stay first, because DrawFileSelector looks for it at the front of the
    // items.
    s.items.push_back({parent_entry_text(), FileSelectorParent(s.current), false});
    for (const FileSystemFindData& f : found) {
        const std::string full = Path::CombinePath(s.current, f.FileName);
        if (f.Attributes & FILESYSTEM_FILE_ATTRIBUTE_DIRECTORY) {
            s.items.push_back({kFolder + f.FileName, full, false});
            continue;
        }
        // One matching pattern is enough. With no filters nothing matches, so only directories are
        // listed.
        const bool matches = std::any_of(s.filters.begin(), s.filters.end(), [&](const std::string& pattern) {
            return StringUtil::WildcardMatch(f.FileName.c_str(), pattern.c_str(), false);
        });
        if (matches) s.items.push_back({kFile + f.FileName, full, true});
    }
}

// A missing or empty starting directory is replaced by the working directory. A selector that is
// still open is replaced, and its callback is not called.
void OpenFileSelector(std::string_view title, bool select_directory, FileSelectorCallback callback,
                      FileSelectorFilters filters, std::string initial_directory) {
    if (initial_directory.empty() || !FileSystem::DirectoryExists(initial_directory.c_str()))
        initial_directory = Path::GetWorkingDirectory();
    // Closing resets the whole state, so it has to come before the new values are stored.
    CloseFileSelector();
    FileSelectorState& s = dialogs().file;
    s.open = true;
    s.directory = select_directory;
    // ImGui shows only the text before "##" but builds the id from the whole string, so a choice
    // dialog with the same title remains a different popup.
    s.title = fmt::format("{}##file_selector", title);
    s.callback = std::move(callback);
    s.filters = std::move(filters);
    // The filters must be in place by now, because listing the directory applies them.
    SetFileSelectorDirectory(std::move(initial_directory));
    QueueResetFocus(FocusResetType::PopupOpened);
}

bool IsFileSelectorOpen() { return dialogs().file.open; }

// Does nothing when the selector is closed, so OpenFileSelector can call it without a test and no
// needless focus reset is queued. The callback is dropped, not called.
void CloseFileSelector() {
    FileSelectorState& s = dialogs().file;
    if (!s.open) return;
    s = FileSelectorState{};
    if (ImGui::GetCurrentContext() && ImGui::GetCurrentWindowRead()) ImGui::CloseCurrentPopup();
    QueueResetFocus(FocusResetType::PopupClosed);
}

const std::string& GetFileSelectorDirectory() { return dialogs().file.current; }
const std::vector<FileSelectorItem>& GetFileSelectorItems() { return dialogs().file.items; }

// At most one outcome is handled per call, in this order: a clicked row, the use-this-directory
// row, closing, then the parent key.
void DrawFileSelector() {
    FileSelectorState& s = dialogs().file;
    if (!s.open) return;
    const DialogFrame frame = push_dialog_frame(false);
    place_dialog(LayoutScale(1000.0f), LayoutScale(680.0f));
    ImGui::OpenPopup(s.title.c_str());
    // A close request goes into BeginPopupModal as false, which makes it close the popup and
    // return false, so no rows are drawn in that call.
    bool is_open = !IsCloseMenuRequested();
    // Points into the items, so these must not change until the click has been handled below the
    // popup.
    const FileSelectorItem* selected = nullptr;
    bool use_directory = false, parent_requested = false;
    if (ImGui::BeginPopupModal(s.title.c_str(), &is_open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse)) {
        ApplyQueuedFocusResetInPopup();
        ImGui::PushStyleColor(ImGuiCol_Text, Colors().background_text);
        BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 26.0f);
        // The drive list is not a directory and cannot be chosen, so both rows are left out there.
        if (!s.current.empty()) {
            const std::string here = std::string(kOpenFolder) + " " + s.current;
            MenuButton(here.c_str(), nullptr, false, 26.0f, LargeFont(), MediumFont());
            if (s.directory && MenuButton(kUseFolder, nullptr, true, 26.0f, LargeFont(), MediumFont())) use_directory = true;
        }
        for (const FileSelectorItem& item : s.items)
            if (MenuButton(item.display_name.c_str(), nullptr, true, 26.0f, LargeFont(), MediumFont())) selected = &item;
        EndMenuButtonList();
        ImGui::PopStyleColor();
        // The front row is checked because the drive list has no parent to go to; there the key
        // does nothing.
        if ((ImGuiKeys::IsKeyPressed(ImGuiKeys::Backspace) || ImGuiKeys::IsKeyPressed(ImGuiKeys::GamepadFaceUp)) &&
            !s.items.empty() && s.items.front().display_name == parent_entry_text())
            parent_requested = true;
        ImGui::EndPopup();
    } else {
        is_open = false;
    }
    pop_dialog_frame(frame);
    // Only a dialog that stays open sets the footer.
    if (is_open) set_file_selector_footer();
    if (selected) {
        if (selected->is_file) {
            // The path is copied out of the items, which may be rebuilt while the callback runs.
            const std::string path = selected->full_path;
            s.callback(path);
            QueueResetFocus(FocusResetType::Other);
        } else {
            // Clicking a directory only moves into it, in folder mode too; choosing it takes the
            // separate row.
            SetFileSelectorDirectory(selected->full_path);
        }
    } else if (use_directory) {
        const std::string dir = s.current;
        s.callback(dir);
    } else if (!is_open) {
        // The empty string tells the callback that nothing was chosen.
        FileSelectorCallback cb = std::move(s.callback);
        if (cb) cb(std::string());
        CloseFileSelector();
    } else if (parent_requested) {
        SetFileSelectorDirectory(std::string(s.items.front().full_path));
        QueueResetFocus(FocusResetType::Other);
    }
}

// Title bar, window padding and one row per option, limited to 480 units. At scale 1 with frame
// padding 10, font size 26 and window padding 20, the fixed part is 86 and a row is 46: 5 options
// need 316, while 9 would need 500 and get 480.
float ChoiceDialogHeight(size_t count, float frame_padding_y, float large_size, float window_padding_y, float scale) {
    // Each size is rounded up before it is summed: at scale 1.25 a row takes 33 + 2 * 13 = 59
    // pixels, not 57.5.
    const auto units = [scale](float n) { return std::ceil(n * scale); };
    return std::min(units(480.0f), 2.0f * frame_padding_y + large_size + 2.0f * window_padding_y +
                                       static_cast<float>(count) * (units(26.0f) + 2.0f * units(10.0f)));
}

// With checkable set every option has its own tick; otherwise choosing one clears the others. An
// open choice dialog is replaced without its callback being called.
void OpenChoiceDialog(std::string_view title, bool checkable, ChoiceDialogOptions options, ChoiceDialogCallback callback) {
    CloseChoiceDialog();
    ChoiceState& s = dialogs().choice;
    s.open = true;
    s.checkable = checkable;
    s.title = fmt::format("{}##choice_dialog", title);
    s.options = std::move(options);
    s.callback = std::move(callback);
    QueueResetFocus(FocusResetType::PopupOpened);
}

bool IsChoiceDialogOpen() { return dialogs().choice.open; }

// Drops the callback uncalled; DrawChoiceDialog moves it out beforehand to report a cancel.
void CloseChoiceDialog() {
    ChoiceState& s = dialogs().choice;
    if (!s.open) return;
    s = ChoiceState{};
    QueueResetFocus(FocusResetType::PopupClosed);
}

const ChoiceDialogOptions& GetChoiceDialogOptions() { return dialogs().choice.options; }

// Changes the ticks by the same rules as DrawChoiceDialog and leaves the dialog open. A negative
// index or one past the last option is ignored.
void ChooseFromChoiceDialog(s32 index) {
    ChoiceState& s = dialogs().choice;
    if (!s.open || index < 0 || static_cast<size_t>(index) >= s.options.size()) return;
    auto& [text, checked] = s.options[static_cast<size_t>(index)];
    if (s.checkable) {
        checked = !checked;
    } else {
        for (auto& o : s.options) o.second = false;
        checked = true;
    }
    // The text, tick and callback are copied because the callback may close the dialog, which
    // clears the options that the references point into.
    const std::string chosen = text;
    const bool ticked = checked;
    ChoiceDialogCallback cb = s.callback;
    if (cb) cb(index, chosen, ticked);
}

// Passes the path on as given, without comparing it with the listed items or the filters. The
// callback is called through a copy, so it survives a close during the call.
void ChooseInFileSelector(const std::string& path) {
    if (!IsFileSelectorOpen()) return;
    FileSelectorCallback cb = dialogs().file.callback;
    if (cb) cb(path);
}

// The ticks change while the rows are drawn, but the callback waits until the popup has ended. A
// choice leaves the dialog open; only closing it ends it here.
void DrawChoiceDialog() {
    ChoiceState& s = dialogs().choice;
    if (!s.open) return;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float height = ChoiceDialogHeight(s.options.size(), style.FramePadding.y, GetFontSizes().large,
                                            style.WindowPadding.y, GetLayoutScale().scale);
    const DialogFrame frame = push_dialog_frame(true);
    place_dialog(LayoutScale(600.0f), height);
    ImGui::OpenPopup(s.title.c_str());
    bool is_open = !IsCloseMenuRequested();
    s32 choice = -1;
    if (ImGui::BeginPopupModal(s.title.c_str(), &is_open, ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse)) {
        ApplyQueuedFocusResetInPopup();
        ImGui::PushStyleColor(ImGuiCol_Text, Colors().background_text);
        BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 26.0f);
        for (size_t i = 0; i < s.options.size(); ++i) {
            auto& [text, checked] = s.options[i];
            if (s.checkable) {
                const std::string title = fmt::format("{0} {1}", checked ? kCheckedBox : kEmptyBox, text);
                if (MenuButton(title.c_str(), nullptr, true, 26.0f, LargeFont(), MediumFont())) {
                    checked = !checked;
                    choice = static_cast<s32>(i);
                }
            } else if (SelectableMenuButtonWithRightText(text.c_str(), checked ? kCheck : "", checked, true, 26.0f,
                                                         LargeFont())) {
                // Clearing every tick first keeps at most one set, even if several were set when
                // the dialog was opened.
                for (auto& o : s.options) o.second = false;
                checked = true;
                choice = static_cast<s32>(i);
            }
        }
        EndMenuButtonList();
        ImGui::PopStyleColor();
        ImGui::EndPopup();
    } else {
        is_open = false;
    }
    pop_dialog_frame(frame);
    if (choice >= 0) {
        // This copies the pair, so the values passed on do not depend on the options staying in
        // place.
        const auto [text, checked] = s.options[static_cast<size_t>(choice)];
        s.callback(choice, text, checked);
    } else if (is_open) {
        set_selection_footer("Cancel");
    } else {
        // The callback is moved out and the dialog closed before the call, so a callback that
        // opens another choice dialog does not have it closed again.
        ChoiceDialogCallback cb = std::move(s.callback);
        CloseChoiceDialog();
        if (cb) cb(-1, std::string(), false);
    }
}

bool InputFilterAccepts(InputFilterType filter, unsigned int c) {
    switch (filter) {
    case InputFilterType::Digits: return c >= '0' && c <= '9';
    case InputFilterType::IPAddress: return (c >= '0' && c <= '9') || c == '.';
    default: return true;
    }
}

// ImGui drops a typed character when its filter callback returns 1 and keeps it on 0. Other events
// pass through with 0.
int InputDialogCharFilter(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag != ImGuiInputTextFlags_CallbackCharFilter) return 0;
    return InputFilterAccepts(dialogs().input.filter, data->EventChar) ? 0 : 1;
}

// Every field is assigned, so nothing remains of an earlier dialog; if one was open, its callback
// is replaced uncalled.
void OpenInputStringDialog(std::string title, std::string message, std::string caption, std::string ok_button_text,
                           InputStringDialogCallback callback, std::string default_value, InputFilterType filter) {
    InputState& s = dialogs().input;
    s.open = true;
    s.title = std::move(title);
    s.message = std::move(message);
    s.caption = std::move(caption);
    s.ok_text = std::move(ok_button_text);
    s.callback = std::move(callback);
    s.text = std::move(default_value);
    s.filter = filter;
    QueueResetFocus(FocusResetType::PopupOpened);
}

bool IsInputDialogOpen() { return dialogs().input.open; }

void CloseInputStringDialog() {
    if (dialogs().input.open) clear_input();
}

// An empty text is ignored and the dialog stays open, just as its OK button does not act on an
// empty field.
void SubmitInputStringDialog(std::string text) {
    InputState& s = dialogs().input;
    if (!s.open || text.empty()) return;
    // Moved out before the state is cleared, which would destroy it. With the dialog already
    // closed, the callback can open the next one.
    InputStringDialogCallback done = std::move(s.callback);
    clear_input();
    if (done) done(std::move(text));
}

namespace {

// Serves both events that InputText can raise here: resizing is handled at once, and the rest goes
// to the character filter.
int resize_callback(ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        // The length excludes the terminator, which std::string adds itself. Resizing may move the
        // storage, so ImGui must be given the new pointer or it would go on writing to the old
        // one.
        text->resize(static_cast<size_t>(data->BufTextLen));
        data->Buf = text->data();
        return 0;
    }
    return InputDialogCharFilter(data);
}

} // namespace

// The OK row hands over the text; the Cancel row and the close box clear the state and never call
// the callback.
void DrawInputDialog() {
    InputState& s = dialogs().input;
    if (!s.open) return;
    const DialogFrame frame = push_dialog_frame(true);
    place_dialog(LayoutScale(700.0f), 0.0f);
    ImGui::OpenPopup(s.title.c_str());
    bool is_open = true;
    InputStringDialogCallback done;
    std::string done_text;
    if (ImGui::BeginPopupModal(s.title.c_str(), &is_open,
                               ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse)) {
        ApplyQueuedFocusResetInPopup();
        ImGui::TextWrapped("%s", s.message.c_str());
        ImGui::Dummy(ImVec2(0.0f, LayoutScale(10.0f)));
        float width = ImGui::GetContentRegionAvail().x;
        // The field goes below the caption and is as wide as the larger of two parts: the space
        // right of the caption, or the caption with its spacing. In a 660 wide area a 200 wide
        // part gives 460, and a 400 wide one gives 400.
        if (!s.caption.empty()) {
            const float x = ImGui::GetCursorPosX();
            ImGui::TextUnformatted(s.caption.c_str());
            ImGui::SameLine();
            width = std::max(ImGui::GetContentRegionAvail().x, ImGui::GetCursorPosX() - x);
            ImGui::NewLine();
        }
        ImGui::Dummy(ImVec2(0.0f, LayoutScale(10.0f)));
        if (IsFocusResetQueued()) ImGui::SetKeyboardFocusHere();
        PushTextFieldStyle(6.0f);
        ImGui::SetNextItemWidth(width);
        ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize;
        // The filter event is requested only when there is something to filter.
        if (s.filter != InputFilterType::None) flags |= ImGuiInputTextFlags_CallbackCharFilter;
        // Ensures spare room beyond the current text. The size passed to InputText counts the
        // terminator, hence the capacity plus one.
        s.text.reserve(s.text.size() + 1);
        ImGui::InputText("##input", s.text.data(), s.text.capacity() + 1, flags, resize_callback, &s.text);
        PopTextFieldStyle();
        ImGui::Dummy(ImVec2(0.0f, LayoutScale(10.0f)));
        BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 26.0f);
        if (SelectableMenuButtonWithRightText(s.ok_text.c_str(), nullptr, false, !s.text.empty(), 26.0f, LargeFont()) &&
            !s.text.empty()) {
            // Callback and text are taken before clear_input empties them; the call itself waits
            // until the popup and the style are popped.
            done = std::move(s.callback);
            done_text = std::move(s.text);
            clear_input();
            ImGui::CloseCurrentPopup();
        } else if (SelectableMenuButtonWithRightText(kCancel, nullptr, false, true, 26.0f, LargeFont())) {
            clear_input();
            ImGui::CloseCurrentPopup();
        }
        EndMenuButtonList();
        ImGui::EndPopup();
    }
    pop_dialog_frame(frame);
    // The state was cleared with the click, so there is no footer to set, and the callback may
    // already have opened another dialog.
    if (done) {
        done(std::move(done_text));
        return;
    }
    if (!is_open) clear_input();
    else if (dialogs().input.open) set_input_footer();
}

// Pushes 3 variables and 5 colours; PopTextFieldStyle removes exactly these numbers, so both must
// change together.
void PushTextFieldStyle(float rounding) {
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, LayoutScale(rounding));
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, LayoutScale(12.0f, 10.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, LayoutScale(1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBg, ImVec4(0.2f, 0.2f, 0.2f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, ImVec4(0.25f, 0.25f, 0.25f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_FrameBgActive, ImVec4(0.3f, 0.3f, 0.3f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0.4f, 0.4f, 0.4f, 1.0f));
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 1.0f, 1.0f, 1.0f));
}

void PopTextFieldStyle() {
    ImGui::PopStyleColor(5);
    ImGui::PopStyleVar(3);
}

// The first button answers true. With default_to_first false, the second button becomes the
// default.
void OpenConfirmMessageDialog(std::string title, std::string message, ConfirmMessageDialogCallback callback,
                              bool default_to_first, std::string first_button, std::string second_button) {
    CloseMessageDialog();
    MessageState& s = dialogs().message;
    s.open = true;
    s.title = std::move(title);
    s.message = std::move(message);
    s.callback = std::move(callback);
    s.buttons[0] = std::move(first_button);
    s.buttons[1] = std::move(second_button);
    s.default_button = default_to_first ? 0 : 1;
    QueueResetFocus(FocusResetType::PopupOpened);
}

// Only the first button text is set; the others stay empty from the reset and are not drawn.
void OpenInfoMessageDialog(std::string title, std::string message, InfoMessageDialogCallback callback,
                           std::string button_text) {
    CloseMessageDialog();
    MessageState& s = dialogs().message;
    s.open = true;
    s.title = std::move(title);
    s.message = std::move(message);
    s.callback = std::move(callback);
    s.buttons[0] = std::move(button_text);
    s.default_button = 0;
    QueueResetFocus(FocusResetType::PopupOpened);
}

bool IsMessageDialogOpen() { return dialogs().message.open; }

// Does not call the callback, so opening a message over another one discards the first without an
// answer.
void CloseMessageDialog() {
    MessageState& s = dialogs().message;
    if (!s.open) return;
    s = MessageState{};
    s.callback = InfoMessageDialogCallback{};
    QueueResetFocus(FocusResetType::PopupClosed);
}

// The index runs from 0 to 2, the bounds of the button array.
const std::string& GetMessageDialogButton(int index) { return dialogs().message.buttons[index]; }
int GetMessageDialogDefaultButton() { return dialogs().message.default_button; }

void DrawMessageDialog() {
    MessageState& s = dialogs().message;
    if (!s.open) return;
    // ImGui needs a name for the popup's id even without a title; the leading "##" keeps this one
    // from being shown.
    const std::string name = s.title.empty() ? std::string("##messagedialog") : s.title;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoCollapse;
    if (s.title.empty()) flags |= ImGuiWindowFlags_NoTitleBar;
    const DialogFrame frame = push_dialog_frame(true);
    place_dialog(LayoutScale(700.0f), 0.0f);
    ImGui::OpenPopup(name.c_str());
    bool is_open = true;
    int pressed = -1;
    // Without a title there is no close box either.
    if (ImGui::BeginPopupModal(name.c_str(), s.title.empty() ? nullptr : &is_open, flags)) {
        ApplyQueuedFocusResetInPopup();
        ImGui::TextWrapped("%s", s.message.c_str());
        ImGui::Dummy(ImVec2(0.0f, LayoutScale(20.0f)));
        BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 26.0f);
        for (int i = 0; i < 3; ++i) {
            if (s.buttons[i].empty()) continue;
            if (i == s.default_button) ImGui::SetItemDefaultFocus();
            if (SelectableMenuButtonWithRightText(s.buttons[i].c_str(), nullptr, false, true, 26.0f, LargeFont())) {
                pressed = i;
                ImGui::CloseCurrentPopup();
            }
        }
        EndMenuButtonList();
        ImGui::EndPopup();
    }
    pop_dialog_frame(frame);
    // Closing by the close box leaves pressed at -1, which still counts as an answer.
    if (pressed >= 0 || !is_open) {
        // Taken out before closing, which resets the variant. The message is then gone when the
        // callback runs, so it can open the next one.
        MessageDialogCallback cb = std::move(s.callback);
        CloseMessageDialog();
        if (auto* confirm = std::get_if<ConfirmMessageDialogCallback>(&cb)) {
            // Only the first button gives true; the second button and the close box both give
            // false.
            if (*confirm) (*confirm)(pressed == 0);
        } else if (auto* info = std::get_if<InfoMessageDialogCallback>(&cb); info && *info) {
            (*info)();
        }
    } else {
        set_selection_footer("Cancel");
    }
}

// Drops every dialog without calling its callback, and queues no focus reset.
void ResetDialogs() {
    dialogs().file = FileSelectorState{};
    dialogs().choice = ChoiceState{};
    clear_input();
    dialogs().message = MessageState{};
}

} // namespace ImGuiFullscreen
