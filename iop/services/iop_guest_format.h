// printf-style formatting of a guest format text with guest arguments (stdio and sysclib print exports).
#pragma once

#include "iop/cpu/iop_context.h"
#include "iop/cpu/iop_memory.h"

#include <cstdint>
#include <string>

namespace kiro::iop {

// Where the arguments after the format come from: argument slots of a call, or a va_list in IOP memory.
class IopGuestArgs {
public:
    // Slots of a call: slot n is a0-a3 for n < 4, else the word at sp + 4n; the first variadic slot is
    // `first`.
    static IopGuestArgs fromCall(const IopMemory& memory, const IopContext& ctx, unsigned first);
    static IopGuestArgs fromVaList(const IopMemory& memory, uint32_t address);

    uint32_t next32();
    uint64_t next64();

private:
    IopGuestArgs(const IopMemory& memory, const IopContext* ctx, uint32_t base, unsigned slot)
        : memory_(memory), ctx_(ctx), base_(base), slot_(slot) {}
    uint32_t slotWord(unsigned slot) const;

    const IopMemory& memory_;
    const IopContext* ctx_;
    uint32_t base_;
    unsigned slot_;
};

constexpr uint32_t kFormatTextLimit = 4096;
constexpr size_t kFormatOutputLimit = 0x10000;

std::string iop_format_guest(const IopMemory& memory, uint32_t format, IopGuestArgs args);

} // namespace kiro::iop
