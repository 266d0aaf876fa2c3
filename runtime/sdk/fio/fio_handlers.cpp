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
};

} // namespace

std::span<const NamedHandler> fio_handlers() {
    return kHandlers;
}
