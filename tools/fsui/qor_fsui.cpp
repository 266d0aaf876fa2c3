// qor-fsui: the full-screen interface in a window of its own, as a host runs it, with no game: an SDL2
// window on the Vulkan device, the interface's pages over a fake VM, keys and gamepads from SDL2.
//
//   qor-fsui --games DIR --data DIR [--resources DIR] [--size WxH]
//
// The log goes to qor-fsui.log in the data folder. It prints "window 0x..." (the X window), "shown VIEW" whenever the interface settles on a new view,
// "boot PATH" for a start, and "png PATH" for each picture that Print Screen writes into the data folder.
#include "tools/fsui/fsui_frames.h"
#include "tools/fsui/fsui_host.h"
#include "tools/fsui/fsui_vm.h"
#include "tools/fsui/fsui_window.h"

#include "GS/GS/GS.h"
#include "GS/GSState/GSConfig.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/HostSettings.h"
#include "common/INISettingsInterface.h"
#include "common/RenderWindow.h"
#include "common/image/Image.h"
#include "core/GameList/GameList.h"
#include "core/ImGui/fullscreen_state/FullscreenUI.h"
#include "core/Input/InputBindingTable.h"
#include "core/Input/InputManager.h"
#include "core/Input/InputPolling.h"
#include "core/Input/SDLInputSource.h"
#include "core/MTGS/MTGS.h"
#include "core/VMManager/VMManager.h"

#include <SDL.h>
#include <imgui.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

struct Options {
    fs::path games, data, resources;
    int width = 1280, height = 720;
};

int usage(const char* why) {
    std::fprintf(stderr, "qor-fsui: %s\nusage: qor-fsui --games DIR --data DIR [--resources DIR] [--size WxH]\n", why);
    return 2;
}

// The build tree and the install both keep the graphics library's resources beside the programs.
fs::path default_resources(const char* argv0) {
    std::error_code ec;
    const fs::path self = fs::canonical("/proc/self/exe", ec);
    const fs::path dir = ec ? fs::path(argv0).parent_path() : self.parent_path();
    for (const fs::path& p : {dir / "resources", dir / ".." / "gslib" / "resources", dir / "gslib" / "resources"})
        if (fs::exists(p / "fonts")) return p;
    return dir / "resources";
}

bool parse(int argc, char** argv, Options& o, std::string& why) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            why = "missing value after " + a;
            return false;
        }
        const std::string v = argv[++i];
        if (a == "--games") o.games = v;
        else if (a == "--data") o.data = v;
        else if (a == "--resources") o.resources = v;
        else if (a == "--size") {
            if (std::sscanf(v.c_str(), "%dx%d", &o.width, &o.height) != 2 || o.width < 64 || o.height < 64) {
                why = "--size takes WxH";
                return false;
            }
        } else {
            why = "unknown option " + a;
            return false;
        }
    }
    if (o.games.empty() || o.data.empty()) {
        why = "--games and --data are needed";
        return false;
    }
    if (o.resources.empty()) o.resources = default_resources(argv[0]);
    return true;
}

// The folders under the data folder, the interface's resources, and the settings the tool starts from.
void set_up_folders(const Options& o, INISettingsInterface& settings) {
    fs::create_directories(o.data);
    EmuFolders::AppRoot = fs::absolute(o.resources).parent_path().string();
    EmuFolders::DataRoot = fs::absolute(o.data).string();
    EmuFolders::Settings = (fs::absolute(o.data) / "inis").string();
    EmuFolders::Resources = fs::absolute(o.resources).string();
    settings.Load();
    if (settings.GetStringList("GameList", "Paths").empty() && settings.GetStringList("GameList", "RecursivePaths").empty())
        settings.AddToStringList("GameList", "RecursivePaths", fs::absolute(o.games).string().c_str());
    settings.SetIntValue("VizIroz/GS", "Renderer", 14);
    settings.SetBoolValue("InputSources", "SDL", true);
    settings.SetBoolValue("InputSources", "DInput", false);
    settings.SetBoolValue("InputSources", "XInput", false);
    EmuFolders::LoadConfig(settings);
    EmuFolders::UserResources = EmuFolders::Resources;
    EmuFolders::EnsureFoldersExist();
}

