#include "runtime/sdk/dma/dma_library.h"
#include "runtime/sdk/frame/sdk_groups.h"

namespace {

constexpr NamedHandler kHandlers[] = {
    {"sceDmaGetChan", ps2_stubs::sceDmaGetChan},
    {"sceDmaGetEnv", ps2_stubs::sceDmaGetEnv},
    {"sceDmaPutEnv", ps2_stubs::sceDmaPutEnv},
    {"sceDmaReset", ps2_stubs::sceDmaReset},
    {"sceDmaPutStallAddr", ps2_stubs::sceDmaPutStallAddr},
    {"sceDmaSend", ps2_stubs::sceDmaSend},
    {"sceDmaSendI", ps2_stubs::sceDmaSend},
    {"sceDmaSendM", ps2_stubs::sceDmaSend},
    {"sceDmaSendN", ps2_stubs::sceDmaSendN},
    {"sceDmaSync", ps2_stubs::sceDmaSync},
    {"sceDmaSyncN", ps2_stubs::sceDmaSync},
};

} // namespace

std::span<const NamedHandler> dma_handlers() {
    return kHandlers;
}
