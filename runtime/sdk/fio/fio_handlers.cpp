// The SDK names of the fio calls.
#include "runtime/sdk/fio/guest_fio.h"

#include "runtime/kernel/ee_scheduler.h"
#include "runtime/sdk/frame/sdk_groups.h"

namespace {

// On the console each call waits for the IOP's answer; here it is answered at once.
template <GuestFunction F>
void answered_by_iop(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // The call is finished and its result set before the wait point is passed. Without a runtime
    // there is no scheduler to reach, and the handler's own error result stands.
    called_as_function<F>(rdram, ctx, runtime);
    if (runtime) kernel_host(runtime).scheduler().passWaitPoint();
}

// Names of one call share the same wrapped handler, so they behave alike. A new name for a fio
// call needs answered_by_iop too, or it would pass no wait point; stat, fstat and exit are entered
// without it.
constexpr NamedHandler kHandlers[] = {
    {"fioOpen", answered_by_iop<ps2_stubs::fioOpen>},
    {"fioClose", answered_by_iop<ps2_stubs::fioClose>},
    {"fioRead", answered_by_iop<ps2_stubs::fioRead>},
    {"fioWrite", answered_by_iop<ps2_stubs::fioWrite>},
    {"fioLseek", answered_by_iop<ps2_stubs::fioLseek>},
    {"fioMkdir", answered_by_iop<ps2_stubs::fioMkdir>},
    {"fioChdir", answered_by_iop<ps2_stubs::fioChdir>},
    {"fioRmdir", answered_by_iop<ps2_stubs::fioRmdir>},
    {"fioGetstat", answered_by_iop<ps2_stubs::fioGetstat>},
    {"fioRemove", answered_by_iop<ps2_stubs::fioRemove>},
    // The POSIX-style and SDK names of the same calls.
    {"open", answered_by_iop<ps2_stubs::fioOpen>},
    {"sceOpen", answered_by_iop<ps2_stubs::fioOpen>},
    {"close", answered_by_iop<ps2_stubs::fioClose>},
    {"sceClose", answered_by_iop<ps2_stubs::fioClose>},
    {"read", answered_by_iop<ps2_stubs::fioRead>},
    {"sceRead", answered_by_iop<ps2_stubs::fioRead>},
    {"write", answered_by_iop<ps2_stubs::fioWrite>},
    {"sceWrite", answered_by_iop<ps2_stubs::fioWrite>},
    {"lseek", answered_by_iop<ps2_stubs::fioLseek>},
    {"sceLseek", answered_by_iop<ps2_stubs::fioLseek>},
    {"stat", called_as_function<ps2_stubs::posix_stat>},
    {"fstat", called_as_function<ps2_stubs::posix_fstat>},
    {"exit", called_as_function<ps2_stubs::posix_exit>},
};

} // namespace

std::span<const NamedHandler> fio_handlers() {
    // The span points at the constant table, which lives as long as the program, so callers may
    // keep it.
    return kHandlers;
}
