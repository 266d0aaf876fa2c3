// malloc and its family on the runtime's guest heap; rand and srand on the host's generator.
#include "runtime/core/ps2_runtime.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/sdk/frame/sdk_groups.h"

#include <cstdlib>

using namespace ee_ctx;

namespace {

constexpr uint32_t kAlignment = 16;

void result_address(R5900Context& ctx, uint32_t address) {
    // The address goes in as a signed word because a 32-bit value sits sign-extended in the EE's
    // 64-bit registers; a null runtime ends up here as address 0, which the guest reads as a
    // failed allocation.
    set_gpr_s32(ctx, kV0, static_cast<int32_t>(address));
}

void malloc_handler(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    result_address(*ctx, runtime ? runtime->guestMalloc(arg_u32(*ctx, 0), kAlignment) : 0);
}
void memalign_handler(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    // memalign takes the alignment first and the size second, the reverse of guestMalloc, so a1 is
    // passed before a0.
    result_address(*ctx, runtime ? runtime->guestMalloc(arg_u32(*ctx, 1), arg_u32(*ctx, 0)) : 0);
}
void calloc_handler(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    result_address(*ctx, runtime ? runtime->guestCalloc(arg_u32(*ctx, 0), arg_u32(*ctx, 1), kAlignment) : 0);
}
void realloc_handler(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // The heap needs the RDRAM base for this call, so the runtime's own memory stands in when the
    // handler gets no pointer.
    result_address(*ctx, runtime ? runtime->heap().reallocate(rdram ? rdram : runtime->memory().rdram(),
                                                               arg_u32(*ctx, 0), arg_u32(*ctx, 1), kAlignment)
                                 : 0);
}
void free_handler(uint8_t*, R5900Context* ctx, PS2Runtime* runtime) {
    // free(0) does nothing, as in C, and v0 keeps its old value on both paths.
    if (runtime && arg_u32(*ctx, 0) != 0) runtime->guestFree(arg_u32(*ctx, 0));
}
void rand_handler(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    // The mask keeps 15 bits, so results lie in 0 to 32767 whatever the host's RAND_MAX: a host
    // value of 100000 becomes 1696.
    set_gpr_u64(*ctx, kV0, static_cast<uint32_t>(std::rand()) & 0x7FFF);
}
void srand_handler(uint8_t*, R5900Context* ctx, PS2Runtime*) {
    // The host generator is shared by the whole process, so this also reseeds host code that calls
    // std::rand.
    std::srand(arg_u32(*ctx, 0));
    set_gpr_u128(*ctx, kV0, 0, 0);
}

constexpr NamedHandler kHandlers[] = {
    {"malloc", called_as_function<malloc_handler>},   {"memalign", called_as_function<memalign_handler>},
    {"calloc", called_as_function<calloc_handler>},   {"realloc", called_as_function<realloc_handler>},
    {"free", called_as_function<free_handler>},       {"rand", called_as_function<rand_handler>},
    {"srand", called_as_function<srand_handler>},
};

} // namespace

std::span<const NamedHandler> heap_handlers() {
    return kHandlers;
}
