#pragma once
// What VIF1 hands the VU1 thread while that thread owns VU1: complete unpacks with the state they start
// from, and its row and column registers. The thread's unit ranks above and installs the link.

#include "core/vif/VifState.h"
#include "core/vu_glue/VuExec.h"

namespace qor::vif {

struct VifVu1ThreadLink {
    // A complete unpack: VIF1's state and registers as it starts, its command byte, and its source bytes.
    void (*unpack)(const VifState& vif, const u32* regs, u32 cmd, const u8* data, u32 bytes) = nullptr;
    void (*write_row)(const VifState& vif) = nullptr;
    void (*write_col)(const VifState& vif) = nullptr;
    // Waits for the thread and copies the rows and columns it holds (an unpack in MODE 2 or 3 changes
    // the rows) into the VIF's state.
    void (*read_rows)(VifState& vif) = nullptr;
};
void VifSetVu1ThreadLink(const VifVu1ThreadLink& link);
namespace detail {
// The link VifSetVu1ThreadLink installs.
extern VifVu1ThreadLink vifVu1ThreadLink;
} // namespace detail
// The link while the VU1 thread is active, else null. Inline: asked at every VIF1 unpack.
inline const VifVu1ThreadLink* VifVu1Thread() {
    return detail::vifVu1ThreadLink.unpack && qor::vu::Vu1ThreadActive() ? &detail::vifVu1ThreadLink : nullptr;
}

} // namespace qor::vif
