/*
 * Maps guest code addresses to native functions through one dense array with a slot per possible
 * address. install_function_table fills it, replaceFunction overrides single slots and marks them,
 * and lookup_guest_function reads it for dispatch. When the history switch is on, successful
 * lookups also go into a small ring per thread. report_missing_branch_target prints that ring with
 * the guest's registers and nearby memory when a branch finds no function. The table and marks are
 * shared by all threads and have no lock.
 */
#include "runtime/module/function_table.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "runtime/memory/guest_memory.h"
#include "runtime/base/hex_text.h"
#include "runtime/core/ps2_runtime.h"

namespace {

// Static storage starts out null, and a null slot means that no function exists at that address.
NativeGuestFunction g_table[kFunctionTableSlots];

// Allocated zeroed at the first call. Marks are only ever set, so a slot stays marked even if its
// function is changed again.
uint8_t* replaced_marks() {
    static const std::unique_ptr<uint8_t[]> marks = std::make_unique<uint8_t[]>(kFunctionTableSlots);
    return marks.get();
}

bool read_history_switch() {
    const char* v = std::getenv("QOR_DISPATCH_HISTORY");
    // Unset, empty or anything starting with 0 means off, so "01" is off while "1" or "yes" is on.
    return v && *v && *v != '0';
}

constexpr unsigned kHistoryLength = 64;

struct DispatchHistory {
    uint32_t ring[kHistoryLength];
    // Slot for the next record, which after a wrap is also the oldest entry.
    uint32_t next;
    bool wrapped;
};
// One ring per thread needs no lock, but a report then shows only the dispatches of the thread
// that makes it.
thread_local DispatchHistory t_history{};

} // namespace

// A store through this pointer changes dispatch without setting a replaced mark.
NativeGuestFunction* dense_function_table() {
    return g_table;
}

// Must run before any replaceFunction: it overwrites slots without looking at the marks. If an
// address occurs twice, the later entry wins. An address outside the table ends the process, since
// the table and the program do not belong together.
void install_function_table(const GameFunctionTable* table) {
    for (uint32_t i = 0; i < table->count; ++i) {
        const GameFunctionEntry& e = table->entries[i];
        uint32_t index;
        if (e.guest_address < kFunctionTableBase || !function_slot_index(e.guest_address, index)) {
            std::fprintf(
                stderr,
                "[qor] function table entry %u has address 0x%08X outside [0x%08X, 0x%08X) (%u slots)\n", i,
                e.guest_address, kFunctionTableBase, kFunctionTableEnd, kFunctionTableSlots);
            std::fflush(stderr);
            std::abort();
        }
        g_table[index] = e.function;
    }
}

bool replaceFunction(uint32_t address, NativeGuestFunction function) {
    uint32_t index;
    if (!function_slot_index(address, index)) {
        std::fprintf(
            stderr,
            "[function-table] cannot replace guest PC 0x%x: outside generated dense table [0x%x, 0x%x)\n",
            address, kFunctionTableBase, kFunctionTableEnd);
        return false;
    }
    g_table[index] = function;
    // The mark is set whatever function is, so passing null removes the function yet still counts
    // as a replacement.
    replaced_marks()[index] = 1;
    return true;
}

bool is_function_replaced(uint32_t address) {
    uint32_t index;
    return function_slot_index(address, index) && replaced_marks()[index] != 0;
}

bool guest_function_exists(PS2Runtime*, uint32_t address) {
    uint32_t index;
    return function_slot_index(address, index) && g_table[index] != nullptr;
}

NativeGuestFunction lookup_guest_function(PS2Runtime*, uint32_t address) {
    uint32_t index;
    if (!function_slot_index(address, index)) return nullptr;
    NativeGuestFunction f = g_table[index];
    // A failed lookup is not recorded here, so the missing target itself is not added to the
    // trace.
    if (f && dispatch_history_enabled()) record_dispatch(address);
    return f;
}

bool dispatch_history_enabled() {
    // The environment is read once, at the first call; later changes to it have no effect.
    static const bool enabled = read_history_switch();
    return enabled;
}

void record_dispatch(uint32_t address) {
    DispatchHistory& h = t_history;
    h.ring[h.next] = address;
    h.next = (h.next + 1) % kHistoryLength;
    // The record stored in slot 63 brings next back to 0. Without this flag a ring of exactly 64
    // entries would look empty.
    if (h.next == 0) h.wrapped = true;
}

void clear_dispatch_history() {
    t_history = {};
}

