/*
 * Writes the achievements progress into a save state and puts it back on load, holding the client
 * lock while the bytes are captured or restored. With the external integration active, the
 * integration supplies and takes the bytes; otherwise rc_client does. Saving asks for the size
 * first, prepares a block of that size, fills it and commits it only on success. Loading
 * identifies the running game first, and data that is missing or that rc_client rejects ends in a
 * reset, so progress from before the load does not carry over.
 */
#include "core/Achievements/AchievementsState.h"

#include "core/ImGui/FullscreenNotifications.h"
#include "core/SaveState/SaveState.h"
#include "core/VMManager/VMManager.h"

#include "GS/ImGuiManager/ImGuiManager.h"

#include "common/Console.h"
#include "common/Host.h"
#include "common/http/HTTPDownloader.h"

#include <vector>

namespace Achievements {

void SaveStateData(SaveStateBase& state) {
    ModuleState& s = S();
    auto lock = LockClient();
    if (s.external_integration) {
        // The call with a null buffer only asks for the size; the second call must return that
        // same size, or the block stays uncommitted.
        const size_t size = AchievementsIntegration::CaptureState(nullptr, 0);
        if (size > 0) {
            state.PrepBlock(static_cast<u32>(size));
            if (!state.HasError() && AchievementsIntegration::CaptureState(state.GetBlockPtr(), size) == size)
                state.CommitBlock(static_cast<u32>(size));
            else
                LogWarning("Achievements: the integration's state was not saved");
        }
        return;
    }
    // Without a client, or with a progress size of 0, no block is prepared or committed.
    if (!s.client) return;
    const size_t size = rc_client_progress_size(s.client);
    if (size == 0) return;
    state.PrepBlock(static_cast<u32>(size));
    if (state.HasError()) return;
    const int result = rc_client_serialize_progress_sized(s.client, state.GetBlockPtr(), size);
    if (result != RC_OK) {
        LogWarning("Failed to serialize achievements state (%d)", result);
        // The state itself is still written; the user learns that its achievements progress is not in it.
        ImGuiManager::QueueOSDMessageString(
            "achievements_state_failed",
            Host::TranslateStdString("Achievements", "Failed to save the achievements progress into the state."),
            10.0f);
        return;
    }
    state.CommitBlock(static_cast<u32>(size));
}

void LoadStateData(const u8* data, u32 size) {
    ModuleState& s = S();
    if (!IsActive()) return;
    auto lock = LockClient();
    IdentifyGame(VMManager::GetDiscCRC(), VMManager::GetElfCRC());
    if (s.external_integration) {
        if (size > 0) {
            AchievementsIntegration::RestoreState(data);
        } else {
            LogWarning("Achievements: State is missing achievements data, resetting the integration");
            AchievementsIntegration::Reset();
        }
        return;
    }
    if (s.http->HasAnyRequests()) {
        RunOnGSThread([] { InitializeFullscreenUI(); });
        ImGuiFullscreen::OpenProgressDialog("achievements_loading",
                                            Host::TranslateStdString("Achievements", "Downloading achievements data..."),
                                            0, 0, 0);
        // Blocks until the pending requests are done, because the progress below is applied to
        // whatever game data the client holds by then.
        s.http->WaitForAllRequests();
        ImGuiFullscreen::CloseProgressDialog("achievements_loading");
    }
    if (size > 0) {
        const int result = rc_client_deserialize_progress_sized(s.client, data, size);
        if (result != RC_OK) {
            LogWarning("Failed to deserialize achievements state (%d), resetting", result);
            rc_client_reset(s.client);
        }
    } else {
        LogWarning("State is missing achievements data, resetting runtime");
        rc_client_reset(s.client);
    }
}

} // namespace Achievements
