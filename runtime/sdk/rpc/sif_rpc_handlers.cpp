// The SDK names of the RPC handlers.
#include "runtime/sdk/rpc/sif_rpc.h"
#include "runtime/sdk/frame/sdk_groups.h"

namespace {

// Pairs a name the game links against with the function that answers it. A plain name and its
// sce-prefixed twin share one function, so a new call needs both rows: SifBindRpc and
// sceSifBindRpc both lead to ps2_syscalls::SifBindRpc.
constexpr NamedHandler kHandlers[] = {
    {"SifInitRpc", called_as_function<ps2_syscalls::SifInitRpc>},
    {"sceSifInitRpc", called_as_function<ps2_syscalls::SifInitRpc>},
    {"SifBindRpc", called_as_function<ps2_syscalls::SifBindRpc>},
    {"sceSifBindRpc", called_as_function<ps2_syscalls::SifBindRpc>},
    {"SifCallRpc", called_as_function<ps2_syscalls::SifCallRpc>},
    {"sceSifCallRpc", called_as_function<ps2_syscalls::SifCallRpc>},
    {"SifCheckStatRpc", called_as_function<ps2_syscalls::SifCheckStatRpc>},
    {"sceSifCheckStatRpc", called_as_function<ps2_syscalls::SifCheckStatRpc>},
    {"SifRegisterRpc", called_as_function<ps2_syscalls::SifRegisterRpc>},
    {"sceSifRegisterRpc", called_as_function<ps2_syscalls::SifRegisterRpc>},
    {"SifSetRpcQueue", called_as_function<ps2_syscalls::SifSetRpcQueue>},
    {"sceSifSetRpcQueue", called_as_function<ps2_syscalls::SifSetRpcQueue>},
    {"SifRemoveRpcQueue", called_as_function<ps2_syscalls::SifRemoveRpcQueue>},
    {"sceSifRemoveRpcQueue", called_as_function<ps2_syscalls::SifRemoveRpcQueue>},
    {"SifRemoveRpc", called_as_function<ps2_syscalls::SifRemoveRpc>},
    {"sceSifRemoveRpc", called_as_function<ps2_syscalls::SifRemoveRpc>},
};

} // namespace

// The span points into the constant table above, which has static storage, so a caller may keep
// it; its length follows the rows without a separate count.
std::span<const NamedHandler> sif_rpc_handlers() {
    return kHandlers;
}