// CPU thread: every file under the list's folders goes through the game list.
void scan_games(SettingsInterface& settings) {
    std::vector<std::string> folders;
    {
        auto lock = Host::LockSettings();
        folders = settings.GetStringList("GameList", "Paths");
        for (std::string& f : settings.GetStringList("GameList", "RecursivePaths")) folders.push_back(std::move(f));
    }
    std::vector<std::string> files;
    for (const std::string& folder : folders) {
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file()) files.push_back(it->path().string());
    }
    GameList::RescanPaths(files);
    std::printf("scanned %zu files, %u games\n", files.size(), GameList::GetEntryCount());
    std::fflush(stdout);
}

// The window as the X server holds it, written as a PNG into the data folder.
bool write_window_png(SDL_Window* window, uint64_t x_window, const fs::path& path) {
    (void)window;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return false;
    XWindowAttributes at;
    bool ok = false;
    if (XGetWindowAttributes(d, static_cast<Window>(x_window), &at)) {
        if (XImage* img = XGetImage(d, static_cast<Window>(x_window), 0, 0, at.width, at.height, AllPlanes, ZPixmap)) {
            std::vector<u32> pixels(static_cast<size_t>(at.width) * at.height);
            for (int y = 0; y < at.height; ++y)
                for (int x = 0; x < at.width; ++x) {
                    const unsigned long p = XGetPixel(img, x, y);
                    const u32 r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                    pixels[static_cast<size_t>(y) * at.width + x] = r | g << 8 | b << 16 | 0xFF000000u;
                }
            XDestroyImage(img);
            ok = ImageSaveToFile(RGBA8Image(at.width, at.height, std::move(pixels)), path.string().c_str());
        }
    }
    XCloseDisplay(d);
    return ok;
}

