// The achievements login window: a modal popup with the user name and password fields. The login runs off
// the GS thread; the service's token is stored by the client, the password never. Closing, or a login that
// succeeded, wipes the password field whole, and the login task wipes its own copy when it ends.
#include "core/ImGui/settings/achievements_login.h"
#include "core/ImGui/settings/settings_pages.h"

#include "core/Achievements/Achievements.h"
#include "core/FullscreenUI/FullscreenUIActions.h"
#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenFrame.h"
#include "core/ImGui/FullscreenLayout.h"
#include "core/ImGui/FullscreenNotifications.h"
#include "core/ImGui/FullscreenRowObserver.h"
#include "core/ImGui/FullscreenTextures.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/VMManager/VMManager.h"

#include "common/Error.h"
#include "common/HostSettings.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <string>

namespace FullscreenUI {
namespace {

// The identifier that joins IsPopupOpen, OpenPopup and BeginPopupModal; all three need the same
// string. The window has no title bar, so it is never shown.
constexpr const char* kPopup = "Achievements Login";

// Shared by the GS thread, which draws, and the thread that runs the login task. Only the two
// flags cross between them, so only they are atomic; the task works on its own copies of the text.
// Both buffers are zero-terminated, which leaves 255 bytes for typing.
struct LoginWindow {
    std::atomic<bool> logging_in{false};
    std::atomic<bool> succeeded{false};
    char username[kAchievementsLoginFieldSize] = {};
    char password[kAchievementsLoginFieldSize] = {};
};

LoginWindow& window() {
    static LoginWindow w;
    return w;
}

// Stores the compiler may not drop: the bytes are read by nobody afterwards.
void wipe(char* data, size_t size) {
    volatile char* p = data;
    for (size_t i = 0; i < size; ++i) p[i] = 0;
}

// Layout units to pixels, rounded up to a whole pixel: a scaled 10.2 becomes 11.
float L(float units) { return std::ceil(ImGuiFullscreen::LayoutScale(units)); }

// The copies the CPU thread works on. Whether the task runs or is dropped unrun (a queue that goes away),
// its end wipes the password and lets the window go on.
struct LoginTask {
    std::string username, password;
    bool ran = false;
    // Runs when the last holder of the shared task lets go. After a run the flag is left alone:
    // run() has already dropped it, and a second login may have raised it again since.
    ~LoginTask() {
        wipe(password.data(), password.size());
        if (!ran) window().logging_in = false;
    }
    // Blocks until the service has answered. A failure leaves the success flag down, as
    // start_login set it, so the window returns to its fields with the typed text still there for
    // another try.
    void run() {
        ran = true;
        Error error;
        const bool ok = Achievements::LoginWithPassword(username.c_str(), password.c_str(), &error);
        // The success flag is up before the running flag drops, so no frame offers "Login" in between.
        if (ok) window().succeeded = true;
        window().logging_in = false;
        if (ok) return;
        // Toasts belong to the GS thread. The message travels by value because the Error object
        // ends with this function.
        PostToGSThread([message = error.GetDescription()] {
            ImGuiFullscreen::ShowToast(
                "\uF071", fmt::format(fmt::runtime(Tr("Login failed.\nError: {}\n\nPlease check your username and "
                                                      "password, and try again.")),
                                      message),
                10.0f);
        });
    }
};

// Call it only while the popup is being drawn, since CloseCurrentPopup acts on the popup under
// construction, and only with no login running, as both callers check.
void close_window() {
    ImGui::CloseCurrentPopup();
    LoginWindow& w = window();
    // With this flag still up, the next DrawAchievementsLoginWindow would find the popup closed
    // and open it again.
    S().achievements_login_open = false;
    w.logging_in = false;
    w.succeeded = false;
    wipe(w.username, sizeof(w.username));
    wipe(w.password, sizeof(w.password));
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::PopupClosed);
}

// Asks nothing when hardcore mode is already on. A "Yes" stores the setting on the GS thread and
// has it applied on the CPU thread; a running machine also needs a reset, so a second question
// follows then.
void ask_hardcore() {
    if (Host::GetBaseBoolSettingValue("Achievements", "ChallengeMode", false)) return;
    ImGuiFullscreen::OpenConfirmMessageDialog(
        Tr("Enable Hardcore Mode"),
        Tr("Hardcore mode is not currently enabled. Enabling hardcore mode allows you to set times, scores, and "
           "participate in game-specific leaderboards.\n\nHowever, hardcore mode also prevents the usage of save "
           "states, cheats and slowdown functionality.\n\nDo you want to enable hardcore mode?"),
        [](bool yes) {
            if (!yes) return;
            Host::SetBaseBoolSettingValue("Achievements", "ChallengeMode", true);
            PostToCPUThread([] { VMManager::ApplySettings(); });
            if (VMManager::IsVMValid()) OpenHardcoreResetQuestion();
        },
        true, "\uF00C Yes", "\uF00D No");
}

// The questions after a successful login form a chain. With tracking on, only hardcore mode is
// asked about; with tracking off, tracking is asked about first, and a "No" there ends the chain
// because hardcore mode would mean nothing without it.
void dismissed_after_login() {
    if (Host::GetBaseBoolSettingValue("Achievements", "Enabled", false)) {
        ask_hardcore();
        return;
    }
    ImGuiFullscreen::OpenConfirmMessageDialog(
        Tr("Enable Achievements"),
        Tr("Achievement tracking is not currently enabled. Your login will have no effect until after tracking is "
           "enabled.\n\nDo you want to enable tracking now?"),
        [](bool yes) {
            if (!yes) return;
            Host::SetBaseBoolSettingValue("Achievements", "Enabled", true);
            PostToCPUThread([] { VMManager::ApplySettings(); });
            if (!Host::GetBaseBoolSettingValue("Achievements", "ChallengeMode", false)) ask_hardcore();
        },
        true, "\uF00C Yes", "\uF00D No");
}

// Expects both fields to be filled, which draw_buttons checks. The flags are set before the task
// is handed over: set afterwards, they could overwrite the result of a task that had already
// finished, and the window would show "Logging in..." for good.
void start_login() {
    LoginWindow& w = window();
    w.logging_in = true;
    w.succeeded = false;
    // std::function copies what it holds, and RunAchievementsTask may pass on a copy. Sharing one
    // task keeps a single password copy among them and lets the destructor run once, after the
    // last of them is gone.
    auto task = std::make_shared<LoginTask>();
    task->username = w.username;
    task->password = w.password;
    RunAchievementsTask([task] { task->run(); });
}

// A button of the window, reported to an installed row observer as the widget layer's rows are.
bool button(const std::string& label, bool allowed, float width, float height) {
    // ImGui draws this button as clickable even when it is not allowed; the caller's grey colours
    // show the state and the return value enforces it.
    const bool clicked = ImGui::Button(label.c_str(), ImVec2(width, height));
    const bool observed = ImGuiFullscreen::ObserveRow(ImGuiFullscreen::RowKind::Button, label.c_str(), nullptr, nullptr,
                                                      allowed);
    // The observer can press the button as a click does, but neither gets past a button that is
    // not allowed.
    return allowed && (clicked || observed);
}

// Pushes three colours, so each call needs a PopStyleColor(3) after the button.
void push_button_colours(const ImVec4& normal, const ImVec4& hovered, const ImVec4& active) {
    ImGui::PushStyleColor(ImGuiCol_Button, normal);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, hovered);
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, active);
}

