#include "core/iop/recompiler/IopRecompiler.h"

#include "core/ee/memory/EeMemory.h"
#include "core/iop/console/IopConsole.h"
#include "core/iop/interpreter/IopInterpreter.h"
#include "core/iop/memory/IopMemory.h"

#include "common/Console.h"

#include <sys/mman.h>

#include <cstdio>

#include <cstddef>
#include <cstring>
#include <vector>

namespace {
constexpr size_t kCodeBytes = 16 << 20;
// Room left at the area's end for one block of the longest kind.
constexpr size_t kBlockMargin = 64 << 10;
constexpr u32 kMaxBlockInstructions = 128;
constexpr u32 kRomBase = 0x1FC00000, kRomBytes = 0x400000;
constexpr u32 kPageShift = 12;

using BlockFn = void (*)();

// The executable area, mapped once for the process and refilled from its start at each reset.
class CodeArea {
public:
    bool reserve() {
        if (base_) return true;
        void* p = mmap(nullptr, kCodeBytes, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return false;
        base_ = static_cast<u8*>(p);
        at_ = base_;
        return true;
    }
    ~CodeArea() {
        if (base_) munmap(base_, kCodeBytes);
    }
    u8* at() const { return at_; }
    void set(u8* p) { at_ = p; }
    void rewind() { at_ = base_; }
    bool nearly_full() const { return static_cast<size_t>(at_ - base_) + kBlockMargin > kCodeBytes; }

private:
    u8* base_ = nullptr;
    u8* at_ = nullptr;
};

CodeArea g_area;
IopRecStats g_stats;
// Compiled code per guest word: RAM (by physical word within the RAM size) and the boot ROM.
std::vector<BlockFn> g_ram_blocks, g_rom_blocks;
// Starts of the blocks compiled in each 4 KiB page of RAM, so that a store there drops them.
std::vector<std::vector<u32>> g_page_blocks;
std::vector<u8> g_page_has_code;
// RAM blocks that are a tight loop: no store, no call, closed by a branch back to their own start.
std::vector<u8> g_ram_wait_loop;

// Little code writer over the area.
struct Writer {
    u8* p;
    void b(u8 v) { *p++ = v; }
    void d(u32 v) { std::memcpy(p, &v, 4); p += 4; }
    void q(u64 v) { std::memcpy(p, &v, 8); p += 8; }
    // op with [r15 + disp32] as the memory operand: REX prefix, opcode bytes, ModRM reg field.
    void r15_op(u8 rex, std::initializer_list<u8> opcode, u8 reg, u32 disp) {
        b(rex);
        for (u8 o : opcode) b(o);
        b(static_cast<u8>(0x80 | ((reg & 7) << 3) | 7));
        d(disp);
    }
    void load_eax(u32 disp) { r15_op(0x41, {0x8B}, 0, disp); }
    void load_ecx(u32 disp) { r15_op(0x41, {0x8B}, 1, disp); }
    void store_eax(u32 disp) { r15_op(0x41, {0x89}, 0, disp); }
    void store_imm(u32 disp, u32 imm) { r15_op(0x41, {0xC7}, 0, disp); d(imm); }
    void add_cycle(u32 n) { r15_op(0x49, {0x81}, 0, offsetof(IopRegisters, cycle)); d(n); }
    void alu_eax_mem(u8 opcode, u32 disp) { r15_op(0x41, {opcode}, 0, disp); }
    void call(const void* fn) {
        b(0x48); b(0xB8); q(reinterpret_cast<u64>(fn)); // mov rax, fn
        b(0xFF); b(0xD0);                               // call rax
    }
};

u32 gpr(u32 r) {
    return static_cast<u32>(offsetof(IopRegisters, gpr) + 4 * r);
}

constexpr u32 kHi = offsetof(IopRegisters, hi), kLo = offsetof(IopRegisters, lo);

// A load from RAM inline when its address is aligned and in RAM's 8 MiB window (any mirror), through
// the interpreter's handler otherwise. The handler path needs the word and pc in place: the caller
// stores them before every block, so here they are stored on the slow path only.
bool emit_ram_load(Writer& x, u32 w, u32 op, u32 rs, u32 rt, u32 simm);

// The ALU and shift forms compiled natively; true when `w` was emitted.
bool emit_native(Writer& x, u32 w) {
    const u32 op = w >> 26, rs = (w >> 21) & 31, rt = (w >> 16) & 31, rd = (w >> 11) & 31, sa = (w >> 6) & 31;
    const u32 imm = w & 0xFFFF, simm = static_cast<u32>(static_cast<s32>(static_cast<s16>(imm)));
    auto set_rt = [&] { if (rt) x.store_eax(gpr(rt)); };
    auto set_rd = [&] { if (rd) x.store_eax(gpr(rd)); };
    switch (op) {
    case 32: case 33: case 35: case 36: case 37: // lb, lh, lw, lbu, lhu
        return emit_ram_load(x, w, op, rs, rt, simm);
    case 8: case 9: x.load_eax(gpr(rs)); x.b(0x05); x.d(simm); set_rt(); return true;        // addi(u)
    case 12: x.load_eax(gpr(rs)); x.b(0x25); x.d(imm); set_rt(); return true;                // andi
    case 13: x.load_eax(gpr(rs)); x.b(0x0D); x.d(imm); set_rt(); return true;                // ori
    case 14: x.load_eax(gpr(rs)); x.b(0x35); x.d(imm); set_rt(); return true;                // xori
    case 15: if (rt) x.store_imm(gpr(rt), imm << 16); return true;                           // lui
    case 10: case 11:                                                                          // slti(u)
        x.load_eax(gpr(rs)); x.b(0x3D); x.d(simm);
        x.b(0x0F); x.b(op == 10 ? 0x9C : 0x92); x.b(0xC0); // setl/setb al
        x.b(0x0F); x.b(0xB6); x.b(0xC0);                   // movzx eax, al
        set_rt();
        return true;
    case 0: break;
    default: return false;
    }
    const u32 fn = w & 0x3F;
    switch (fn) {
    case 0: case 2: case 3: // sll, srl, sra
        if (w == 0) return true; // nop
        x.load_eax(gpr(rt)); x.b(0xC1); x.b(fn == 0 ? 0xE0 : fn == 2 ? 0xE8 : 0xF8); x.b(static_cast<u8>(sa));
        set_rd();
        return true;
    case 4: case 6: case 7: // sllv, srlv, srav
        x.load_ecx(gpr(rs)); x.load_eax(gpr(rt));
        x.b(0xD3); x.b(fn == 4 ? 0xE0 : fn == 6 ? 0xE8 : 0xF8);
        set_rd();
        return true;
    case 16: x.load_eax(kHi); set_rd(); return true;                                           // mfhi
    case 18: x.load_eax(kLo); set_rd(); return true;                                           // mflo
    case 17: x.load_eax(gpr(rs)); x.store_eax(kHi); return true;                               // mthi
    case 19: x.load_eax(gpr(rs)); x.store_eax(kLo); return true;                               // mtlo
    case 32: case 33: x.load_eax(gpr(rs)); x.alu_eax_mem(0x03, gpr(rt)); set_rd(); return true; // add(u)
    case 34: case 35: x.load_eax(gpr(rs)); x.alu_eax_mem(0x2B, gpr(rt)); set_rd(); return true; // sub(u)
    case 36: x.load_eax(gpr(rs)); x.alu_eax_mem(0x23, gpr(rt)); set_rd(); return true;          // and
    case 37: x.load_eax(gpr(rs)); x.alu_eax_mem(0x0B, gpr(rt)); set_rd(); return true;          // or
    case 38: x.load_eax(gpr(rs)); x.alu_eax_mem(0x33, gpr(rt)); set_rd(); return true;          // xor
    case 39: x.load_eax(gpr(rs)); x.alu_eax_mem(0x0B, gpr(rt)); x.b(0xF7); x.b(0xD0); set_rd(); return true; // nor
    case 42: case 43:                                                                              // slt(u)
        x.load_eax(gpr(rs)); x.alu_eax_mem(0x3B, gpr(rt));
        x.b(0x0F); x.b(fn == 42 ? 0x9C : 0x92); x.b(0xC0);
        x.b(0x0F); x.b(0xB6); x.b(0xC0);
        set_rd();
        return true;
    default: return false;
    }
}

u32 g_emit_pc = 0; // the guest address of the instruction being compiled
u32 g_pending_cycles = 0; // cycles of the native instructions since the last store of the count

bool emit_ram_load(Writer& x, u32 w, u32 op, u32 rs, u32 rt, u32 simm) {
    const u32 size = op == 35 ? 4 : (op == 33 || op == 37) ? 2 : 1;
    x.load_eax(gpr(rs));
    x.b(0x05); x.d(simm);                                   // add eax, simm
    x.b(0x89); x.b(0xC1);                                   // mov ecx, eax
    x.b(0x81); x.b(0xE1); x.d(0x1FFFFFFF);                   // and ecx, 0x1FFFFFFF
    x.b(0x81); x.b(0xF9); x.d(0x00800000);                   // cmp ecx, 0x800000
    x.b(0x0F); x.b(0x83); u8* slow1 = x.p; x.d(0);           // jae slow
    if (size > 1) {
        x.b(0xF6); x.b(0xC1); x.b(static_cast<u8>(size - 1)); // test cl, size - 1
        x.b(0x0F); x.b(0x85);                                 // jnz slow
    } else {
        x.b(0x90); x.b(0x90); x.b(0x90); x.b(0x90); x.b(0x90); // (no alignment test for bytes)
    }
    u8* slow2 = size > 1 ? x.p : nullptr;
    if (size > 1) x.d(0);
    x.b(0x81); x.b(0xE1); x.d(iopRamSize - 1);               // and ecx, ramSize - 1
    x.b(0x48); x.b(0xBA); x.q(reinterpret_cast<u64>(IopRam())); // mov rdx, ram
    switch (op) {
    case 32: x.b(0x0F); x.b(0xBE); x.b(0x04); x.b(0x0A); break; // movsx eax, byte [rdx+rcx]
    case 36: x.b(0x0F); x.b(0xB6); x.b(0x04); x.b(0x0A); break; // movzx eax, byte [rdx+rcx]
    case 33: x.b(0x0F); x.b(0xBF); x.b(0x04); x.b(0x0A); break; // movsx eax, word [rdx+rcx]
    case 37: x.b(0x0F); x.b(0xB7); x.b(0x04); x.b(0x0A); break; // movzx eax, word [rdx+rcx]
    default: x.b(0x8B); x.b(0x04); x.b(0x0A); break;            // mov eax, [rdx+rcx]
    }
    if (rt) x.store_eax(gpr(rt));
    x.b(0xE9); u8* done = x.p; x.d(0);                       // jmp done
    auto patch = [&](u8* at) {
        const s32 rel = static_cast<s32>(x.p - (at + 4));
        std::memcpy(at, &rel, 4);
    };
    patch(slow1);
    if (slow2) patch(slow2);
    // The slow path: the handler with the count, the word and pc in place.
    x.add_cycle(g_pending_cycles);
    x.store_imm(static_cast<u32>(offsetof(IopRegisters, code)), w);
    x.store_imm(static_cast<u32>(offsetof(IopRegisters, pc)), g_emit_pc + 4);
    x.call(reinterpret_cast<const void*>(iopMainTable[w >> 26]));
    x.add_cycle(0 - g_pending_cycles); // the fast path counts them later; keep both paths equal
    patch(done);
    return true;
}

// Branches, jumps and the instructions that enter an exception vector end a block.
bool ends_block(u32 w) {
    const u32 op = w >> 26;
    if (op >= 1 && op <= 7) return true;
    if (op == 0) {
        const u32 fn = w & 0x3F;
        return fn == 8 || fn == 9 || fn == 12 || fn == 13;
    }
    return false;
}

BlockFn* lut_slot(u32 pc) {
    const u32 p = pc & 0x1FFFFFFF;
    if ((pc & 3) != 0) return nullptr;
    if (p < 0x00800000) return &g_ram_blocks[(p & (iopRamSize - 1)) >> 2];
    if (p >= kRomBase && p < kRomBase + kRomBytes && eeMem.ROM) return &g_rom_blocks[(p - kRomBase) >> 2];
    return nullptr;
}

void rec_reset();

// A full area starts again from empty; called before a table slot is looked up, since the reset
// replaces the tables.
void ensure_room() {
    if (g_area.nearly_full()) rec_reset();
}

BlockFn compile(u32 pc) {
    Writer x{g_area.at()};
    u8* const start = x.p;
    x.b(0x41); x.b(0x57); // push r15 (the stack is 16-byte aligned after it)
    x.b(0x49); x.b(0xBF); x.q(reinterpret_cast<u64>(&iopRegs)); // mov r15, &iopRegs
    u32 a = pc, pending = 0, count = 0;
    bool closed = false, only_native = true;
    u32 closing = 0;
    const u32 page_end = (pc & ~0xFFFu) + 0x1000;
    while (count < kMaxBlockInstructions && a < page_end) {
        const u32 w = IopMemRead32(a);
        ++count;
        g_emit_pc = a;
        g_pending_cycles = pending + 1; // this instruction's cycle included: a handler may read the count
        if (!ends_block(w) && emit_native(x, w)) {
            ++pending;
            ++g_stats.nativeInstructions;
            a += 4;
            continue;
        }
        // Everything else through the interpreter's handler, with pc, the word and the cycle in place.
        x.add_cycle(pending + 1);
        pending = 0;
        x.store_imm(static_cast<u32>(offsetof(IopRegisters, code)), w);
        x.store_imm(static_cast<u32>(offsetof(IopRegisters, pc)), a + 4);
        x.call(reinterpret_cast<const void*>(iopMainTable[w >> 26]));
        a += 4;
        if (ends_block(w)) {
            closed = true;
            closing = w;
            break;
        }
        only_native = false;
    }
    if (!closed) {
        if (pending) x.add_cycle(pending);
        x.store_imm(static_cast<u32>(offsetof(IopRegisters, pc)), a);
    }
    x.b(0x41); x.b(0x5F); // pop r15
    x.b(0xC3);            // ret
    g_area.set(x.p);
    ++g_stats.blocksCompiled;
    g_stats.instructionsCompiled += count;
    const u32 p = pc & 0x1FFFFFFF;
    if (p < 0x00800000) {
        const u32 page = (p & (iopRamSize - 1)) >> kPageShift;
        g_page_blocks[page].push_back(p & (iopRamSize - 1));
        g_page_has_code[page] = 1;
        // A conditional branch or J back to the block's start, with only native work before it.
        const u32 op = closing >> 26;
        const bool back = closed && only_native &&
                          ((op >= 4 && op <= 7 && a - 4 + 4 + (static_cast<u32>(static_cast<s32>(static_cast<s16>(closing & 0xFFFF))) << 2) == pc) ||
                           (op == 2 && (((a & 0xF0000000) | ((closing & 0x03FFFFFF) << 2)) == pc)));
        g_ram_wait_loop[(p & (iopRamSize - 1)) >> 2] = back ? 1 : 0;
    }
    return reinterpret_cast<BlockFn>(start);
}

void rec_reset() {
    g_area.rewind();
    g_ram_blocks.assign(kIopRamSizeExtended / 4, nullptr);
    g_rom_blocks.assign(kRomBytes / 4, nullptr);
    g_page_blocks.assign(kIopRamSizeExtended >> kPageShift, {});
    g_page_has_code.assign(kIopRamSizeExtended >> kPageShift, 0);
    g_ram_wait_loop.assign(kIopRamSizeExtended / 4, 0);
    ++g_stats.resets;
    LogDev("IOP recompiler reset.");
}

void rec_reserve() {
    if (!g_area.reserve()) LogError("IOP recompiler: no executable memory");
}
void rec_reset_op() {
    rec_reserve();
    rec_reset();
}
void rec_shutdown() {}

// A store into RAM drops every block compiled from that 4 KiB page, whatever mirror compiled it.
void rec_clear(u32 address, u32 words) {
    const u32 p = address & 0x1FFFFFFF;
    if (p >= 0x00800000 || g_page_has_code.empty()) return;
    const u32 first = (p & (iopRamSize - 1)) >> kPageShift;
    const u32 last = ((p & (iopRamSize - 1)) + 4 * (words ? words - 1 : 0)) >> kPageShift;
    for (u32 page = first; page <= last && page < g_page_has_code.size(); ++page) {
        if (!g_page_has_code[page]) continue;
        for (u32 start : g_page_blocks[page]) {
            g_ram_blocks[start >> 2] = nullptr;
            ++g_stats.blocksCleared;
        }
        g_page_blocks[page].clear();
        g_page_has_code[page] = 0;
    }
}

void bad_jump(const char* what) {
    char text[96];
    std::snprintf(text, sizeof text, what, iopRegs.pc);
    LogError("%s", text);
    if (iopNeighbours.report_error) iopNeighbours.report_error("R3000A Exception", text);
    if (iopNeighbours.pause_vm) iopNeighbours.pause_vm();
}

bool rom12(u32 p) {
    return p >= 0x1E000000 && p < 0x1E800000;
}

// Runs the block at pc; false when pc cannot hold code (reported, and the slice ends with pc unchanged so
// that resuming retries the jump).
bool run_block_at_pc() {
    const u32 p = iopRegs.pc & 0x1FFFFFFF;
    if ((iopHw[kIopIcfg] & 8) && (p == 0xA0 || p == 0xB0 || p == 0xC0)) Ps1BiosConsoleHook();
    if (iopRegs.pc & 3) {
        bad_jump("Jump to unaligned address (PC: 0x%08x)");
        return false;
    }
    ensure_room();
    BlockFn* slot = lut_slot(iopRegs.pc);
    if (!slot) {
        if (!rom12(p)) {
            bad_jump("Jump to unmapped recLUT page (PC: 0x%08x)");
            return false;
        }
        // ROM1 and ROM2 code runs interpreted.
        IopInterpStep();
        return true;
    }
    if (!*slot) *slot = compile(iopRegs.pc);
    (*slot)();
    return true;
}

bool is_wait_loop(u32 pc) {
    const u32 p = pc & 0x1FFFFFFF;
    return p < 0x00800000 && g_ram_wait_loop[(p & (iopRamSize - 1)) >> 2];
}
} // namespace

const IopCpuProvider IopRecompilerCpu = {rec_reserve, rec_reset_op, IopRecExecuteBlock, rec_clear, rec_shutdown};

const IopRecStats& IopRecGetStats() {
    return g_stats;
}

void IopRecRunOneBlock() {
    if (g_ram_blocks.empty()) rec_reset_op();
    run_block_at_pc();
}

void IopRecCompileOnly() {
    if (g_ram_blocks.empty()) rec_reset_op();
    ensure_room();
    BlockFn* slot = lut_slot(iopRegs.pc);
    if (slot && !*slot) *slot = compile(iopRegs.pc);
}

s32 IopRecExecuteBlock(s32 eeCycles) {
    iopRegs.breakCycles = 0;
    iopRegs.eeCyclesLeft = eeCycles;
    if (eeCycles <= 0) return eeCycles;
    if (g_ram_blocks.empty()) rec_reset_op();
    u64 start = iopRegs.cycle;
    for (;;) {
        const u32 block = iopRegs.pc;
        if (!run_block_at_pc()) {
            iopRegs.eeCyclesLeft = 0;
            return iopRegs.breakCycles;
        }
        const bool ps1 = (iopHw[kIopIcfg] & 8) != 0;
        const u64 n = iopRegs.cycle - start;
        if (ps1) {
            const u64 t = n * 1280 + iopRegs.ps1CycleRemainder;
            iopRegs.eeCyclesLeft -= static_cast<s32>(t / 147);
            iopRegs.ps1CycleRemainder = static_cast<u32>(t % 147);
        } else {
            iopRegs.eeCyclesLeft -= static_cast<s32>(8 * n);
        }
        start = iopRegs.cycle;
        // A tight loop that branched back to itself skips to the next event or the slice's end.
        if (iopCoreConfig.waitLoop && !ps1 && iopRegs.pc == block && iopRegs.eeCyclesLeft > 0 && is_wait_loop(block)) {
            u64 t = iopRegs.cycle + ((static_cast<u64>(iopRegs.eeCyclesLeft) + 7) >> 3);
            if (static_cast<s64>(t - iopRegs.nextEventCycle) >= 0) t = iopRegs.nextEventCycle;
            if (t > iopRegs.cycle) {
                iopRegs.eeCyclesLeft -= static_cast<s32>(8 * (t - iopRegs.cycle));
                iopRegs.cycle = t;
                start = t;
                IopTestEvents();
            }
        }
        if (iopRegs.eeCyclesLeft <= 0) return iopRegs.breakCycles + iopRegs.eeCyclesLeft;
    }
}
