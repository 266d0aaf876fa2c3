/*
 * Saves the running machine to a slot or a named file and loads it back. A slot save goes from
 * SaveStateToSlot to WriteStateFile, which captures the state on the calling thread and then has
 * zip_save_state write it, either directly or on a ZipThreads worker. Loads enter through
 * LoadStateFromSlot or LoadState, which apply the same refusals and then share LoadStateFile. Save
 * errors arrive through the callback, load errors through the Error pointer. The set of running
 * workers is shared between threads and guarded by its own mutex.
 */
#include "core/SaveStateSlots/SaveStateSlots.h"

#include "core/MTGS/MTGS.h"
#include "core/Recording/InputRecording.h"
#include "core/SIO/Memcard/FileMcd.h"
#include "core/SIO/Memcard/McdState.h"
#include "core/SaveStateZip/SaveStateZip.h"
#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/VMManager/VMStateNeighbours.h"

#include "GS/GSDumpReplayer/GSDumpReplayer.h"
#include "GS/ImGuiManager/ImGuiManager.h"
#include "common/Config.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/Path.h"
#include "common/Timer.h"

#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr const char* kContext = "VMManager";
constexpr const char* kSaveIcon = "\uF0C7";
constexpr const char* kLoadIcon = "\uF07C";

std::string tr(const char* text) {
    return Host::TranslateStdString(kContext, text);
}

// One key per slot, such as "SaveStateSlot3", so that the end of a save addresses the same
// on-screen message that its start put up.
std::string slot_key(s32 slot) {
    return fmt::format("SaveStateSlot{}", slot);
}

// The zip jobs running on workers; each thread removes itself when done. The owner waits for them at exit,
// since a joinable thread must not be destroyed.
class ZipThreads {
public:
    ~ZipThreads() { WaitAll(); }
    template <typename F>
    void Start(F body) {
        // Held until the thread is in the deque: a body that ends at once blocks in Finish, and so
        // cannot look for its own entry before it is there.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_threads.emplace_back([this, body = std::move(body)]() mutable {
            body();
            Finish(std::this_thread::get_id());
        });
    }
    // Waits for the deque to empty instead of joining, as the threads take themselves out. A job
    // must not call this: it would wait for its own removal.
    void WaitAll() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_threads.empty(); });
    }

private:
    void Finish(std::thread::id id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_threads.begin(); it != m_threads.end(); ++it) {
            if (it->get_id() != id) continue;
            // A thread cannot join itself, and erasing a joinable std::thread would terminate the
            // program, so the handle is detached before it goes.
            it->detach();
            m_threads.erase(it);
            break;
        }
        m_done.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::deque<std::thread> m_threads;
};

// Built on first use and destroyed at exit, where the destructor holds the program until running
// zips have ended.
ZipThreads& zip_threads() {
    static ZipThreads threads;
    return threads;
}

// Takes ownership of the captured data and reports a failure only through the callback. On a
// worker, the callback therefore runs on that worker too.
void zip_save_state(std::unique_ptr<SaveStateData> data, std::unique_ptr<SaveStateScreenshot> screenshot,
                    const std::string& path, std::optional<s32> slot,
                    const VMManager::SaveStateErrorCallback& callback) {
    Timer timer;
    Error error;
    if (!SaveState::WriteZip(std::move(data), std::move(screenshot), path.c_str(), &error)) {
        callback(error.GetDescription());
        return;
    }
    // A save without a slot, or to the resume state (slot below 0), shows no message. The machine
    // is checked because a worker can finish after it has shut down. The text is translated at run
    // time, hence fmt::runtime in place of a compile-time format check.
    if (slot && *slot >= 0 && VMManager::IsVMValid())
        ImGuiManager::QueueOSDMessage(
            slot_key(*slot), kSaveIcon,
            fmt::format(fmt::runtime(Host::TranslateView(kContext, "Saved state to slot {}.")), *slot), 2.5f);
    LogDev("Zipping save state to '%s' took %.2f ms", path.c_str(), timer.GetTimeMilliseconds());
}

std::string current_slot_name(s32 slot, bool backup) {
    return VMManager::GetSaveStateFileName(VMManager::GetDiscSerial(), VMManager::GetDiscCRC(), slot, backup);
}

// A load now would break hardcore mode or a memory card being written.
bool load_refused(Error* error) {
    if (VMAchievements::IsHardcoreModeActive()) {
        Error::SetString(error, tr("Cannot load state while achievements hardcore mode is active."));
        return true;
    }
    if (FileMcd::IsBusy()) {
        Error::SetString(error, tr("The memory card is busy, so the state load operation has been cancelled "
                                   "to prevent data loss."));
        return true;
    }
    return false;
}

} // namespace

std::string VMManager::GetSaveStateFileName(std::string_view serial, u32 crc, s32 slot, bool backup) {
    if (serial.empty()) return {};
    // The serial comes from the disc: it must stay one name inside the folder.
    const std::string safe = Path::SanitizeFileName(serial, true);
    // A slot below 0 wins over `backup`. For serial "ABC", CRC 0x1A2B and slot 3 the name is "ABC
    // (00001A2B).03.qstate"; with slot -1 it is "ABC (00001A2B).resume.qstate" whatever `backup`
    // says.
    const std::string name = slot < 0 ? fmt::format("{} ({:08X}).resume.qstate", safe, crc)
                             : backup ? fmt::format("{} ({:08X}).{:02d}.qstate.backup", safe, crc, slot)
                                      : fmt::format("{} ({:08X}).{:02d}.qstate", safe, crc, slot);
    return Path::CombinePath(EmuFolders::Savestates, name);
}