// Lists entries from oldest to newest. After 70 records next is 6, so the text starts at slot 6
// with the 7th record and ends at slot 5 with the 70th.
std::string format_dispatch_history() {
    const DispatchHistory& h = t_history;
    const uint32_t count = h.wrapped ? kHistoryLength : h.next;
    if (count == 0) return "(empty)";
    std::string out;
    const uint32_t first = h.wrapped ? h.next : 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (i) out += " -> ";
        out += "0x" + hex_text(h.ring[(first + i) % kHistoryLength]);
    }
    return out;
}

const char* branch_kind_name(uint32_t kind) {
    switch (kind) {
    case kBranchDirectJump:
        return "DirectJump";
    case kBranchDirectCall:
        return "DirectCall";
    case kBranchIndirectJump:
        return "IndirectJump";
    case kBranchIndirectCall:
        return "IndirectCall";
    case kBranchReturn:
        return "Return";
    default:
        return "Unknown";
    }
}

namespace {

// Four guest words at an address, each read only when it lies wholly below 32 MiB of RDRAM.
struct GuestWords {
    // Words that could not be read stay 0, so readable must be checked before a 0 is believed.
    uint32_t w[4] = {};
    bool readable = false;
};

// rdram must span kRdramSize bytes. The address is used as a plain offset, so 0x80100000 counts as
// unreadable. At 0x01FFFFF8 the first two words are read, the last two stay 0 and readable becomes
// false.
GuestWords read_words(const uint8_t* rdram, uint32_t address) {
    GuestWords g;
    if (!rdram) return g;
    g.readable = true;
    for (int i = 0; i < 4; ++i) {
        // The 64-bit sum stops addresses near 0xFFFFFFFF from wrapping round to low memory.
        const uint64_t a = uint64_t{address} + 4 * i;
        if (a + 4 <= kRdramSize)
            std::memcpy(&g.w[i], rdram + a, 4);
        else
            g.readable = false;
    }
    return g;
}

void append_words(std::string& line, const char* label, const char* prefix, const GuestWords& g) {
    line += std::string(" ") + label + "Readable=" + (g.readable ? "yes" : "no");
    static const char* const kOffsets[4] = {"0", "4", "8", "c"};
    for (int i = 0; i < 4; ++i)
        line += std::string(" ") + prefix + "[" + kOffsets[i] + "]=0x" + hex_text(g.w[i]);
}

} // namespace

// Prints at most one line and then continues: whether or not it prints, pc ends up at the target.
void report_missing_branch_target(PS2Runtime* runtime, uint8_t* rdram, R5900Context* ctx, uint32_t target,
                                  uint32_t source, uint32_t kind, const char* op) {
    if (runtime->markMissingTargetReported()) {
        const auto reg = [ctx](unsigned r) { return ctx->r[r].uw[0]; };
        const GuestWords a0 = read_words(rdram, reg(kRegA0));
        const GuestWords s0 = read_words(rdram, reg(kRegS0));
        // Follows one pointer further: the second word at s0 and the first word at a0. It is
        // followed only if the whole block was readable and the pointer is not 0.
        const GuestWords record = s0.readable && s0.w[1] ? read_words(rdram, s0.w[1]) : GuestWords{};
        const GuestWords vtbl = a0.readable && a0.w[0] ? read_words(rdram, a0.w[0]) : GuestWords{};
        std::string line = std::string("[guest-branch:missing-target] kind=") + branch_kind_name(kind) +
                           " op=" + (op ? op : "<unknown>");
        const std::pair<const char*, uint32_t> values[] = {
            {"source", source},  {"target", target},  {"pc", ctx->pc},     {"ra", reg(kRegRa)},
            {"sp", reg(kRegSp)}, {"gp", reg(kRegGp)}, {"a0", reg(kRegA0)}, {"a1", reg(kRegA1)},
            {"a2", reg(kRegA2)}, {"a3", reg(kRegA3)}, {"s0", reg(kRegS0)}, {"s1", reg(kRegS1)},
            {"v0", reg(kRegV0)}, {"v1", reg(kRegV1)}};
        for (const auto& [name, value] : values)
            line += std::string(" ") + name + "=0x" + hex_text(value);
        append_words(line, "a0", "a0", a0);
        append_words(line, "s0", "s0", s0);
        append_words(line, "record", "record", record);
        append_words(line, "vtable", "vtbl", vtbl);
        line += std::string(" codeRegion=") + (runtime->memory().isInCodeRegion(target) ? "yes" : "no");
        line += " policy=1 trace=" + format_dispatch_history() + "\n";
        static std::mutex report_mutex;
        // The line is complete before the lock is taken and goes out in one write, so reports from
        // several threads do not mix.
        std::lock_guard lock(report_mutex);
        std::fwrite(line.data(), 1, line.size(), stderr);
    }
    ctx->pc = target;
}