const ImVec4 kBlue(0.2f, 0.5f, 0.9f, 1.0f), kBlueHovered(0.3f, 0.6f, 1.0f, 1.0f), kBlueActive(0.1f, 0.4f, 0.8f, 1.0f);
// Given for all three states of a button that cannot be pressed, so that it does not react to
// hovering.
const ImVec4 kGrey(0.3f, 0.3f, 0.3f, 1.0f);

// Moves the cursor by half the spare width: a 300 pixel text in 400 pixels starts 50 further
// right. A text wider than the space starts at the left edge instead of before it.
void centred_text(const std::string& text, const ImVec4& colour, float width) {
    const float w = ImGui::CalcTextSize(text.c_str()).x;
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - w) * 0.5f));
    ImGui::TextColored(colour, "%s", text.c_str());
    ImGuiFullscreen::ObserveRow(ImGuiFullscreen::RowKind::Heading, text.c_str(), nullptr, nullptr, false);
}

void draw_title(float width) {
    const float h = L(24.0f);
    const float icon_w = 1.8181819f * h;
    ImGuiFullscreen::PushFontPair(ImGuiFullscreen::LargeFont());
    const std::string title = Tr("Achievements");
    const float text_w = ImGui::CalcTextSize(title.c_str()).x;
    // May be null, as the image is loaded asynchronously. The title is then centred without it and
    // moves over once the icon is there.
    ImGuiFullscreen::FullscreenTexture* icon =
        ImGuiFullscreen::GetCachedTextureAtSizeAsync("icons/service-icon.svg", icon_w, h, 0);
    const float gap = L(10.0f);
    // The icon and the gap count only when the icon is drawn, so the pair is centred as one block.
    const float total = icon ? icon_w + gap + text_w : text_w;
    const float x = ImGui::GetCursorPosX() + std::max(0.0f, (width - total) * 0.5f);
    ImGui::SetCursorPosX(x);
    if (icon) {
        ImGui::Image(icon->GetID(), ImVec2(icon_w, h));
        ImGui::SameLine(0.0f, gap);
    }
    ImGui::SetCursorPosY(ImGui::GetCursorPosY() + L(1.0f));
    ImGui::TextUnformatted(title.c_str());
    ImGuiFullscreen::PopFontPair();
}

