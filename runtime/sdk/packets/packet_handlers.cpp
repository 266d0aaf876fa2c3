/*
 * Pairs the SDK's packet call names with the host functions that build GIF and VIF1 packets, and
 * hands the table out for binding by name.
 */
#include "runtime/sdk/packets/packet_handlers.h"
#include "runtime/sdk/frame/sdk_groups.h"

namespace {

using namespace ps2_stubs;

// Both terminate names share one function, because closing the DMA tag uses only fields that GIF
// and VIF1 records have in common. A new builder needs its declaration in the header and a row
// here.
constexpr NamedHandler kHandlers[] = {
    {"sceGifPkInit", sceGifPkInit},
    {"sceGifPkReset", sceGifPkReset},
    {"sceGifPkTerminate", sceGifPkTerminate},
    {"sceVif1PkTerminate", sceGifPkTerminate},
    {"sceGifPkCnt", sceGifPkCnt},
    {"sceGifPkEnd", sceGifPkEnd},
    {"sceGifPkRef", sceGifPkRef},
    {"sceGifPkOpenGifTag", sceGifPkOpenGifTag},
    {"sceGifPkCloseGifTag", sceGifPkCloseGifTag},
    {"sceGifPkAddGsData", sceGifPkAddGsData},
    {"sceGifPkAddGsAD", sceGifPkAddGsAD},
    {"sceGifPkReserve", sceGifPkReserve},
    {"sceGifPkRefLoadImage", sceGifPkRefLoadImage},
    {"sceVif1PkInit", sceVif1PkInit},
    {"sceVif1PkReset", sceVif1PkReset},
    {"sceVif1PkCnt", sceVif1PkCnt},
    {"sceVif1PkEnd", sceVif1PkEnd},
    {"sceVif1PkCall", sceVif1PkCall},
    {"sceVif1PkOpenDirectCode", sceVif1PkOpenDirectCode},
    {"sceVif1PkCloseDirectCode", sceVif1PkCloseDirectCode},
    {"sceVif1PkOpenGifTag", sceVif1PkOpenGifTag},
    {"sceVif1PkCloseGifTag", sceVif1PkCloseGifTag},
    {"sceVif1PkAddGsAD", sceVif1PkAddGsAD},
    {"sceVif1PkAlign", sceVif1PkAlign},
    {"sceVif1PkReserve", sceVif1PkReserve},
};

} // namespace

// The span stays valid for the whole run, as the table has static storage.
std::span<const NamedHandler> packet_handlers() {
    return kHandlers;
}