InputBindingKey keyboard_key(SDL_Keycode code) {
    return MakeInputBindingKey(InputSourceType::Keyboard, 0, InputSubtype::Button, static_cast<u32>(code));
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    std::string why;
    if (!parse(argc, argv, o, why)) return usage(why.c_str());

    fs::create_directories(o.data);
    SetFileLogLevel(LogLevel::Info, (fs::absolute(o.data) / "qor-fsui.log").string());
    INISettingsInterface settings((fs::absolute(o.data) / "qor-fsui.ini").string());
    SetBaseSettingsLayer(&settings);
    set_up_folders(o, settings);
    EmuConfig.GS = ZamrixConfig::GSOptions();
    EmuConfig.GS.Renderer = 14; // Vulkan
    // The overlay's text face; its bytes stay for the run.
    const std::optional<std::vector<u8>> text_font =
        FileSystem::ReadBinaryFile(EmuFolders::GetResourcePath("fonts/text.ttf").c_str());
    if (!text_font) {
        std::fprintf(stderr, "qor-fsui: no text font in %s\n", EmuFolders::Resources.c_str());
        return 3;
    }
    ImGuiManager::FontInfo text;
    text.data = text_font->data();
    text.data_size = static_cast<u32>(text_font->size());
    ImGuiManager::SetFonts({text});

    qor_fsui::FakeVM vm;
    std::atomic<bool> quit{false};
    qor_fsui::FsuiWindow window;
    bool fullscreen = false;
    qor_fsui::HostServices services;
    services.save_settings = [&settings] {
        auto lock = Host::LockSettings();
        settings.Save();
    };
    services.rescan_games = [&vm, &settings] { vm.Post([&settings] { scan_games(settings); }); };
    services.is_fullscreen = [&fullscreen] { return fullscreen; };
    services.set_fullscreen = [&window, &fullscreen](bool on) {
        fullscreen = on;
        SDL_SetWindowFullscreen(window.sdl_window(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    };
    services.quit = [&quit] {
        std::printf("quit asked\n");
        std::fflush(stdout);
        quit = true;
    };
    qor_fsui::InstallHostServices(&services);

    if (!window.open(o.width, o.height, why)) {
        std::fprintf(stderr, "qor-fsui: %s\n", why.c_str());
        return 3;
    }
    RenderWindowInfo info;
    if (!window.render_window(info, why)) {
        std::fprintf(stderr, "qor-fsui: %s\n", why.c_str());
        return 3;
    }
    Host::StoreRenderWindow(info);
    std::printf("window 0x%llx\n", static_cast<unsigned long long>(window.x11_window()));
    std::fflush(stdout);

    // Gamepads through the core's SDL source; this loop hands it their events.
    {
        auto lock = Host::LockSettings();
        InputManager::UpdateInputSources(settings, lock);
    }
    auto* pads = static_cast<SDLInputSource*>(InputManager::GetInputSource(InputSourceType::SDL));

    if (!vm.Start(why)) {
        std::fprintf(stderr, "qor-fsui: %s\n", why.c_str());
        qor_fsui::InstallHostServices(nullptr);
        return 3;
    }
    services.rescan_games();

    int shots = 0;
    while (!quit) {
        SDL_Event e;
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        do {
            switch (e.type) {
            case SDL_QUIT:
                std::printf("quit by the window system\n");
                std::fflush(stdout);
                quit = true;
                break;
            case SDL_WINDOWEVENT:
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    const int w = e.window.data1, h = e.window.data2;
                    MTGS::RunOnGSThread([w, h] { GSResizeDisplayWindow(w, h, 1.0f); });
                }
                break;
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                if (e.key.repeat) break;
                const bool down = e.type == SDL_KEYDOWN;
                const SDL_Keycode sym = e.key.keysym.sym;
                if (sym == SDLK_PRINTSCREEN) {
                    if (down) {
                        const fs::path png = fs::absolute(o.data) / ("qor-fsui-" + std::to_string(shots++) + ".png");
                        if (write_window_png(window.sdl_window(), window.x11_window(), png))
                            std::printf("png %s\n", png.string().c_str());
                        else
                            std::printf("png failed\n");
                        std::fflush(stdout);
                    }
                    break;
                }
                InputManager::ProcessInputEvent(keyboard_key(sym), down ? 1.0f : 0.0f);
                // A running game's pause key, as a host binds it. Asked on the GS thread before the frame that
                // reads the key, so that the Escape which closes a window never opens the menu again; the menu
                // opens after that frame, so that the same Escape does not close it at once.
                if (down && sym == SDLK_ESCAPE && VMManager::IsVMValid()) {
                    MTGS::RunOnGSThread([&vm] {
                        if (!FullscreenUI::IsInitialized() || FullscreenUI::HasActiveWindow()) return;
                        qor_fsui::RunAfterNextFrame([&vm] { vm.Post([] { FullscreenUI::OpenPauseMenu(); }); });
                    });
                }
                break;
            }
            case SDL_MOUSEMOTION: {
                const float x = static_cast<float>(e.motion.x), y = static_cast<float>(e.motion.y);
                InputManager::SetPointerPosition(0, x, y);
                // The overlay's context takes the pointer's place from the host, on its own thread.
                MTGS::RunOnGSThread([x, y] {
                    if (ImGui::GetCurrentContext()) ImGui::GetIO().MousePos = ImVec2(x, y);
                });
                break;
            }
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                InputManager::ProcessInputEvent(
                    MakeInputBindingKey(InputSourceType::Pointer, 0, InputSubtype::Button, e.button.button - 1u),
                    e.type == SDL_MOUSEBUTTONDOWN ? 1.0f : 0.0f);
                break;
            default:
                if (pads && e.type >= SDL_JOYAXISMOTION && e.type < SDL_FINGERDOWN) pads->HandleEvent(e);
                break;
            }
        } while (!quit && SDL_PollEvent(&e));
    }

    vm.Stop();
    InputManager::SetInputSource(InputSourceType::SDL, nullptr);
    qor_fsui::InstallHostServices(nullptr);
    Host::StoreRenderWindow(std::nullopt);
    std::printf("bye\n");
    return 0;
}