// The inputs edit the window's buffers in place, and the given sizes keep ImGui within them. The
// names after "##" are identifiers only; the visible text is the hint of an empty field.
void draw_fields(float width, bool disabled) {
    ImGuiFullscreen::PushTextFieldStyle(6.0f);
    LoginWindow& w = window();
    ImGui::BeginDisabled(disabled);
    ImGui::SetNextItemWidth(width);
    ImGui::InputTextWithHint("##username", Tr("Username").c_str(), w.username, sizeof(w.username));
    ImGui::Dummy(ImVec2(0.0f, L(8.0f)));
    ImGui::SetNextItemWidth(width);
    ImGui::InputTextWithHint("##password", Tr("Password").c_str(), w.password, sizeof(w.password),
                             ImGuiInputTextFlags_Password);
    ImGui::EndDisabled();
    ImGuiFullscreen::PopTextFieldStyle();
    ImGui::Dummy(ImVec2(0.0f, L(12.0f)));
}

// Shows one line at most. Both flags can be up for a moment, between the two stores at the end of
// a successful run(); the running state wins then.
void draw_status(float width, bool logging_in, bool succeeded) {
    if (logging_in) {
        centred_text(Tr("Logging in..."), ImVec4(0.7f, 0.7f, 0.7f, 1.0f), width);
    } else if (succeeded) {
        // The stored name is shown, not the typed one, with "Unknown" when none is stored.
        std::string user(Host::GetBaseTinyStringSettingValue("Achievements", "Username", "").view());
        if (user.empty()) user = Tr("Unknown");
        centred_text(fmt::format(fmt::runtime(Tr("Successfully logged in as {}.")), user),
                     ImVec4(0.35f, 0.9f, 0.35f, 1.0f), width);
    } else {
        // With nothing to report, the spacing below is left out too.
        return;
    }
    ImGui::Dummy(ImVec2(0.0f, L(8.0f)));
}

// Two layouts: "Dismiss" beside a dead "Login" after a success, otherwise "Login" beside "Cancel".
// A request to close the menu counts as "Dismiss" or "Cancel", and nothing closes the window while
// a login runs.
void draw_buttons(float width, bool logging_in, bool succeeded) {
    LoginWindow& w = window();
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, L(6.0f));
    const float gap = L(12.0f);
    // Two equal buttons and the gap fill the row: 372 pixels with a gap of 12 give 180 each.
    const float bw = (width - gap) * 0.5f;
    const float bh = std::max(L(36.0f), 28.0f);
    if (succeeded) {
        push_button_colours(kBlue, kBlueHovered, kBlueActive);
        const bool dismiss = button(IconText("\uF00C", "Dismiss"), true, bw, bh);
        ImGui::PopStyleColor(3);
        ImGui::SameLine(0.0f, gap);
        push_button_colours(kGrey, kGrey, kGrey);
        button(IconText("\uF2F6", "Login"), false, bw, bh);
        ImGui::PopStyleColor(3);
        // The success flag rises before the running flag drops, so a frame can see both; dismissal
        // waits until the task has dropped the second.
        if ((dismiss || ImGuiFullscreen::IsCloseMenuRequested()) && !logging_in) {
            close_window();
            dismissed_after_login();
        }
    } else {
        // A first byte of zero means an empty field, so both need at least one character.
        const bool allowed = !logging_in && w.username[0] != 0 && w.password[0] != 0;
        if (allowed)
            push_button_colours(kBlue, kBlueHovered, kBlueActive);
        else
            push_button_colours(kGrey, kGrey, kGrey);
        const bool login = button(IconText("\uF2F6", "Login"), allowed, bw, bh);
        ImGui::PopStyleColor(3);
        ImGui::SameLine(0.0f, gap);
        push_button_colours(ImVec4(0.4f, 0.4f, 0.4f, 1.0f), ImVec4(0.5f, 0.5f, 0.5f, 1.0f), kGrey);
        const bool cancel = button(IconText("\uF00D", "Cancel"), !logging_in, bw, bh);
        ImGui::PopStyleColor(3);
        // Login is tested first: logging_in is this frame's earlier reading, still false after
        // start_login, and a close request in the same frame would otherwise shut the window on
        // the new login.
        if (login)
            start_login();
        else if ((cancel || ImGuiFullscreen::IsCloseMenuRequested()) && !logging_in)
            close_window();
    }
    ImGui::PopStyleVar();
}

} // namespace

