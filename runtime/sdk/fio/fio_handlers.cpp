// The SDK names of the fio calls.
#include "runtime/sdk/fio/guest_fio.h"
#include "runtime/sdk/sdk_groups.h"

namespace {

constexpr NamedHandler kHandlers[] = {
    {"fioOpen", called_as_function<ps2_stubs::fioOpen>},       {"fioClose", called_as_function<ps2_stubs::fioClose>},
    {"fioRead", called_as_function<ps2_stubs::fioRead>},       {"fioWrite", called_as_function<ps2_stubs::fioWrite>},
    {"fioLseek", called_as_function<ps2_stubs::fioLseek>},     {"fioMkdir", called_as_function<ps2_stubs::fioMkdir>},
    {"fioChdir", called_as_function<ps2_stubs::fioChdir>},     {"fioRmdir", called_as_function<ps2_stubs::fioRmdir>},
    {"fioGetstat", called_as_function<ps2_stubs::fioGetstat>}, {"fioRemove", called_as_function<ps2_stubs::fioRemove>},
    // The POSIX-style and SDK names of the same calls.
    {"open", called_as_function<ps2_stubs::fioOpen>},          {"sceOpen", called_as_function<ps2_stubs::fioOpen>},
    {"close", called_as_function<ps2_stubs::fioClose>},        {"sceClose", called_as_function<ps2_stubs::fioClose>},
    {"read", called_as_function<ps2_stubs::fioRead>},          {"sceRead", called_as_function<ps2_stubs::fioRead>},
    {"write", called_as_function<ps2_stubs::fioWrite>},        {"sceWrite", called_as_function<ps2_stubs::fioWrite>},
    {"lseek", called_as_function<ps2_stubs::fioLseek>},        {"sceLseek", called_as_function<ps2_stubs::fioLseek>},
    {"stat", called_as_function<ps2_stubs::posix_stat>},       {"fstat", called_as_function<ps2_stubs::posix_fstat>},
    {"exit", called_as_function<ps2_stubs::posix_exit>},
};

} // namespace

std::span<const NamedHandler> fio_handlers() {
    return kHandlers;
}
