#include "tests/tools/kiro_recomp/module_harness.h"

#include "tools/kiro_recomp/elf_image.h"

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace kiro_test {

namespace {

// The constructor stores the harness's address at byte 2048 of the runtime buffer, so the start
// block must end before that and both offsets must change together.
ModuleHarness* harness_of(PS2Runtime* rt) {
    ModuleHarness* h;
    std::memcpy(&h, reinterpret_cast<uint8_t*>(rt) + 2048, sizeof h);
    return h;
}

// What the entries saw, up to a bound: a program gone wrong must not fill the memory with its record.
void record(std::vector<uint32_t>& list, uint32_t value) {
    if (list.size() < (1u << 16)) list.push_back(value);
}

} // namespace

// Static functions, so that their addresses fit the host table's plain function pointers; a friend
// of ModuleHarness to reach its private memory and tables.
struct HarnessEntries {
    // Maps a guest address to host memory. width must be a power of two for the mask test to work.
    // A misaligned address throws, which the callers turn into a guest exception: 4 for a load, 5
    // for a store. An unmapped address gives null, so loads read zero and stores are dropped.
    static uint8_t* at(ModuleHarness* h, uint32_t a, uint32_t width) {
        if ((a & (width - 1)) != 0) throw std::runtime_error("unaligned");
        if ((a & 0x7FFFC000u) == 0x70000000u) return h->scratchpad_.data() + (a & 0x3FFF);
        // Dropping the top three bits folds the mirrors together: 0x20001000 and 0x80001000 both
        // reach RAM offset 0x1000.
        const uint32_t p = a & 0x1FFFFFFF;
        if (p + width <= ModuleHarness::kRamSize) return h->ram_.data() + p;
        if (p >= 0x1000E000u && p + width <= 0x1000E100u)
            return reinterpret_cast<uint8_t*>(h->dmac_registers.data()) + (p - 0x1000E000u);
        return nullptr;
    }
    template <typename T, typename R = T>
    static R read(PS2Runtime* rt, uint8_t*, R5900Context* c, uint32_t a) {
        ModuleHarness* h = harness_of(rt);
        // Runs before the load, so whatever the hook writes to memory is what this read returns.
        if (h->on_slow_read) h->on_slow_read(a);
        try {
            const uint8_t* p = at(h, a, sizeof(T));
            T v{};
            if (p) std::memcpy(&v, p, sizeof v);
            return R(v);
        } catch (const std::exception&) {
            raise(nullptr, c, 4);
            return R{};
        }
    }
    template <typename T>
    static void write(PS2Runtime* rt, uint8_t*, R5900Context* c, uint32_t a, T v) {
        ModuleHarness* h = harness_of(rt);
        // Recorded before the address is checked, so misaligned and unmapped stores are listed
        // too.
        record(h->slow_writes, a);
        try {
            if (uint8_t* p = at(h, a, sizeof(T))) std::memcpy(p, &v, sizeof v);
        } catch (const std::exception&) {
            raise(nullptr, c, 5);
        }
    }
    static __m128i read128(PS2Runtime* rt, uint8_t* m, R5900Context* c, uint32_t a) {
        struct Q {
            uint64_t lo, hi;
        };
        ModuleHarness* h = harness_of(rt);
        __m128i v{};
        try {
            if (const uint8_t* p = at(h, a, 16)) std::memcpy(&v, p, 16);
        } catch (const std::exception&) {
            raise(nullptr, c, 4);
        }
        (void)m;
        return v;
    }
    static void write128(PS2Runtime* rt, uint8_t*, R5900Context* c, uint32_t a, const void* v) {
        ModuleHarness* h = harness_of(rt);
        record(h->slow_writes, a);
        try {
            if (uint8_t* p = at(h, a, 16)) std::memcpy(p, v, 16);
        } catch (const std::exception&) {
            raise(nullptr, c, 5);
        }
    }
    // Callers here pass no runtime, so the harness is found through current. Recording comes
    // first, then the context is set up as the CPU would on an exception; the vector left in pc is
    // what ends call().
    static void raise(PS2Runtime*, R5900Context* c, uint32_t code) {
        if (ModuleHarness* h = current) {
            record(h->exceptions, code);
            h->act('x');
        }
        // Replaces the code field (bits 2 to 6) and the delay slot flag (bit 31) and keeps the
        // rest: code 9 in a delay slot sets 0x80000024.
        c->cop0_cause =
            (c->cop0_cause & 0x7FFFFF83u) | ((code & 0x1F) << 2) | (c->in_delay_slot ? 0x80000000u : 0);
        // In a delay slot the branch is the place to resume, since the slot alone would lose the
        // jump. This must be read before pc and in_delay_slot are overwritten below.
        c->cop0_epc = c->in_delay_slot ? c->delay_slot_branch : c->pc;
        c->cop0_status |= 2;
        c->pc = code == 2 ? 0x80000000u : 0x80000080u;
        c->in_delay_slot = 0;
    }
    static void brk(PS2Runtime*, uint8_t*, R5900Context* c) { raise(nullptr, c, 9); }
    static void syscall(PS2Runtime* rt, uint8_t*, R5900Context* c, uint32_t encoded) {
        ModuleHarness* h = harness_of(rt);
        // An encoded number of zero means that the guest passed the number in r3.
        record(h->syscalls, encoded ? encoded : c->r[3].uw[0]);
        c->r[2].ud[0] = 0x5C; // a recognisable result
    }
    static bool guest_branch(PS2Runtime* rt, uint8_t* ram, R5900Context* c, uint32_t target, uint32_t,
                             uint32_t ret, uint32_t kind, const char* op) {
        ModuleHarness* h = harness_of(rt);
        if (kind == kBranchHostHandler) {
            if (h->named_calls.size() < 1024) h->named_calls.emplace_back(op);
            if (std::string(op) == "srand") return false; // a handler the host does not have yet
            c->r[2].ud[0] = 0x4A4D;                       // a recognisable result
            return true;
        }
        // The range and alignment tests come before the lookup, so a wild target gives null
        // instead of an index past the table.
        const NativeGuestFunction f =
            target < kFunctionTableEnd && !(target & 3) ? h->table_[target >> 2] : nullptr;
        if (kind == kBranchDirectCall || kind == kBranchIndirectCall) {
            if (!f) {
                c->pc = target;
                return false;
            }
            // The callee may leave pc untouched to mean a plain return; then pc becomes ret and
            // the result is true. A stop, a pc of 0 or a pending switch is answered before that,
            // so pc stays where the callee left it for the run loop.
            const uint32_t before = c->pc;
            f(ram, c, rt);
            if (h->block_->stop_requested || c->pc == 0 || h->block_->switch_pending) return false;
            if (c->pc == before) c->pc = ret;
            return c->pc == ret;
        }
        // Other kinds are jumps: nothing runs here, and the run loop dispatches the target.
        c->pc = target;
        return false;
    }
    // Asks to go back to the run loop once the deadline is reached, then moves the deadline on.
    static bool checkpoint(PS2Runtime* rt) {
        RuntimeStartBlock* b = harness_of(rt)->block_;
        ++harness_of(rt)->checkpoints;
        harness_of(rt)->act('c');
        if (b->cycle_count < b->deadline) {
            b->switch_pending = 0;
            return false;
        }
        // Counted from now, not from the old deadline: at cycle 1000 with deadline 900 the next is
        // 1064. The flag set below also tells call() that an unchanged pc is not a return.
        b->deadline = b->cycle_count + 64;
        b->switch_pending = 1;
        return true;
    }
    static uint32_t advance_timers(PS2Runtime* rt) {
        ++harness_of(rt)->timer_updates;
        harness_of(rt)->act('t');
        harness_of(rt)->block_->timer_countdown = 1000;
        // Runs last, so a countdown set by the hook replaces the 1000.
        if (harness_of(rt)->on_timer_update) harness_of(rt)->on_timer_update();
        return 0;
    }
    // These entries are not told their slot, so each gets its own instance: N = 3 records 23 and
    // returns 0x6010.
    template <size_t N>
    static void generated(uint8_t*, R5900Context* c, PS2Runtime* rt) {
        record(harness_of(rt)->generated_calls, static_cast<uint32_t>(20 + N));
        c->r[2].ud[0] = 0x600D + N;
    }
    template <size_t... I>
    static void fill_generated(HostFunctionTable& t, std::index_sequence<I...>) {
        ((t.generated[I] = &generated<I>), ...);
    }
    // Set by the constructor and by each call(), so raise reports to the harness that was built or
    // called last.
    static inline ModuleHarness* current = nullptr;
};

// A failure sets error_ and returns early, so the module's runtime slot is filled only once
// everything else has succeeded.
ModuleHarness::ModuleHarness(const std::string& module_path, const std::string& elf_path)
    : ram_(kRamSize), ctx_(std::make_unique<R5900Context>()), table_(kFunctionTableSlots) {
    // The zeroed stack pointer is what makes call() supply a default stack.
    std::memset(ctx_.get(), 0, sizeof(R5900Context));
    ctx_->cop0_status = 0x00010001;
    HarnessEntries::current = this;
    block_ = reinterpret_cast<RuntimeStartBlock*>(runtime_.data());
    // With both at the maximum, checkpoints do not leave and no timer comes due until a test
    // lowers them.
    block_->deadline = ~0ull;
    block_->timer_countdown = ~0ull;
    block_->table_base = kFunctionTableBase;
    block_->table_end = kFunctionTableEnd;
    block_->table_slots = kFunctionTableSlots;
    // The module reads this storage directly, so entries changed through slot() take effect, but
    // table_ must not be resized from here on.
    block_->function_table = table_.data();
    ModuleHarness* self = this;
    std::memcpy(runtime_.data() + 2048, &self, sizeof self);

    kiro::ElfImage elf;
    if (!elf.load_file(elf_path, error_)) return;
    for (const kiro::ElfSegment& s : elf.segments())
        std::memcpy(ram_.data() + (s.vaddr & 0x1FFFFFF), s.bytes.data(), s.bytes.size());
    symbols_ = GuestSymbols(elf.symbols());

    // RTLD_NOW makes an unresolved function fail here and not in the middle of a test; RTLD_LOCAL
    // keeps the module's symbols from resolving those of others.
    library_ = dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        error_ = dlerror();
        return;
    }
    auto entry_fn = reinterpret_cast<GameModuleEntryFunction>(dlsym(library_, QOR_GAME_MODULE_EXPORT));
    if (!entry_fn) {
        error_ = "no export";
        return;
    }
    const GameModuleEntry* entry = entry_fn();
    // Version and size are compared before the later fields are read, as their layout is known
    // only when both agree.
    if (!entry || entry->abi_version != kGameModuleAbiVersion ||
        entry->entry_size != sizeof(GameModuleEntry) || !entry->functions || !entry->runtime_slot) {
        error_ = "bad module entry";
        return;
    }
    for (uint32_t i = 0; i < entry->functions->count; ++i) {
        const GameFunctionEntry& e = entry->functions->entries[i];
        if (e.guest_address >= kFunctionTableEnd || (e.guest_address & 3)) {
            error_ = "function entry outside the table";
            return;
        }
        // One slot per instruction word: guest address 0x100008 goes to index 0x40002.
        table_[e.guest_address >> 2] = e.function;
    }
    host_.version = kHostFunctionTableVersion;
    host_.total_size = kHostFunctionTableSize;
    host_.read8 = &HarnessEntries::read<uint8_t, uint32_t>;
    host_.read16 = &HarnessEntries::read<uint16_t, uint32_t>;
    host_.read32 = &HarnessEntries::read<uint32_t>;
    host_.read64 = &HarnessEntries::read<uint64_t>;
    host_.read128 = &HarnessEntries::read128;
    // The entry takes a full word, so it is narrowed first: 0x1234 stores the byte 0x34.
    host_.write8 = [](PS2Runtime* rt, uint8_t* m, R5900Context* c, uint32_t a, uint32_t v) {
        HarnessEntries::write<uint8_t>(rt, m, c, a, static_cast<uint8_t>(v));
    };
    host_.write16 = [](PS2Runtime* rt, uint8_t* m, R5900Context* c, uint32_t a, uint32_t v) {
        HarnessEntries::write<uint16_t>(rt, m, c, a, static_cast<uint16_t>(v));
    };
    host_.write32 = &HarnessEntries::write<uint32_t>;
    host_.write64 = &HarnessEntries::write<uint64_t>;
    host_.write128 = &HarnessEntries::write128;
    host_.syscall = &HarnessEntries::syscall;
    host_.break_exception = &HarnessEntries::brk;
    host_.raise_exception = &HarnessEntries::raise;
    host_.guest_branch = &HarnessEntries::guest_branch;
    host_.checkpoint = &HarnessEntries::checkpoint;
    host_.advance_timers = &HarnessEntries::advance_timers;
    host_.flush_iop = [](PS2Runtime* rt) {
        ++harness_of(rt)->iop_flushes;
        harness_of(rt)->act('i');
        harness_of(rt)->block_->iop_cycles = 0;
    };
    host_.vu0_call = [](PS2Runtime*, uint8_t*, R5900Context* c, uint32_t start) {
        return c->vpu_stat = start;
    };
    HarnessEntries::fill_generated(host_, std::make_index_sequence<kGeneratedHostFunctionCount>());
    // The module keeps a pointer to this member, so the harness must outlive any run of the
    // module's code.
    binding_ = {runtime(), &host_, runtime()};
    *entry->runtime_slot = &binding_;
}

