/*
 * Prepares the process-wide surroundings the graphics core runs in: log routing, resource and data
 * folders, settings, a cache folder and the overlay font. Setup runs in full until it succeeds
 * once; later calls only refresh the log level and the cache. The cache folder is guarded by a
 * lock file, and a process that can't get the lock works in a folder of its own, which is deleted
 * on release. Log messages arrive through a sink that also keeps the latest error for the caller
 * to fetch.
 */
#include "gsbridge/bridge_environment.h"

#include "GS/ImGuiManager/ImGuiManager.h"
#include "gsbridge/bridge_environment_platform.h"
#include "core/VMManager/VMManager.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/FileSystem.h"
#include "common/HostSettings.h"
#include "common/MemorySettingsInterface.h"
#include "common/Path.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

struct BridgeEnvironment {
    bool core_verbose = false;
    bool environment_ready = false;
    int lock_handle = -1;
    std::string cache_base;
    bool per_process_cache = false;
    bool base_installed = false;
    // Handed out by address as the base settings layer, so it has to live as long as the process
    // uses settings.
    MemorySettingsInterface settings_store;
    std::vector<u8> font; // the text font handed to the overlays
};

// Built on the first call and kept until the process exits, which the pointers given out to its
// members rely on.
BridgeEnvironment& env() {
    static BridgeEnvironment e;
    return e;
}

// The sink runs on whichever thread logs, so the last error line has a lock and the count is atomic.
std::mutex g_last_error_mutex;
std::string g_last_error;
std::atomic<u32> g_core_message_count{0};
// A copy of core_verbose that the sink can read from any thread without a lock.
std::atomic<bool> g_core_verbose{false};
constexpr u32 kCoreMessageLimit = 200;

} // namespace

// An error is remembered before any filtering, so it can be fetched even when its line is not
// printed.
void bridge_log_sink(LogLevel level, LogColour, std::string_view message) {
    if (level == LogLevel::Error) {
        std::lock_guard<std::mutex> lock(g_last_error_mutex);
        g_last_error.assign(message);
    }
    char line[1024];
    if (g_core_verbose.load(std::memory_order_relaxed)) {
        const int n = std::snprintf(line, sizeof line, "[qor-gs] zamrix: %.*s\n", static_cast<int>(message.size()), message.data());
        // snprintf returns the length the full text would have had, so a 2000-byte message is cut
        // to the 1023 bytes that are in the buffer.
        std::fwrite(line, 1, static_cast<size_t>(std::min<int>(n, sizeof line - 1)), stderr);
        return;
    }
    if (level > LogLevel::Warning) return;
    // The counter returns its previous value: 0 to 199 are printed, and the thread that draws 199
    // also prints the closing notice.
    const u32 count = g_core_message_count.fetch_add(1, std::memory_order_relaxed);
    if (count >= kCoreMessageLimit) return;
    const int n = std::snprintf(line, sizeof line, "[qor-gs] zamrix %s: %.*s\n", level == LogLevel::Error ? "error" : "warning",
                                static_cast<int>(message.size()), message.data());
    std::fwrite(line, 1, static_cast<size_t>(std::min<int>(n, sizeof line - 1)), stderr);
    if (count + 1 == kCoreMessageLimit)
        std::fputs("[qor-gs] zamrix: 200 errors and warnings reported; the rest of this run's are not\n", stderr);
}

namespace {

LogLevel routing_level() {
    const char* v = std::getenv("QOR_GS_LOG");
    // Only the first character counts, so "10" turns on debug output too; unset or empty means
    // warnings.
    return (v && v[0] == '1') ? LogLevel::Debug : LogLevel::Warning;
}

} // namespace

std::string bridge_library_folder() { return bridge_platform_library_folder(); }

bool bridge_setup_cache(std::string& error) {
    BridgeEnvironment& e = env();
    // Remembered before the folder may be redirected below, so that a later call starts again from
    // the shared path and not from a per-process one.
    if (e.cache_base.empty()) e.cache_base = EmuFolders::Cache;
    if (e.lock_handle < 0 && !e.per_process_cache) {
        if (!FileSystem::EnsureDirectoryExists(e.cache_base.c_str(), true)) {
            error = "GS cache directory setup failed: " + e.cache_base;
            return false;
        }
        e.lock_handle = bridge_platform_lock(Path::CombinePath(e.cache_base, ".qor-gs.lock"));
        if (e.lock_handle >= 0) {
            EmuFolders::Cache = e.cache_base;
        } else {
            e.per_process_cache = true;
            // A sibling of the shared folder, not a child: base "/a/cache" and process 42 give
            // "/a/cache.qor-gs-42".
            EmuFolders::Cache = e.cache_base + ".qor-gs-" + std::to_string(bridge_platform_process_id());
        }
    }
    if (!FileSystem::EnsureDirectoryExists(EmuFolders::Cache.c_str(), true)) {
        error = "GS cache directory setup failed: " + EmuFolders::Cache;
        return false;
    }
    return true;
}

