// Dear ImGui's vector operators, before anything includes its internal header.
#define IMGUI_DEFINE_MATH_OPERATORS
#include "core/FullscreenUI/FullscreenUISaveStates.h"

#include "core/FullscreenUI/FullscreenUIActions.h"
#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/ImGui/fullscreen_state/FullscreenUIFooters.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/FileSystem.h"
#include "common/HostSettings.h"
#include "core/Achievements/Achievements.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenGlyphs.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenTheme.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/FullscreenWindows.h"
#include "core/ImGui/ImGuiKeys.h"
#include "core/ImGui/SaveStateSelector.h"
#include "core/SaveStateSlots/SaveStateSlots.h"
#include "core/SaveStateZip/SaveStateZip.h"
#include "core/VMManager/VMManager.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cmath>

namespace FullscreenUI {
namespace {

constexpr const char* kIconWarning = "\uF071";
constexpr const char* kIconDelete = "\uF1F8";
constexpr const char* kIconClose = "\uF2D3";

// The previews go to the release queue instead of being destroyed with the entries. A page may
// already have recorded a preview's texture id in this frame's draw list, which is rendered later,
// so the texture has to outlive the entry.
void release_entry_textures() {
    State& s = S();
    for (SaveStateListEntry& e : s.save_state_entries)
        if (e.preview) s.texture_release_queue.push_back(std::move(e.preview));
    s.save_state_entries.clear();
}

// The move leaves the entry's preview empty, so the entry can be refilled and a second call does
// nothing.
void release_preview(SaveStateListEntry* entry) {
    if (entry->preview) S().texture_release_queue.push_back(std::move(entry->preview));
}

// The entry records no backup flag; its file's name tells.
bool is_backup_path(const std::string& path) {
    // The size test comes first because the subtraction is unsigned and would wrap for a path
    // shorter than the 7 characters of the suffix.
    constexpr std::string_view suffix = ".backup";
    return path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Titles carry an ImGui id after "##", which ImGui's own labels hide but text painted through the
// draw list would show. "Save Slot 3##game_slot_3" becomes "Save Slot 3"; a title with no '#' is
// returned whole, as find then gives npos.
std::string caption_of(const std::string& title) { return title.substr(0, title.find('#')); }

void close_page_and_return() {
    CloseSaveStateSelector();
    ReturnToPreviousWindow();
}

// The entry refers into save_state_entries, so its path and slot are used before the selector is
// closed, and callers must not touch the reference afterwards. The grid loop stops right after
// this call for that reason.
void choose_entry(const SaveStateListEntry& entry, bool loading) {
    if (loading)
        DoLoadState(entry.path, entry.slot, is_backup_path(entry.path));
    else
        DoSaveState(entry.slot);
    CloseSaveStateSelector();
    ClosePauseMenu();
}

void show_error_dialog(std::string title, std::string message, bool resume_after) {
    // The callback stays empty unless this dialog caused the pause, so closing it does not resume
    // a machine that was paused before. Resuming is posted to the CPU thread, as the pause was.
    ImGuiFullscreen::InfoMessageDialogCallback on_close;
    if (resume_after) on_close = [] { PostToCPUThread([] { VMManager::SetPaused(false); }); };
    ImGuiFullscreen::OpenInfoMessageDialog(fmt::format("{} {}", kIconWarning, title), std::move(message),
                                           std::move(on_close), fmt::format("{} Close", kIconClose));
}

// Pauses a running machine for the dialog; true when it did, so that closing the dialog resumes it.
bool pause_for_error() {
    if (VMManager::GetState() != VMState::Running) return false;
    return PostToCPUThread([] { VMManager::SetPaused(true); });
}

} // namespace

// Also turns a listed entry into an empty one when its file is deleted on the save page, which is
// why each field is written again and the old preview released. The empty path marks a slot
// without a file, and DeleteSaveStateEntry tests for it.
void FillEmptySaveSlotEntry(SaveStateListEntry* entry, s32 slot) {
    entry->title = fmt::format("{}##game_slot_{}", fmt::format(fmt::runtime(Tr("Save Slot {0}")), slot), slot);
    entry->summary = Tr("No save present in this slot.");
    entry->path.clear();
    entry->timestamp = 0;
    entry->slot = slot;
    release_preview(entry);
}

// Returns whether the file was found. The entry is usable either way, since a missing file or an
// empty file name gives it the text of an empty slot.
bool FillSaveSlotEntry(SaveStateListEntry* entry, const std::string& serial, u32 crc, s32 slot, bool backup) {
    const std::string path = VMManager::GetSaveStateFileName(serial, crc, slot, backup);
    FileSystemStatData sd;
    if (path.empty() || !FileSystem::StatFile(path.c_str(), &sd)) {
        FillEmptySaveSlotEntry(entry, slot);
        return false;
    }
    // The save and the backup of one slot share the part after "##", but ImGui hashes the whole
    // label, so "Save Slot 3##game_slot_3" and "Backup Save Slot 3##game_slot_3" are still
    // separate ids.
    entry->title = fmt::format("{}##game_slot_{}",
                               fmt::format(fmt::runtime(Tr("{0} Slot {1}")), backup ? "Backup Save" : "Save", slot), slot);
    entry->summary = fmt::format(fmt::runtime(Tr("Saved {}")), TimeToPrintableString(static_cast<std::time_t>(sd.ModificationTime)));
    entry->slot = slot;
    entry->timestamp = sd.ModificationTime;
    entry->path = path;
    // The old texture is queued before the assignment replaces it. If the new preview is null, the
    // pages draw the placeholder.
    release_preview(entry);
    entry->preview = SaveStateSelectorUI::LoadPreviewTexture(path);
    return true;
}

// save_state_selector_loading has to be set before the call, since it decides what is listed. For
// saving, all ten slots appear, empty ones included. For loading, only existing files appear, each
// backup right behind its slot: a save and a backup in slot 2 and a lone backup in slot 5 give
// three entries, and 20 is the most.
u32 BuildSaveSlotList(const std::string& serial, u32 crc) {
    State& s = S();
    release_entry_textures();
    for (s32 slot = 1; slot <= 10; ++slot) {
        SaveStateListEntry entry;
        const bool exists = FillSaveSlotEntry(&entry, serial, crc, slot, false);
        if (!s.save_state_selector_loading) {
            s.save_state_entries.push_back(std::move(entry));
            continue;
        }
        if (exists) s.save_state_entries.push_back(std::move(entry));
        SaveStateListEntry backup;
        if (FillSaveSlotEntry(&backup, serial, crc, slot, true)) s.save_state_entries.push_back(std::move(backup));
    }
    return static_cast<u32>(s.save_state_entries.size());
}

namespace {
bool open_or_toast(bool has_entries) {
    if (has_entries) {
        S().save_state_selector_open = true;
        return true;
    }
    ImGuiFullscreen::ShowToast("\uF0C7", Tr("No save states found."), 5.0f);
    return false;
}
} // namespace

// The flags are set first because BuildSaveSlotList reads one of them. A save page lists ten slots
// whatever is on disk, so only a load page can end in the toast and false.
bool OpenSaveSlotPage(bool loading) {
    State& s = S();
    s.save_state_selector_game_path.clear();
    s.save_state_selector_loading = loading;
    s.save_state_selector_resuming = false;
    return open_or_toast(BuildSaveSlotList(s.current_game_serial, s.current_game_crc) > 0);
}

bool OpenLoadSlotPageForGame(const std::string& path) {
    State& s = S();
    // Held to the end of the function, because entry points into the game list and its serial and
    // CRC are read while the slots are listed. A path with no entry is treated like a game without
    // states.
    auto lock = GameList::GetLock();
    const GameList::Entry* entry = GameList::GetEntryForPath(path.c_str());
    bool found = false;
    if (entry) {
        s.save_state_selector_loading = true;
        found = BuildSaveSlotList(entry->serial, entry->crc) > 0;
        if (found) {
            s.save_state_selector_resuming = false;
            s.save_state_selector_game_path = path;
        }
    }
    return open_or_toast(found);
}

bool OfferResumeState(const GameList::Entry& entry) {
    SaveStateListEntry resume;
    // Slot -1 is the resume state, the same number DrawResumeStateDialog gives to DoStartPath. The
    // entry is filled in a local first, so without such a file nothing of the selector's state
    // changes.
    if (!FillSaveSlotEntry(&resume, entry.serial, entry.crc, -1, false)) return false;
    // The old selector is closed before the new state is written, not after. The dialog shows the
    // front entry, so the resume state has to be the first in the list.
    CloseSaveStateSelector();
    State& s = S();
    s.save_state_entries.push_back(std::move(resume));
    s.save_state_selector_game_path = entry.path;
    s.save_state_selector_loading = true;
    s.save_state_selector_open = true;
    s.save_state_selector_resuming = true;
    return true;
}

// Returns true only when the page itself is gone, which happens after the last listed state was
// deleted on the load page. A failed deletion and one that leaves the page open both return false,
// so the result does not tell whether the file was deleted.
bool DeleteSaveStateEntry(size_t index, bool loading) {
    State& s = S();
    if (index >= s.save_state_entries.size()) return false;
    SaveStateListEntry& entry = s.save_state_entries[index];
    const std::string caption = caption_of(entry.title);
    if (entry.path.empty() || !FileSystem::FileExists(entry.path.c_str())) {
        ImGuiFullscreen::ShowToast(kIconWarning, fmt::format(fmt::runtime(Tr("{} does not exist.")), caption), 10.0f);
        return false;
    }
    if (!FileSystem::DeleteFilePath(entry.path.c_str())) {
        ImGuiFullscreen::ShowToast(kIconWarning, fmt::format(fmt::runtime(Tr("Failed to delete {}.")), caption), 10.0f);
        return false;
    }
    ImGuiFullscreen::ShowToast(kIconDelete, fmt::format(fmt::runtime(Tr("{} deleted.")), caption), 10.0f);
    // On the save page the slot remains as an empty target, so the entry is rewritten in place and
    // the other indexes do not move.
    if (!loading) {
        FillEmptySaveSlotEntry(&entry, entry.slot);
        return false;
    }
    // On the load page the entry is erased, which shifts those behind it and invalidates
    // references to them; the grid therefore stops drawing for this frame.
    release_preview(&entry);
    s.save_state_entries.erase(s.save_state_entries.begin() + static_cast<std::ptrdiff_t>(index));
    if (!s.save_state_entries.empty()) return false;
    CloseSaveStateSelector();
    ClosePauseMenu();
    return true;
}

void DrawResumeStateDialog() {
    using namespace ImGuiFullscreen;
    State& s = S();
    // The dialog reads the front entry, and front() on an empty vector is undefined.
    if (s.save_state_entries.empty()) return;
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    ImGui::SetNextWindowSize(LayoutScale(800.0f, 600.0f));
    ImGui::SetNextWindowPos(ImVec2(display.x * 0.5f, display.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    const char* title = "Load Resume State";
    ImGui::OpenPopup(title);
    PushFontPair(LargeFont());
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, LayoutScale(10.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, LayoutScale(20.0f, 20.0f));
    bool open = true, closed = false;
    if (ImGui::BeginPopupModal(title, &open, ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                 ImGuiWindowFlags_NoScrollbar)) {
        const SaveStateListEntry& entry = s.save_state_entries.front();
        ImGui::TextWrapped(Tr("A resume save state created at %s was found.\n\nDo you want to load this save and continue?").c_str(),
                           TimeToPrintableString(static_cast<std::time_t>(entry.timestamp)).c_str());
        FullscreenTexture* tex = entry.preview ? entry.preview.get() : GetPlaceholderTexture().get();
        const float h = LayoutScale(250.0f);
        // The width follows from the fixed height: at scale 1, a 640 by 480 texture gives 640 /
        // 480 * 250 = 333. Without a texture no picture is drawn, but its height is still reserved
        // below.
        const float w = tex ? static_cast<float>(tex->GetWidth()) / static_cast<float>(tex->GetHeight()) * h : h;
        const ImVec2 pos = ImGui::GetCursorScreenPos() +
                           ImVec2((ImGui::GetContentRegionAvail().x - w) * 0.5f, LayoutScale(20.0f));
        if (tex) ImGui::GetWindowDrawList()->AddImage(tex->GetID(), pos, pos + ImVec2(w, h));
        // AddImage does not move the layout cursor, so the space is skipped by hand: 20 units
        // above the picture, its own 250 and 20 below.
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + h + LayoutScale(40.0f));
        BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
        const std::string game = s.save_state_selector_game_path;
        if (SelectableMenuButton(IconText("\uF04B", "Load State").c_str(), false, true, 26.0f, LargeFont())) {
            DoStartPath(game, -1);
            closed = true;
        }
        if (SelectableMenuButton(IconText("\uF51F", "Default Boot").c_str(), false, true, 26.0f, LargeFont())) {
            DoStartPath(game);
            closed = true;
        }
        if (SelectableMenuButton(IconText(kIconDelete, "Delete State").c_str(), false, true, 26.0f, LargeFont())) {
            // The game starts only once the file is deleted. A failure shows a toast and keeps the
            // dialog open for another choice.
            if (FileSystem::DeleteFilePath(entry.path.c_str())) {
                DoStartPath(game);
                closed = true;
            } else {
                ShowToast(kIconWarning, Tr("Failed to delete save state."), 10.0f);
            }
        }
        if (SelectableMenuButton(IconText(kIconClose, "Cancel").c_str(), false, true, 26.0f, LargeFont()) ||
            IsCloseMenuRequested())
            closed = true;
        EndMenuButtonList();
        if (closed) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(2);
    PopFontPair();
    if (!closed) {
        std::string footer;
        BuildSelectionFooter(footer, false);
        SetFooterText(footer);
        return;
    }
    // Each way out of the dialog sets closed, so the state is reset in this one place, after the
    // last use of entry, which refers into the list cleared here.
    release_entry_textures();
    s.save_state_selector_open = false;
    s.save_state_selector_loading = false;
    s.save_state_selector_resuming = false;
    s.save_state_selector_game_path.clear();
}

// The page is a modal popup over everything but the footer, with a title bar and a grid as its
// children. Presses are handled while the grid is drawn, so a step that changes the list or closes
// the page leaves the loop at once; the End and Pop calls behind the loop still run and keep
// ImGui's stacks balanced.
void DrawSaveStatePage(bool loading) {
    using namespace ImGuiFullscreen;
    State& s = S();
    const UIColors& colors = Colors();
    const ImVec2 display = ImGui::GetIO().DisplaySize;
    const float footer = LayoutScale(34.0f);
    ImGui::SetNextWindowPos(ImVec2(0.0f, 0.0f));
    ImGui::SetNextWindowSize(ImVec2(display.x, display.y - footer));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    const char* title = loading ? "Load State" : "Save State";
    ImGui::OpenPopup(title);
    bool open = true, page_closed = false;
    const bool shown = ImGui::BeginPopupModal(title, &open,
                                              ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                  ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                                                  ImGuiWindowFlags_NoBackground);
    if (shown) {
        // The sum is 2 + 2 * 10 + 26 = 48 units: the bar's padding of 10 above and below text of
        // 26, plus 2. The grid starts at this height.
        const float bar_h = LayoutScale(2.0f) + 2.0f * LayoutScale(10.0f) + LayoutScale(26.0f);
        ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(colors.primary.x, colors.primary.y, colors.primary.z, 0.9f));
        if (ImGui::BeginChild("state_titlebar", ImVec2(display.x, bar_h), false, ImGuiWindowFlags_NavFlattened)) {
            BeginNavBar(15.0f, 10.0f);
            if (NavButton("\u23CC", false, true, 26.0f, 26.0f, LargeFont())) page_closed = true;
            NavTitle(Tr(title).c_str(), 26.0f, LargeFont());
            EndNavBar();
        }
        ImGui::EndChild();
        ImGui::PopStyleColor();
        if (page_closed) close_page_and_return();

        // Read only now, because the back button above may just have closed the page.
        if (s.save_state_selector_open) {
            ImGui::SetCursorPos(ImVec2(0.0f, bar_h));
            ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(colors.background.x, colors.background.y, colors.background.z, 0.9f));
            if (ImGui::BeginChild("state_list", ImVec2(display.x, display.y - footer - bar_h), false,
                                  ImGuiWindowFlags_NavFlattened)) {
                BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);
                const ImGuiStyle& style = ImGui::GetStyle();
                const float w = LayoutScale(320.0f), g = LayoutScale(20.0f);
                // A cell takes 320 units, 20 of them the gap to the next. The picture loses the
                // frame padding on both sides and is about 4 to 3: with a padding of 15 units it
                // is 270 wide and 203 high.
                const float iw = w - g - 2.0f * style.FramePadding.x, ih = iw / 1.33f;
                const FontPair large = LargeFont(), medium = MediumFont();
                const float item_h = 2.0f * style.FramePadding.y + ih + LayoutScale(10.0f) + large.size + LayoutScale(4.0f) + medium.size;
                const float avail = ImGui::GetContentRegionAvail().x;
                // At scale 1, a width of 1000 gives 3 columns and a left margin of (1000 - 960) /
                // 2 = 20. The lower bound keeps one column when the list is narrower than a cell.
                const u32 columns = std::max<u32>(1, static_cast<u32>(std::floor(avail / w)));
                const float x0 = (avail - static_cast<float>(columns) * w) * 0.5f;
                // Starting with a full row makes the first entry open a new one, with its margin
                // and top gap.
                u32 column = columns;
                ApplyQueuedFocusReset();
                for (size_t i = 0; i < s.save_state_entries.size(); ++i) {
                    if (column == columns) {
                        ImGui::SetCursorPosX(x0);
                        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + g);
                        column = 0;
                    } else {
                        ImGui::SameLine(x0 + static_cast<float>(column) * w);
                    }
                    ++column;
                    // The button of each cell is called "slot", so the index on the id stack is
                    // what tells them apart.
                    ImGui::PushID(static_cast<int>(i));
                    const ImVec2 pos = ImGui::GetCursorScreenPos();
                    const ImVec2 size(w - g, item_h);
                    // The invisible button claims the whole cell for input and layout; the frame,
                    // picture and text are painted by position and take no space of their own.
                    const bool pressed = ImGui::InvisibleButton("slot", size);
                    const bool hovered = ImGui::IsItemHovered();
                    if (hovered || ImGui::IsItemFocused())
                        DrawHoverFrame(pos, pos + size, ImGui::IsItemActive(), 0.7f, true);
                    SaveStateListEntry& entry = s.save_state_entries[i];
                    FullscreenTexture* tex = entry.preview ? entry.preview.get() : GetPlaceholderTexture().get();
                    const ImVec2 img = pos + style.FramePadding;
                    if (tex) {
                        const Rect r = FitRectToAspect({img.x, img.y, img.x + iw, img.y + ih},
                                                       static_cast<float>(tex->GetWidth()),
                                                       static_cast<float>(tex->GetHeight()), false);
                        ImGui::GetWindowDrawList()->AddImage(tex->GetID(), ImVec2(r.x0, r.y0), ImVec2(r.x1, r.y1));
                    }
                    const std::string caption = caption_of(entry.title);
                    const ImVec2 text_pos(img.x, img.y + ih + LayoutScale(10.0f));
                    ImGui::GetWindowDrawList()->AddText(large.font, large.size, text_pos, ImGui::GetColorU32(ImGuiCol_Text),
                                                        caption.c_str());
                    if (!entry.summary.empty())
                        ImGui::GetWindowDrawList()->AddText(medium.font, medium.size,
                                                            ImVec2(text_pos.x, text_pos.y + large.size + LayoutScale(4.0f)),
                                                            ImGui::GetColorU32(ImGuiCol_Text), entry.summary.c_str());
                    ImGui::PopID();
                    if (pressed) {
                        choose_entry(entry, loading);
                        break;
                    }
                    // The options open for the entry under the pointer. The selection is an index
                    // kept in the state from frame to frame, and -1 means that no options popup is
                    // up.
                    if (hovered && (ImGui::IsMouseClicked(ImGuiMouseButton_Right) || ImGuiKeys::IsKeyPressed(ImGuiKeys::GamepadFaceLeft) ||
                                    ImGuiKeys::IsKeyPressed(ImGuiKeys::F1)))
                        s.save_state_selector_selected = static_cast<s32>(i);
                    if (static_cast<s32>(i) == s.save_state_selector_selected) {
                        const std::string popup = entry.title;
                        ImGui::OpenPopup(popup.c_str());
                        ImGui::SetNextWindowSize(ImVec2(LayoutScale(600.0f), 0.0f));
                        ImGui::SetNextWindowPos(display * 0.5f, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
                        bool popup_open = true, popup_closed = false, page_gone = false, list_changed = false;
                        if (ImGui::BeginPopupModal(popup.c_str(), &popup_open,
                                                   ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                                       ImGuiWindowFlags_NoCollapse)) {
                            BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 46.0f);
                            const bool can_load = !loading || !Achievements::IsHardcoreModeActive();
                            if (SelectableMenuButton(IconText("\uF07C", loading ? "Load State" : "Save State").c_str(),
                                                     false, can_load, 46.0f, LargeFont())) {
                                ImGui::CloseCurrentPopup();
                                choose_entry(entry, loading);
                                page_gone = true;
                            } else if (SelectableMenuButton(IconText(kIconDelete, "Delete Save").c_str(), false, true,
                                                            46.0f, LargeFont())) {
                                // Looked up before the deletion, since the result of
                                // DeleteSaveStateEntry does not tell. Without a file the list is
                                // unchanged and the popup stays open with only a toast. With one,
                                // the popup closes and the grid is drawn anew, even if the
                                // deletion failed.
                                const bool existed = !entry.path.empty() && FileSystem::FileExists(entry.path.c_str());
                                page_gone = DeleteSaveStateEntry(i, loading);
                                popup_closed = existed;
                                list_changed = existed;
                            } else if (SelectableMenuButton(IconText(kIconClose, "Close Menu").c_str(), false, true,
                                                            46.0f, LargeFont())) {
                                popup_closed = true;
                            }
                            EndMenuButtonList();
                            if (popup_closed || page_gone) ImGui::CloseCurrentPopup();
                            ImGui::EndPopup();
                        }
                        // ImGui clears popup_open when the popup's own close button is used. The
                        // selection has to be dropped then too, or the popup would be opened again
                        // on the next frame. Focus is reset only while the page is still there.
                        if (popup_closed || page_gone || !popup_open) {
                            s.save_state_selector_selected = -1;
                            if (!page_gone) QueueResetFocus(FocusResetType::ViewChanged);
                        }
                        // The entries moved: the rest of the grid is drawn next frame.
                        if (page_gone || list_changed) break;
                    }
                }
                EndMenuButtonList();
            }
            ImGui::EndChild();
            ImGui::PopStyleColor();
        }
        ImGui::EndPopup();
    }
    ImGui::PopStyleVar(5);
    // The open flag is tested as well, so that a page closed earlier in this frame is not closed a
    // second time.
    if (IsCloseMenuRequested() && s.save_state_selector_open) {
        close_page_and_return();
    } else if (s.save_state_selector_open) {
        const ButtonGlyphs glyphs = GetButtonGlyphSet();
        const std::string select = Tr("Select State"), options = Tr("Options"), act = Tr("Load/Save State"),
                          cancel = Tr("Cancel");
        if (IsGamepadInputActive()) {
            const FooterTextPair pairs[] = {{glyphs.glyph[4], select},
                                            {glyphs.glyph[ImGuiManager::IsNintendoButtonLayout() ? 3 : 2], options},
                                            {glyphs.glyph[0], act},
                                            {glyphs.glyph[1], cancel}};
            SetFooterTextFromPairs(pairs);
        } else {
            const FooterTextPair pairs[] = {{"\u23F5\u23F7\u23F4\u23F6", select},
                                            {"\u2460", options},
                                            {"\u242E", act},
                                            {"\u242F", cancel}};
            SetFooterTextFromPairs(pairs);
        }
    }
    if (!shown && !open && s.save_state_selector_open) close_page_and_return();
}

