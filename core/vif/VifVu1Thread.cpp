/*
 * Holds the one installed link, which VifVu1Thread() hands out while the thread runs.
 */
#include "core/vif/VifVu1Thread.h"

#include "core/vu_glue/VuExec.h"

namespace qor::vif {
namespace detail {
VifVu1ThreadLink vifVu1ThreadLink;
} // namespace detail

void VifSetVu1ThreadLink(const VifVu1ThreadLink& link) {
    detail::vifVu1ThreadLink = link;
}

} // namespace qor::vif