// At most one of the two branches applies, as a process either holds the lock or has its own
// folder. The shared folder is kept, and with both states cleared the next setup tries for the
// lock again.
void bridge_release_cache() {
    BridgeEnvironment& e = env();
    if (e.per_process_cache && !e.cache_base.empty()) {
        FileSystem::RecursiveDeleteDirectory(EmuFolders::Cache.c_str());
        e.per_process_cache = false;
    }
    if (e.lock_handle >= 0) {
        bridge_platform_unlock(e.lock_handle);
        e.lock_handle = -1;
    }
}

std::string bridge_cache_folder() { return EmuFolders::Cache; }

bool bridge_setup_environment(std::string& error) {
    BridgeEnvironment& e = env();
    const LogLevel level = routing_level();
    e.core_verbose = level == LogLevel::Debug;
    g_core_verbose = e.core_verbose;
    // Installed before the first step that can fail, so messages logged during setup reach the
    // sink.
    SetHostLogCallback(level, bridge_log_sink);
    if (e.environment_ready) return bridge_setup_cache(error);
    if (!VMManager::CheckHostCpu(&error)) return false;

    const std::string lib = bridge_library_folder();
    if (lib.empty()) {
        error = "cannot find the directory of libqor_gs";
        return false;
    }
    EmuFolders::SetAppRoot();
    const std::string resources = Path::CombinePath(lib, "resources");
    if (!FileSystem::DirectoryExists(resources.c_str())) {
        error = "ZAMRIX resources directory not found: " + resources;
        return false;
    }
    EmuFolders::Resources = resources;
    const char* data_env = std::getenv("QOR_GS_DATA_DIR");
    // An empty variable counts as unset and falls back to the folder beside the library.
    const std::string data = (data_env && *data_env) ? std::string(data_env) : Path::CombinePath(lib, "data");
    EmuConfig.DataRootOverride = data;
    if (!FileSystem::EnsureDirectoryExists(data.c_str(), true) || !EmuFolders::InitializeCriticalFolders()) {
        error = "ZAMRIX data directory setup failed: " + data;
        return false;
    }
    EmuFolders::UserResources = resources;
    // A setup that failed further down is run again from the top, but the layer is installed only
    // once.
    if (!e.base_installed) {
        SetBaseSettingsLayer(&e.settings_store);
        e.base_installed = true;
    }
    VMManager::WriteDefaultSettings(e.settings_store, true, true, true, true, true);
    // These overrides follow the defaults, which would otherwise replace them, and precede the
    // read that applies them.
    e.settings_store.SetBoolValue("Logging", "EnableFileLogging", false);
    e.settings_store.SetBoolValue("Logging", "EnableSystemConsole", false);
    VMManager::ReadStartupSettings();
    // Assigned again so that both paths hold whatever the settings read did to them.
    EmuFolders::Resources = resources;
    EmuFolders::UserResources = resources;
    if (!bridge_setup_cache(error)) return false;
    // The other log outputs are turned off, which leaves the host callback to carry the messages.
    SetConsoleLogLevel(LogLevel::None);
    SetDebugOutputLogLevel(LogLevel::None);
    SetFileLogLevel(LogLevel::None, std::string());
    SetHostLogCallback(level, bridge_log_sink);
    const std::string font_path = EmuFolders::GetResourcePath("fonts/text.ttf");
    auto font = FileSystem::ReadBinaryFile(font_path.c_str());
    if (!font) {
        error = "Text font not found: " + font_path;
        return false;
    }
    // Moved into the lasting state before its address is taken; a pointer into the local buffer
    // would dangle after return.
    e.font = std::move(*font);
    ImGuiManager::FontInfo text;
    text.data = e.font.data();
    text.data_size = static_cast<u32>(e.font.size());
    ImGuiManager::SetFonts({text});
    // Set last, so a failure in any step above makes the next call repeat the whole setup.
    e.environment_ready = true;
    return true;
}

void bridge_store_window(const std::optional<RenderWindowInfo>& wi) { Host::StoreRenderWindow(wi); }

// A window must have been stored with bridge_store_window beforehand, since the result is
// dereferenced directly.
RenderWindowInfo bridge_render_window() { return *Host::AcquireRenderWindow(); }

std::string bridge_take_last_error() {
    // The returned string is built before the lock is released, so a thread logging an error can't
    // change it halfway.
    std::lock_guard<std::mutex> lock(g_last_error_mutex);
    return std::move(g_last_error);
}

void bridge_clear_last_error() {
    std::lock_guard<std::mutex> lock(g_last_error_mutex);
    g_last_error.clear();
}