std::string StateLoadErrorTitle(std::optional<s32> slot, bool backup) {
    if (!slot) return Tr("Failed to Load State");
    // The text is translated with its placeholder and the slot is put in afterwards, so one
    // translation serves all slots. Untranslated, a backup in slot 4 gives "Failed to Load State
    // From Backup Slot 4".
    return fmt::format(fmt::runtime(Tr(backup ? "Failed to Load State From Backup Slot {}" : "Failed to Load State From Slot {}")),
                       *slot);
}

std::string StateSaveErrorTitle(std::optional<s32> slot) {
    if (!slot) return Tr("Failed to Save State");
    return fmt::format(fmt::runtime(Tr("Failed to Save State To Slot {}")), *slot);
}

// All the work happens in the posted function, which owns its message, so the caller need not be
// on the GS thread. With the prompt turned off or no full-screen interface, the global report
// function takes over; the message is still whole there, as only the dialog moves it away.
void ReportStateLoadError(std::string message, std::optional<s32> slot, bool backup) {
    PostToGSThread([message = std::move(message), slot, backup]() mutable {
        if (!Host::GetBaseBoolSettingValue("UI", "PromptOnStateLoadSaveFailure", true) ||
            !ImGuiManager::InitializeFullscreenUI()) {
            ::ReportLoadStateError(message, slot, backup);
            return;
        }
        show_error_dialog(StateLoadErrorTitle(slot, backup), std::move(message), pause_for_error());
    });
}

void ReportStateSaveError(std::string message, std::optional<s32> slot) {
    PostToGSThread([message = std::move(message), slot]() mutable {
        if (!Host::GetBaseBoolSettingValue("UI", "PromptOnStateLoadSaveFailure", true) ||
            !ImGuiManager::InitializeFullscreenUI()) {
            ::ReportSaveStateError(message, slot);
            return;
        }
        // The machine's state is looked at when the dialog opens, not when the error was reported,
        // so a machine paused in between is not resumed by closing the dialog.
        show_error_dialog(StateSaveErrorTitle(slot), std::move(message), pause_for_error());
    });
}

} // namespace FullscreenUI
