#include "core/vif/VifVu1Thread.h"

#include "core/vu_glue/VuExec.h"

namespace qor::vif {
namespace {
VifVu1ThreadLink g_link;
}

void VifSetVu1ThreadLink(const VifVu1ThreadLink& link) {
    g_link = link;
}

const VifVu1ThreadLink* VifVu1Thread() {
    return g_link.unpack && qor::vu::Vu1ThreadActive() ? &g_link : nullptr;
}

} // namespace qor::vif
