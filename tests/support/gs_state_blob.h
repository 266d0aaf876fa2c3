#pragma once
// The state blob of a GS that has drawn nothing yet, as a dump's header holds it.
#include "GS/GSRenderer/GSRenderer.h"

#include <vector>

inline std::vector<u8> fresh_gs_state_blob() {
    GSRendererRecording gs;
    GSFreezeData fd;
    gs.Freeze(&fd, true);
    std::vector<u8> blob(static_cast<size_t>(fd.size));
    fd.data = blob.data();
    gs.Freeze(&fd, false);
    return blob;
}