bool VMManager::HasSaveStateInSlot(std::string_view serial, u32 crc, s32 slot) {
    // Looks only for the main file: a slot that has nothing but its backup counts as empty.
    const std::string path = GetSaveStateFileName(serial, crc, slot, false);
    return !path.empty() && FileSystem::FileExists(path.c_str());
}

void VMManager::SaveStateToSlot(s32 slot, bool zip_on_thread, SaveStateErrorCallback callback) {
    const std::string path = current_slot_name(slot, false);
    if (FileMcd::IsBusy()) {
        callback(tr(
            "The memory card is busy, so the state save operation has been cancelled to prevent data loss."));
        return;
    }
    if (path.empty()) {
        callback(tr("Cannot generate filename for save state."));
        return;
    }
    ImGuiManager::QueueOSDMessage(
        slot_key(slot), kSaveIcon,
        fmt::format(fmt::runtime(Host::TranslateView(kContext, "Saving state to slot {}...")), slot), 60.0f);
    // The callback is wrapped so that a failure first takes down the "Saving state" message, which
    // would otherwise stay for its 60 seconds. The slot is captured by value because the wrapper
    // can outlive this call.
    WriteStateFile(path, slot, zip_on_thread, EmuConfig.BackupSavestate,
                   [slot, callback = std::move(callback)](const std::string& message) {
                       ImGuiManager::RemoveKeyedOSDMessage(slot_key(slot));
                       callback(message);
                   });
}

// True means that the state was captured and handed to the zip step, not that the file was
// written: a zip error reaches only the callback. False means that the callback has already been
// called.
bool VMManager::WriteStateFile(const std::string& path, std::optional<s32> slot, bool zip_on_thread,
                               bool backup, SaveStateErrorCallback callback) {
    if (GSDumpReplayer::IsReplayingDump()) {
        callback(tr("Cannot save state while replaying a GS dump."));
        return false;
    }
    Error error;
    // Captured before the old file is renamed, so a failed capture leaves the slot's file where it
    // was.
    std::unique_ptr<SaveStateData> data = SaveState::CaptureState(&error);
    if (!data) {
        callback(error.GetDescription());
        return false;
    }
    std::unique_ptr<SaveStateScreenshot> screenshot = SaveState::CaptureScreenshot();
    if (backup && FileSystem::FileExists(path.c_str())) {
        // Must match the name GetSaveStateFileName gives with `backup` set, or LoadStateFromSlot
        // would not find the backup.
        const std::string backup_path = path + ".backup";
        LogInfo("Creating save state backup %s...", backup_path.c_str());
        // The old file is the user's to keep: without its backup it is not overwritten.
        if (!FileSystem::RenamePath(path.c_str(), backup_path.c_str())) {
            callback(fmt::format(
                fmt::runtime(Host::TranslateView(kContext, "Cannot back up old save state '{}'.")),
                Path::GetPathFileName(path)));
            return false;
        }
    }
    if (zip_on_thread) {
        // The worker owns all it uses: the captured data is moved in, the path and slot are
        // copied, since the caller's may be gone before the zip ends.
        zip_threads().Start([data = std::move(data), screenshot = std::move(screenshot), path, slot,
                             callback = std::move(callback)]() mutable {
            zip_save_state(std::move(data), std::move(screenshot), path, slot, callback);
        });
    } else {
        zip_save_state(std::move(data), std::move(screenshot), path, slot, callback);
    }
    FileMcd::CheckSaveStateDependency();
    return true;
}

void VMManager::WaitForSaveStateZips() {
    zip_threads().WaitAll();
}

bool VMManager::LoadStateFromSlot(s32 slot, bool backup, Error* error) {
    const std::string path = current_slot_name(slot, backup);
    if (path.empty() || !FileSystem::FileExists(path.c_str())) {
        Error::SetString(error, tr("The save slot is empty."));
        return false;
    }
    // Comes after the file check, so an empty slot is reported as such even when loading is
    // barred.
    if (load_refused(error)) return false;
    if (!LoadStateFile(path, error)) return false;
    ImGuiManager::QueueOSDMessage(
        "LoadStateFromSlot", kLoadIcon,
        fmt::format(fmt::runtime(Host::TranslateView(kContext, backup ? "Loaded state from backup slot {}."
                                                                      : "Loaded state from slot {}.")),
                    slot),
        2.5f);
    return true;
}

bool VMManager::LoadState(const std::string& path, Error* error) {
    // A refusal returns before Reset, so the running machine goes on undisturbed; only a failed
    // LoadStateFile leads to the reset.
    if (load_refused(error)) return false;
    if (LoadStateFile(path, error)) return true;
    Reset();
    return false;
}

// Checks neither hardcore mode nor a busy memory card: a caller must have gone through
// load_refused first, as the two above do.
bool VMManager::LoadStateFile(const std::string& path, Error* error) {
    if (GSDumpReplayer::IsReplayingDump()) {
        Error::SetString(error, tr("Cannot load state while replaying a GS dump."));
        return false;
    }
    if (!SaveState::LoadZip(path, error)) return false;
    if (InputRecording::IsActive()) {
        InputRecording::onStateLoaded();
        if (MTGS::IsOpen()) MTGS::PresentCurrentFrame();
    }
    FileMcd::CheckSaveStateDependency();
    return true;
}