void OpenHardcoreResetQuestion() {
    ImGuiFullscreen::OpenConfirmMessageDialog(
        Tr("Reset System"),
        Tr("Hardcore mode will not be enabled until the system is reset. Do you want to reset the system now?"),
        [](bool reset) {
            // The machine is checked again because it may have stopped while the question was
            // open.
            if (reset && VMManager::IsVMValid()) RequestReset();
        },
        true, "\uF00C Yes", "\uF00D No");
}

// Only raises the flag; the popup itself is opened by the next draw, inside an ImGui frame.
// Clearing the success flag brings back the fields instead of the last login's result.
void OpenAchievementsLoginWindow() {
    window().succeeded = false;
    S().achievements_login_open = true;
    ImGuiFullscreen::QueueResetFocus(ImGuiFullscreen::FocusResetType::PopupOpened);
}

bool IsAchievementsLoginRunning() { return window().logging_in; }
bool HasAchievementsLoginSucceeded() { return window().succeeded; }

// The wipe comes first because copy() adds no terminator: the zeros end the new text and leave no
// tail of a longer old one. A name of 300 bytes keeps its first 255.
void SetAchievementsLoginFields(std::string_view username, std::string_view password) {
    LoginWindow& w = window();
    wipe(w.username, sizeof(w.username));
    wipe(w.password, sizeof(w.password));
    username.copy(w.username, std::min(username.size(), sizeof(w.username) - 1));
    password.copy(w.password, std::min(password.size(), sizeof(w.password) - 1));
}

// Points into the live buffer, so its content changes with typing and wiping.
const char* GetAchievementsLoginPasswordField() { return window().password; }

void DrawAchievementsLoginWindow() {
    State& s = S();
    LoginWindow& w = window();
    // The flags are read once: the fields' disabled block begins and ends on the same decision.
    const bool logging_in = w.logging_in;
    // Read after the running flag on purpose. The task raises success before it drops running, so
    // a frame that sees a successful login as finished also sees its success.
    const bool succeeded = w.succeeded;
    // A login that went through leaves nothing of the password in the field.
    if (succeeded && !logging_in && w.password[0] != 0) wipe(w.password, sizeof(w.password));
    // The open flag states the wish and ImGui's popup state follows it here.
    if (s.achievements_login_open && !ImGui::IsPopupOpen(kPopup)) ImGui::OpenPopup(kPopup);

    const ImGuiIO& io = ImGui::GetIO();
    // A display narrower than 420 units is filled. Otherwise the width is 420 units but at least
    // 300 pixels: at a scale of 0.5 on a 640 pixel display, 210 becomes 300.
    const float width = io.DisplaySize.x < L(420.0f) ? io.DisplaySize.x : std::max(L(420.0f), 300.0f);
    // Equal minimum and maximum widths fix the width, while the height follows the content up to
    // the display's.
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, io.DisplaySize.y));
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, L(8.0f));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(L(24.0f), L(24.0f)));
    ImGui::PushStyleColor(ImGuiCol_PopupBg, ImVec4(0.13f, 0.13f, 0.13f, 0.95f));
    if (ImGui::BeginPopupModal(kPopup, &s.achievements_login_open,
                               ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                   ImGuiWindowFlags_AlwaysAutoResize)) {
        ImGuiFullscreen::ApplyQueuedFocusReset();
        const float content = ImGui::GetContentRegionAvail().x;
        draw_title(content);
        ImGui::Dummy(ImVec2(0.0f, L(12.0f)));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + content);
        ImGui::TextColored(ImVec4(0.8f, 0.8f, 0.8f, 1.0f), "%s",
                           Tr("Please enter your user name and password for retroachievements.org below.\n\nYour "
                              "password will not be saved in ZAMRIX, an access token will be generated and used "
                              "instead.")
                               .c_str());
        ImGui::PopTextWrapPos();
        ImGui::Dummy(ImVec2(0.0f, L(12.0f)));
        draw_fields(content, logging_in || succeeded);
        draw_status(content, logging_in, succeeded);
        draw_buttons(content, logging_in, succeeded);
        // EndPopup belongs only to a BeginPopupModal that returned true.
        ImGui::EndPopup();
    }
    // Outside the condition, because the pushes came before BeginPopupModal and must be undone
    // even when nothing was drawn.
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
}

} // namespace FullscreenUI
