/*
 * Fills one table with calls into the VU, VIF, IOP, SPU2, BIOS and game list units and hands it to
 * the VM manager, then joins the sound output to the video capture. Most entries forward directly,
 * but resets of VU1 and VIF1 first wait for the VU1 thread, which may still be using that state.
 */
#include "core/VMBoot/VMUnits.h"

#include "GS/GSCapture/GSCapture.h"

#include "core/GameList/GameList.h"

#include "core/SPU2/Spu2Output.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/iop/bios/BiosTools.h"
#include "core/iop/state/IopState.h"
#include "core/vif/unpack_recompiler/VifUnpackCache.h"
#include "core/vu1_thread/VU1Thread.h"
#include "core/vu_glue/VuExec.h"

namespace {
// VU1 and VIF1's unpack cache are the VU1 thread's while it runs.
void wait_vu1() {
    if (qor::vu::VU1ThreadInUse()) qor::vu::VU1ThreadWaitVU1();
}
} // namespace

void VMMachineInstallUnits() {
    VMUnitHooks h;
    h.iop_reset = [] {
        // The executor is looked up at each call, so a reset reaches the one selected at that time
        // and not the one present at installation.
        if (iopCpu) iopCpu->Reset();
    };
    h.bios_serial = [] { return BiosSerial; };
    h.bios_region_name = [] { return BiosZone; };
    h.game_list_title = GameList::GetTitleForPath;
    h.game_list_add_play_time = [](const std::string& serial, s64 last_played, u64 seconds) {
        GameList::AddPlayedTimeForSerial(serial, last_played, static_cast<s64>(seconds));
    };
    h.vu1_wait = wait_vu1;
    h.vu1_set_affinity = qor::vu::VU1ThreadSetAffinity;
    h.vu1_reset_ring = qor::vu::VU1ThreadReset;
    h.vu_reset = [](u32 unit) {
        // Unit 0 is reset without a wait, since the thread runs only VU1.
        if (unit) wait_vu1();
        (unit ? *qor::vu::CpuVU1 : *qor::vu::CpuVU0).Reset();
    };
    h.vif_reset = [](u32 vif) {
        if (vif) wait_vu1();
        qor::vif::VifDynarecReset(vif);
    };
    h.spu2_set_output_paused = Spu2Output::SetPaused;
    h.spu2_target_speed_changed = Spu2Output::OnTargetSpeedChanged;
    h.spu2_apply_config = Spu2Output::CheckForConfigChanges;
    h.spu2_get_volume = Spu2Output::GetVolume;
    h.spu2_set_volume = Spu2Output::SetVolume;
    h.spu2_set_muted = Spu2Output::SetMuted;
    h.spu2_is_muted = Spu2Output::IsMuted;
    VMSetUnitHooks(h);
    // The video capture takes the same chunks as the audio stream, at the SPU2's rate.
    Spu2Output::InstallCaptureSink({GSCapture::SPU2CaptureActive, GSCapture::QueueAudioPacket});
    GSCapture::SetSpu2SampleRateSource(Spu2Output::SampleRate);
}