ModuleHarness::~ModuleHarness() {
    // A harness made or called later may have taken current over, and it must keep it.
    if (HarnessEntries::current == this) HarnessEntries::current = nullptr;
    // The module stays loaded: its functions may still be referenced by other harnesses of the same file.
}

uint32_t ModuleHarness::symbol(const std::string& name) const {
    const SymbolFound s = symbols_.any(name);
    if (!s.error.empty()) throw std::runtime_error(s.error);
    return s.address;
}

uint32_t ModuleHarness::function(const std::string& name) const {
    const SymbolFound s = symbols_.function(name);
    if (!s.error.empty()) throw std::runtime_error(s.error);
    return s.address;
}

// Goes straight to RAM, past the host entries, so no hook runs and nothing is recorded. The mask
// folds every address into the 32 MB, so a scratchpad address would read RAM; use scratchpad() for
// that.
uint32_t ModuleHarness::read32(uint32_t a) const {
    uint32_t v;
    std::memcpy(&v, ram_.data() + (a & 0x1FFFFFF), 4);
    return v;
}

void ModuleHarness::write32(uint32_t a, uint32_t v) {
    std::memcpy(ram_.data() + (a & 0x1FFFFFF), &v, 4);
}

// Only the argument registers, ra and pc are set anew; other registers, memory and the records
// carry over from earlier calls.
uint64_t ModuleHarness::call(uint32_t address, std::initializer_list<uint64_t> args) {
    HarnessEntries::current = this;
    R5900Context& c = *ctx_;
    int i = 4;
    for (uint64_t a : args)
        c.r[i++].ud[0] = a;
    // A return address of 0 makes the outermost return land on pc 0, which ends the loop.
    c.r[31].ud[0] = 0;
    if (c.r[29].uw[0] == 0) c.r[29].ud[0] = 0x01F00000; // a stack high in RAM
    c.pc = address;
    // The run loop: dispatch at pc until the function returns to 0 (its ra).
    // An exception ends the call at its vector; the test reads the raised codes.
    for (uint64_t n = 0; c.pc != 0 && c.pc != 0x80000080u && c.pc != 0x80000000u; ++n) {
        // The dispatch bound shares this error, so the message can also mean a guest loop that
        // never ends.
        if (n > 50'000'000 || c.pc >= kFunctionTableEnd || (c.pc & 3) || !table_[c.pc >> 2]) {
            const std::string name = symbols_.name_at(c.pc);
            throw std::runtime_error("no function at pc 0x" + GuestSymbols::hex(c.pc) +
                                     (name.empty() ? "" : " (" + name + ")"));
        }
        ++dispatches;
        // Copies the whole context, hence the switch and the cap; the first dispatch is left out
        // because it is the call itself.
        if (keep_resumptions && n > 0 && resumptions.size() < 4096) resumptions.push_back(c);
        if (n > 0 && resumed_at.size() < 65536) resumed_at.push_back(c.pc);
        const uint32_t before = c.pc;
        // Cleared before each dispatch, or an earlier leave would be taken for one by this
        // function.
        block_->switch_pending = 0;
        table_[c.pc >> 2](ram_.data(), &c, runtime());
        // An unchanged pc is a plain return, so go on at ra. With a switch pending it means that
        // the function left at its own entry and must be dispatched there again.
        if (c.pc == before && !block_->switch_pending) c.pc = c.r[31].uw[0];
    }
    return c.r[2].ud[0];
}

} // namespace kiro_test
