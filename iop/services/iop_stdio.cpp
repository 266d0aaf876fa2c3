// Console output of IOP modules: each print becomes one line of the host log.
#include "iop/services/iop_guest_format.h"
#include "iop/services/iop_kernel_modules.h"

namespace kiro::iop {
namespace {

// The result counts the guest's text without the tag, so a printf of three characters returns 3
// although the log line is longer.
int32_t print(IopHost& host, const char* tag, const std::string& text) {
    host.log(log_level::info, std::string(tag) + text);
    return int32_t(text.size());
}

} // namespace

std::string iop_log_guest_text(const IopMemory& memory, uint32_t address, uint32_t limit) {
    return memory.readCString(address, limit);
}

bool iop_stdio_export(IopStdioState& state, uint32_t number, IopContext& ctx) {
    const uint32_t a0 = ctx.gpr[reg::a0], a1 = ctx.gpr[reg::a1], a2 = ctx.gpr[reg::a2];
    const IopMemory& memory = state.memory;
    int32_t v0 = 0;
    switch (number) {
    case 4:
        // The last argument tells fromCall how many registers the fixed parameters take: 1 here,
        // since a0 holds the format, and 2 for export 9, whose format is in a1.
        v0 = print(state.host, "[IOP printf] ",
                   iop_format_guest(memory, a0, IopGuestArgs::fromCall(memory, ctx, 1)));
        break;
    case 5:
    case 10:
        // Both numbers answer -1 without reading an argument or logging.
        v0 = -1;
        break;
    case 6:
        v0 = int32_t(a0 & 0xFF);
        state.host.log(log_level::info, std::string("[IOP putchar] ") + char(a0 & 0xFF));
        break;
    case 7:
        // The added 1 counts the newline that puts appends and the logged text lacks: "abc"
        // returns 4.
        v0 = print(state.host, "[IOP puts] ", iop_log_guest_text(memory, a0, kStdioTextLimit)) + 1;
        break;
    case 8:
    case 13:
        v0 = 0;
        break;
    case 9:
        v0 = print(state.host, "[IOP fdprintf] ",
                   iop_format_guest(memory, a1, IopGuestArgs::fromCall(memory, ctx, 2)));
        break;
    case 11:
        v0 = int32_t(a0 & 0xFF);
        break;
    case 12:
        v0 = print(state.host, "[IOP fdputs] ", iop_log_guest_text(memory, a0, kStdioTextLimit));
        break;
    case 14:
        v0 = print(state.host, "[IOP vfdprintf] ",
                   iop_format_guest(memory, a1, IopGuestArgs::fromVaList(memory, a2)));
        break;
    default:
        // An unknown number returns before v0 is stored, so the guest's registers stay as they
        // were.
        return false;
    }
    ctx.gpr[reg::v0] = uint32_t(v0);
    return true;
}

} // namespace kiro::iop
