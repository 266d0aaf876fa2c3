/*
 * Turns slot hotkeys into a ten-row window drawn with ImGui, around one static Selector that both
 * sides share. The previous and next handlers store a new index, then either show a short message
 * or queue an Open on the GS thread. Open fills the rows through RefreshList, which reads file
 * times and uploads screenshots, and starts a countdown; Draw paints the rows and calls Close when
 * the countdown runs out. Saving and loading go to the CPU thread with the slot number fixed
 * beforehand, and close the window. InstallHandlers must run before the VM manager's slot actions
 * can reach any of this.
 */
#include "core/ImGui/SaveStateSelector.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "GS/Renderers/Common/GSDevice.h"
#include "common/Console.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/HostSettings.h"
#include "common/Path.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/Input/InputManager.h"
#include "core/MTGS/MTGS.h"
#include "core/SaveStateSlots/SaveStateSlots.h"
#include "core/SaveStateZip/SaveStateZip.h"
#include "core/VMManager/VMHotkeyNeighbours.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMManager.h"

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <array>
#include <atomic>
#include <cmath>
#include <ctime>
#include <memory>

namespace SaveStateSelectorUI {
namespace {

// Eases a value towards a target. Retarget starts from wherever the value is now, so a change in
// mid-flight causes no jump. After Reset the duration may be 0, but current equals target then and
// Update returns before it divides.
struct Animation {
    float current = 0.0f, start = 0.0f, target = 0.0f, elapsed = 0.0f, duration = 0.0f;
    void Reset() { current = start = target = elapsed = 0.0f; }
    void Retarget(float t, float d) {
        start = current;
        target = t;
        elapsed = 0.0f;
        duration = d;
    }
    float Update(float dt) {
        if (current == target) return current;
        elapsed += dt;
        // The extra 0.05 lets k reach 1, which the bare exponential never would, so current really
        // lands on target and the early return takes over. With a duration of 0.25 s that happens
        // after about 0.135 s; an eighth of the way through, k is 1 - 0.5 + 0.05 = 0.55.
        const float k = std::min(1.0f, 1.0f - std::exp2(-8.0f * elapsed / duration) + 0.05f);
        const float v = start + (target - start) * k;
        // std::clamp needs its lower bound first, so the bounds swap when the value is falling.
        current = start < target ? std::clamp(v, start, target) : std::clamp(v, target, start);
        return current;
    }
};

struct Row {
    std::string title, summary, filename;
    std::unique_ptr<ImGuiFullscreen::FullscreenTexture> preview;
};

struct Selector {
    std::array<Row, kSlots> rows;
    // Zero-based, while slot numbers in file names and messages are one higher. Atomic because the
    // handlers change it and Draw reads it on the GS thread.
    std::atomic<s32> current{0};
    bool open = false;
    float open_time = 0.0f, close_time = 0.0f;
    ImGuiFullscreen::TexturePtr no_save;
    // The order is load, save, previous, next, close; Draw picks its legend entries by these
    // positions.
    std::array<std::string, 5> hints;
    Animation scroll, highlight;
};

Selector& selector() {
    static Selector s;
    return s;
}

const char* tr(const char* text) { return Host::TranslateCStr("ImGuiOverlays", text); }

// localtime_r writes into the caller's own tm, so threads that format times at once do not share a
// static buffer.
std::tm local(s64 t) {
    const std::time_t tt = static_cast<std::time_t>(t);
    std::tm tm{};
    localtime_r(&tt, &tm);
    return tm;
}

// A missing file and one stamped 0 both return 0, so callers have to look at exists to tell them
// apart. An empty path counts as missing and is not looked up.
s64 file_time(const std::string& path, bool* exists) {
    FileSystemStatData sd;
    *exists = !path.empty() && FileSystem::StatFile(path.c_str(), &sd);
    return *exists ? sd.ModificationTime : 0;
}

// Work for the CPU thread; where there is none (the graphics library), the user is told instead of the
// request vanishing.
void run_on_cpu_thread(std::function<void()> work) {
    if (Host::RunOnCPUThread(std::move(work), false)) return;
    ImGuiManager::QueueOSDMessage("SaveStateSelectorUIUnavailable", "\u2364",
                                  tr("Loading and saving states is not available here."), 3.0f);
}

void load_slot(bool backup) {
    // The number is taken now and captured by value, so moving the selection before the CPU thread
    // gets to the work does not change which slot is loaded.
    const s32 slot = selector().current.load() + 1;
    run_on_cpu_thread([slot, backup] {
        Error error;
        if (!VMManager::LoadStateFromSlot(slot, backup, &error))
            VMFullscreenUI::ReportStateLoadError(error.GetDescription(), slot, backup);
    });
    Close();
}

void show_slot_message() {
    const s32 slot = selector().current.load() + 1;
    bool exists = false;
    const s64 t = file_time(VMManager::GetSaveStateFileName(VMManager::GetDiscSerial(), VMManager::GetDiscCRC(), slot, false), &exists);
    const std::string date = exists ? FormatSavedTime(t) : std::string(tr("no save yet"));
    ImGuiManager::QueueOSDMessage(
        "ShowSlotOSDMessage", "\uF002",
        fmt::format(fmt::runtime(Host::TranslateView("Hotkeys", "Save slot {0} selected ({1}).")), slot, date), 2.5f);
}

void select(s32 index, bool open_selector) {
    selector().current.store(index);
    if (!open_selector) {
        show_slot_message();
        return;
    }
    // The window's state is changed on the GS thread, where it is drawn. Setting open_time back to
    // 0 on every step restarts the countdown, so the window stays up while the user keeps moving
    // through the slots.
    MTGS::RunOnGSThread([] {
        if (!IsOpen()) Open(5.0f);
        selector().open_time = 0.0f;
    });
}

void handler_previous(bool open) { select(PreviousSlotIndex(selector().current.load()), open); }
void handler_next(bool open) { select(NextSlotIndex(selector().current.load()), open); }
void handler_save() {
    const s32 slot = selector().current.load() + 1;
    run_on_cpu_thread([slot] {
        VMManager::SaveStateToSlot(slot, true, [slot](const std::string& message) { VMFullscreenUI::ReportStateSaveError(message, slot); });
    });
    Close();
}
void handler_load() { load_slot(false); }
void handler_load_backup() { load_slot(true); }
s32 handler_current() { return selector().current.load() + 1; }

// Has static lifetime because SetHandlers is given its address. The entries are matched to the
// fields by position, so both orders must change together.
const Handlers kHandlers{handler_previous, handler_next, handler_save, handler_load, handler_load_backup, handler_current};

void release_previews() {
    for (Row& r : selector().rows) r.preview.reset();
}

} // namespace

std::string FormatSavedTimeAt(s64 t, s64 now) {
    // The tests run from the longest span to the shortest, after the negative case, which would
    // otherwise fall through to "just now". 7384 seconds give 7384 / 3600 = 2 hours and (7384 /
    // 60) % 60 = 3 minutes; 172799 seconds still count as 1 day.
    const s64 elapsed = now - t;
    const std::tm tm = local(t);
    if (elapsed < 0)
        return fmt::format(fmt::runtime(tr("Saved in the future at {0:%H:%M} on {0:%a} {0:%Y/%m/%d}")), tm);
    if (elapsed >= 86400)
        return fmt::format(fmt::runtime(tr("Saved {0} days ago at {1:%H:%M} on {1:%a} {1:%Y/%m/%d}")), elapsed / 86400, tm);
    if (elapsed >= 3600)
        return fmt::format(fmt::runtime(tr("Saved {0} hours, {1} minutes ago at {2:%H:%M}")), elapsed / 3600,
                           (elapsed / 60) % 60, tm);
    if (elapsed >= 60) return fmt::format(fmt::runtime(tr("Saved {0} minutes ago at {1:%H:%M}")), elapsed / 60, tm);
    if (elapsed >= 5) return fmt::format(fmt::runtime(tr("Saved {} seconds ago")), elapsed);
    return tr("Saved just now");
}

std::string FormatSavedTime(s64 t) { return FormatSavedTimeAt(t, static_cast<s64>(std::time(nullptr))); }

std::string FormatHotkeyHint(std::string binding, std::string_view label) {
    // Rewrites the string in place, which is why binding is taken by value. The test for empty
    // comes afterwards, so it judges the display form.
    InputManager::FormatBindingForDisplay(binding, false);
    if (binding.empty()) binding = tr("Empty");
    return fmt::format("{} - {}", binding, label);
}

// Index 9 goes to 0 here, and 0 goes to 9 below. The comparisons are >= and <=, so an index
// outside the range is brought back into it as well.
s32 NextSlotIndex(s32 index) { return index >= kSlots - 1 ? 0 : index + 1; }
s32 PreviousSlotIndex(s32 index) { return index <= 0 ? kSlots - 1 : index - 1; }

void Open(float seconds) {
    Selector& s = selector();
    const std::string serial = VMManager::GetDiscSerial();
    if (serial.empty()) {
        ImGuiManager::QueueOSDMessage("SaveStateSelectorUIUnavailable", "\u2364",
                                      tr("Save state selector is unavailable without a valid game serial."), 2.0f);
        return;
    }
    // For a window that is already open only the countdown is renewed; its rows, hints and
    // animations stay as they are. Without a serial nothing is touched at all, since the state
    // file names are built from it.
    s.open_time = 0.0f;
    s.close_time = seconds;
    if (s.open) return;
    // Loaded once and kept across closing and reopening, until DestroyTextures drops it.
    if (!s.no_save) s.no_save = ImGuiFullscreen::LoadTexture("fullscreenui/no-save.png");
    s.scroll.Reset();
    s.highlight.Reset();
    s.open = true;
    RefreshList(serial, VMManager::GetDiscCRC());
    const auto binding = [](const char* key) { return std::string(Host::GetSmallStringSettingValue("Hotkeys", key, "").c_str()); };
    s.hints = {FormatHotkeyHint(binding("LoadStateFromSlot"), tr("Load")),
               FormatHotkeyHint(binding("SaveStateToSlot"), tr("Save")),
               FormatHotkeyHint(binding("PreviousSaveStateSlot"), tr("Select Previous")),
               FormatHotkeyHint(binding("NextSaveStateSlot"), tr("Select Next")),
               FormatHotkeyHint(binding("OpenPauseMenu"), tr("Close Menu"))};
}

bool IsOpen() { return selector().open; }

void Close() {
    // Rows and previews are left in place; the next Open replaces them through RefreshList.
    selector().open = false;
    for (std::string& h : selector().hints) h.clear();
}

void Clear() {
    // The textures belong to the GS thread; once it has closed they went with its device.
    std::shared_ptr<std::array<Row, kSlots>> rows = std::make_shared<std::array<Row, kSlots>>(std::move(selector().rows));
    // Moved-from strings hold unspecified text, so the rows are set to empty ones explicitly. The
    // old rows travel in a shared_ptr because a lambda that captured them directly could not be
    // copied: each Row holds a unique_ptr.
    selector().rows = {};
    if (MTGS::IsOpen())
        MTGS::RunOnGSThread([rows] {
            for (Row& r : *rows) r.preview.reset();
        });
    selector().current.store(0);
}

void DestroyTextures() {
    Close();
    release_previews();
    selector().no_save.reset();
}

void RefreshList(const std::string& serial, u32 crc) {
    // Must come before the loop, because an empty slot leaves it early without touching preview
    // and would otherwise keep the picture of an earlier game or a deleted state.
    release_previews();
    for (s32 k = 0; k < kSlots; ++k) {
        Row& r = selector().rows[static_cast<size_t>(k)];
        const std::string path = VMManager::GetSaveStateFileName(serial, crc, k + 1, false);
        r.title = fmt::format(fmt::runtime(tr("Save Slot {0}")), k + 1);
        // Set before the file is looked for, so an empty slot also shows the name its state would
        // have.
        r.filename = std::string(Path::GetPathFileName(path));
        bool exists = false;
        const s64 t = file_time(path, &exists);
        if (!exists) {
            r.summary = tr("No save present in this slot");
            continue;
        }
        r.summary = FormatSavedTime(t);
        r.preview = LoadPreviewTexture(path);
    }
}

std::unique_ptr<ImGuiFullscreen::FullscreenTexture> LoadPreviewTexture(const std::string& path) {
    u32 w = 0, h = 0;
    std::vector<u32> pixels;
    // A state without a readable screenshot, or a call without a device, gives an empty pointer
    // and no log line; the row then falls back to the placeholder picture.
    if (!SaveState::ReadScreenshotFromZip(path, &w, &h, &pixels) || !g_gs_device) return {};
    GSTexture* tex = g_gs_device->CreateTexture(static_cast<int>(w), static_cast<int>(h), 1, GSTexture::Format::Color);
    // Each pixel is one u32, so a row of the source takes w * 4 bytes: 2560 for a picture 640
    // wide.
    if (!tex || !tex->Update(GSVector4i(0, 0, static_cast<int>(w), static_cast<int>(h)), pixels.data(),
                             static_cast<int>(w * 4), 0)) {
        LogError("Failed to upload save state image to GPU");
        // No FullscreenTexture holds it yet on this path, so it has to be handed back to the
        // device here.
        if (tex) g_gs_device->Recycle(tex);
        return {};
    }
    return std::make_unique<ImGuiFullscreen::FullscreenTexture>(tex);
}

s32 GetCurrentSlotIndex() { return selector().current.load(); }
// The index is not checked in these getters: rows take 0 to 9 and hints 0 to 4. The references
// point into the live Selector, so their text changes with the next RefreshList, Clear or, for
// hints, Close.
const std::string& GetRowTitle(s32 index) { return selector().rows[static_cast<size_t>(index)].title; }
const std::string& GetRowSummary(s32 index) { return selector().rows[static_cast<size_t>(index)].summary; }
bool RowHasPreview(s32 index) { return selector().rows[static_cast<size_t>(index)].preview != nullptr; }
const std::string& GetHintText(s32 index) { return selector().hints[static_cast<size_t>(index)]; }

void Draw() {
    Selector& sel = selector();
    if (!sel.open) return;
    const float s = ImGuiManager::GetGlobalScale(), p = 10.0f * s;
    const ImGuiIO& io = ImGui::GetIO();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, p);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(p, p));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0.11f, 0.15f, 0.17f, 0.8f));
    ImGui::SetNextWindowSize(ImVec2(600.0f * s, 430.0f * s), ImGuiCond_Always);
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    if (ImGui::Begin("##save_state_selector", nullptr,
                     ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoInputs |
                         ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoFocusOnAppearing)) {
        // A negative height means the space that is left minus that amount, which keeps four text
        // lines free for the legend.
        if (ImGui::BeginChild("##item_list", ImVec2(0.0f, -4.0f * ImGui::GetTextLineHeightWithSpacing()), false,
                              ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoNav)) {
            const ImVec2 image(128.0f * s, 96.0f * s);
            // Rounded down so that rows start on whole pixels. At scale 1 a row is 96 + 20 = 116
            // high, and row 4 starts at 464.
            const ImVec2 row(std::floor(600.0f * s - 2.0f * p - ImGui::GetStyle().ScrollbarSize), std::floor(96.0f * s + 2.0f * p));
            const float indent = 128.0f * s + 2.0f * p;
            const s32 current = sel.current.load();
            for (s32 k = 0; k < kSlots; ++k) {
                Row& r = sel.rows[static_cast<size_t>(k)];
                const float y = static_cast<float>(k) * row.y;
                ImGui::SetCursorPosY(y);
                if (k == current) {
                    const ImVec2 pos = ImGui::GetCursorScreenPos();
                    const ImVec2 wmin = ImGui::GetWindowPos();
                    const float view = ImGui::GetWindowHeight(), scroll = ImGui::GetScrollY();
                    // The list moves only if the selected row is partly outside the view, and then
                    // just far enough. Row 4 at scale 1 ends at 580, so a view 340 high at scroll
                    // 0 gets the target 240. The target does not depend on the scroll position, so
                    // it stays the same while the list slides and the animation is not restarted
                    // each frame.
                    float target = sel.scroll.target;
                    if (y < scroll) target = y;
                    else if (y + row.y > scroll + view) target = y + row.y - view;
                    if (target != sel.scroll.target) {
                        // Starts from the scroll position ImGui really has, not from where the
                        // last animation ended.
                        sel.scroll.current = scroll;
                        sel.scroll.Retarget(target, 0.25f);
                    }
                    ImGui::SetScrollY(sel.scroll.Update(io.DeltaTime));
                    sel.highlight.Update(io.DeltaTime);
                    // The target is a screen position, so it changes when the selection moves and
                    // also while the list scrolls beneath the bar.
                    if (pos.y != sel.highlight.target) sel.highlight.Retarget(pos.y, 0.15f);
                    const float hy = sel.highlight.Update(io.DeltaTime);
                    (void)wmin;
                    ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(pos.x, hy), ImVec2(pos.x + row.x, hy + row.y),
                                                              ImGui::GetColorU32(ImVec4(0.22f, 0.3f, 0.34f, 0.9f)), p);
                }
                // Falls back from the screenshot to the placeholder to nothing; the text keeps the
                // same indent in each case.
                void* tex = r.preview ? r.preview->GetID() : sel.no_save ? sel.no_save->GetID() : nullptr;
                if (tex) {
                    ImGui::SetCursorPos(ImVec2(p, y + p));
                    ImGui::Image(tex, image);
                }
                ImGui::SetCursorPosY(y + p);
                ImGui::Indent(indent);
                ImGui::TextUnformatted(r.title.c_str());
                ImGui::TextUnformatted(r.summary.c_str());
                if (ImFont* fixed = ImGuiManager::GetFixedFont()) ImGui::PushFont(fixed);
                ImGui::TextUnformatted(r.filename.c_str());
                // Has to give the same answer as the test before PushFont, or ImGui's font stack
                // is left unbalanced.
                if (ImGuiManager::GetFixedFont()) ImGui::PopFont();
                ImGui::Unindent(indent);
                ImGui::SetCursorPosY(y);
                // Registers the whole row as one item from its top, so the content height, and
                // with it the scroll range, follows the row height and not the height of the three
                // text lines.
                ImGui::ItemSize(row);
            }
        }
        // ImGui wants EndChild and End whatever their Begin calls returned, unlike EndTable, which
        // belongs only to a BeginTable that returned true.
        ImGui::EndChild();
        if (ImGui::BeginChild("##legend", ImVec2(0.0f, 0.0f), false,
                              ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoInputs |
                                  ImGuiWindowFlags_NoNav)) {
            ImGui::SetCursorPosX(p);
            if (ImGui::BeginTable("table", 2)) {
                // The table fills row by row, so this order puts load and save in the left column
                // with previous and next to their right, and close on a line of its own.
                for (size_t i : {0u, 2u, 1u, 3u, 4u}) {
                    ImGui::TableNextColumn();
                    ImGui::TextUnformatted(sel.hints[i].c_str());
                }
                ImGui::EndTable();
            }
        }
        ImGui::EndChild();
    }
    ImGui::End();
    ImGui::PopStyleVar(2);
    ImGui::PopStyleColor();
    // Time is counted only in frames that are drawn, and checked after drawing, so even Open(0)
    // shows the window for one frame.
    sel.open_time += io.DeltaTime;
    if (sel.open_time >= sel.close_time) Close();
}

void InstallHandlers() { SetHandlers(&kHandlers); }
void RemoveHandlers() { SetHandlers(nullptr); }

} // namespace SaveStateSelectorUI
