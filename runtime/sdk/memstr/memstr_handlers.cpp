// The SDK names of the memory and string functions.
#include "runtime/sdk/memstr/guest_memstr.h"
#include "runtime/sdk/frame/sdk_groups.h"

namespace {

// Pairs the name looked up by the guest's side with its wrapped handler. The ps2_stubs qualifier
// matters, because the C library has functions of the same names with other signatures.
constexpr NamedHandler kHandlers[] = {
    {"memcpy", called_as_function<ps2_stubs::memcpy>},   {"memset", called_as_function<ps2_stubs::memset>},
    {"memclr", called_as_function<ps2_stubs::memclr>},   {"memmove", called_as_function<ps2_stubs::memmove>},
    {"memcmp", called_as_function<ps2_stubs::memcmp>},   {"memchr", called_as_function<ps2_stubs::memchr>},
    {"strcpy", called_as_function<ps2_stubs::strcpy>},   {"strncpy", called_as_function<ps2_stubs::strncpy>},
    {"strcat", called_as_function<ps2_stubs::strcat>},   {"strncat", called_as_function<ps2_stubs::strncat>},
    {"strlen", called_as_function<ps2_stubs::strlen>},   {"strcmp", called_as_function<ps2_stubs::strcmp>},
    {"strncmp", called_as_function<ps2_stubs::strncmp>}, {"strchr", called_as_function<ps2_stubs::strchr>},
    {"strrchr", called_as_function<ps2_stubs::strrchr>}, {"strstr", called_as_function<ps2_stubs::strstr>},
    {"strcasecmp", called_as_function<ps2_stubs::strcasecmp>},
};

} // namespace

// The table has static storage, so the returned span stays valid for the whole run, and its size
// follows the table when a row is added.
std::span<const NamedHandler> memstr_handlers() {
    return kHandlers;
}
