// ee-core-run PROGRAM.elf [--regs] [--cycles N] [--engine=interp|rec|both] [--fpu-clamped]: loads a MIPS
// ELF through the core's ELF reader, runs it on the EE interpreter, the recompiler, or both block by block
// (stopping at the first difference), and prints what it printed; with --regs, the registers at its end;
// with --fpu-clamped, the recompiler's FPU is the fast unit of the default clamp settings. The program's
// fioWrite is found by its shape and answered here, as are the few kernel calls such programs make (a
// table of this tool's own; the core has no BIOS).
#include "common/Error.h"
#include "core/ee/elf/ElfObject.h"
#include "core/ee/interpreter/Interpreter.h"
#include "core/ee/interpreter/Syscall.h"
#include "core/ee/machine/EeMachine.h"
#include "core/ee/memory/EeMemory.h"
#include "core/ee/state/EeEvents.h"
#include "core/ee/state/R5900.h"
#include "core/ee/vtlb/Vtlb.h"
#include "core/x86/recompiler/Differential.h"
#include "core/x86/recompiler/Recompiler.h"
#include "tests/support/ee_register_dump.h"
#include "tests/support/fio_write_shape.h"

#include <xmmintrin.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {
constexpr std::string_view kTestEnd = "-- TEST END";
// The number the patched write routine calls with: above every kernel call.
constexpr u32 kWriteCall = 0xF0;
constexpr u32 kLiV1 = 0x24030000, kSyscallWord = 0x0000000C;
// Where the program's stack sits before it asks the kernel for one, and the end of RAM the kernel puts a
// stack of its own choosing below.
constexpr u32 kStackTop = 0x01F00000, kRamEnd = 0x02000000;
// The EE's MXCSR: round toward zero, flush to zero, denormals are zero.
constexpr u32 kEeMxcsr = 0xFFC0;

std::string g_output;
bool g_ended = false;
u64 g_cycle_budget = 0;
u32 g_heap_end = 0;
u32 g_stack_base = kStackTop;

u32 arg(int i) {
    return cpuRegs.gpr[GPR_a0 + i].UL[0];
}
void ret(u32 v) {
    cpuRegs.gpr[GPR_v0].SD[0] = static_cast<s32>(v);
}
void end_run() {
    g_ended = true;
    Cpu->ExitExecution();
}

void console_write() {
    const u32 fd = arg(0), buf = arg(1);
    const u32 len = std::min<u32>(arg(2), 1u << 20);
    if (fd == 1 || fd == 2) {
        std::string bytes(len, '\0');
        if (VtlbDebugReadBytes(buf, bytes.data(), len)) g_output += bytes;
    }
    ret(arg(2));
    // The runtime's console write answers with the whole register, as a 64-bit result: the upper half
    // keeps nothing of what the caller left there.
    cpuRegs.gpr[GPR_v0].UD[1] = 0;
    cpuRegs.pc = cpuRegs.gpr[GPR_ra].UL[0];
    if (g_output.find(kTestEnd) != std::string::npos) end_run();
}

bool kernel_call(u32 n) {
    switch (n) {
    case kWriteCall:
        console_write();
        return true;
    case 4:   // Exit
    case 35:  // ExitThread
    case 36:  // ExitDeleteThread
        end_run();
        return true;
    case 60: { // SetupThread(gp, stack, size): the thread's gp, and the stack's top, at the end of RAM when
               // stack is -1
        const u32 gp = arg(0), stack = arg(1), size = arg(2);
        if (gp) cpuRegs.gpr[GPR_gp].SD[0] = static_cast<s32>(gp);
        u32 top = stack == 0xFFFFFFFFu ? (size < kRamEnd ? kRamEnd - size : kRamEnd)
                  : stack == 0         ? cpuRegs.gpr[GPR_sp].UL[0]
                                       : stack + size;
        top &= ~15u;
        g_stack_base = stack == 0xFFFFFFFFu ? top : stack;
        ret(top);
        cpuRegs.gpr[GPR_sp].UD[0] = top;
        return true;
    }
    case 61: { // SetupHeap(start, size): the heap ends at the stack when size is 0 or -1
        const u32 start = (arg(0) + 15) & ~15u, size = arg(1);
        g_heap_end = size == 0 || size == 0xFFFFFFFFu ? g_stack_base : start + size;
        ret(start);
        return true;
    }
    case 62:  // EndOfHeap
        ret(g_heap_end);
        return true;
    case 47:  // GetThreadId
        ret(1);
        return true;
    case 100: // FlushCache
        ret(0);
        return true;
    default:
        std::fprintf(stderr, "ee-core-run: kernel call %u answered with 0\n", n);
        ret(0);
        return true;
    }
}

void cycle_budget_test() {
    if (cpuRegs.cycle >= g_cycle_budget) Cpu->ExitExecution();
}

bool load(const ElfObject& elf) {
    for (u32 i = 0; i < elf.ProgramHeaderCount(); i++) {
        const ELF_PHR ph = *elf.ProgramHeader(i);
        if (ph.p_type != ElfObject::kPtLoad) continue;
        const u8* bytes = elf.SegmentBytes(ph);
        if (!bytes || ph.p_filesz > ph.p_memsz) return false;
        if (!VtlbDebugWriteBytes(ph.p_vaddr, bytes, ph.p_filesz)) return false;
        const std::string zeros(ph.p_memsz - ph.p_filesz, '\0');
        if (!VtlbDebugWriteBytes(ph.p_vaddr + ph.p_filesz, zeros.data(), static_cast<u32>(zeros.size()))) return false;
    }
    return true;
}

qor_test::LoadedWords loaded_words(const ElfObject& elf) {
    qor_test::LoadedWords image;
    image.word = [](u32 a) -> std::optional<u32> {
        bool valid = false;
        const u32 w = VtlbRamRead32(a, &valid);
        if (!valid || (a & 3)) return std::nullopt;
        return w;
    };
    std::vector<std::pair<u32, u32>> code;
    for (u32 i = 0; i < elf.ProgramHeaderCount(); i++) {
        const ELF_PHR ph = *elf.ProgramHeader(i);
        if (ph.p_type != ElfObject::kPtLoad) continue;
        image.ranges.emplace_back(ph.p_vaddr, ph.p_vaddr + ph.p_filesz);
        if (ph.p_flags & 1) code.emplace_back(ph.p_vaddr, ph.p_vaddr + ph.p_filesz);
    }
    image.code = [code](u32 a) {
        if (a & 3) return false;
        for (const auto& [s, e] : code)
            if (a >= s && a < e) return true;
        return false;
    };
    return image;
}

void print_regs() {
    qor_test::EeRegisterDump d;
    for (u32 r = 0; r < 32; r++) d.gpr[r][0] = cpuRegs.gpr[r].UD[0], d.gpr[r][1] = cpuRegs.gpr[r].UD[1];
    d.hi[0] = cpuRegs.hi.UD[0], d.hi[1] = cpuRegs.hi.UD[1];
    d.lo[0] = cpuRegs.lo.UD[0], d.lo[1] = cpuRegs.lo.UD[1];
    d.sa = cpuRegs.sa;
    d.pc = cpuRegs.pc;
    for (u32 r = 0; r < 32; r++) d.fpr[r] = fpuRegs.fpr[r];
    d.fcr31 = fpuRegs.fcr[31];
    d.acc = fpuRegs.acc;
    qor_test::print_ee_registers(d);
}
} // namespace

int main(int argc, char** argv) {
    std::string path;
    bool regs = false;
    u64 cycles = 20'000'000'000ull;
    std::string engine = "interp";
    bool fpu_clamped = false;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        if (a == "--regs")
            regs = true;
        else if (a.rfind("--engine=", 0) == 0)
            engine = a.substr(9);
        else if (a == "--fpu-clamped")
            fpu_clamped = true;
        else if (a == "--cycles" && i + 1 < argc)
            cycles = std::strtoull(argv[++i], nullptr, 0);
        else if (path.empty())
            path = a;
        else
            path.clear(), i = argc;
    }
    if (path.empty() || (engine != "interp" && engine != "rec" && engine != "both")) {
        std::fprintf(stderr, "usage: ee-core-run PROGRAM.elf [--regs] [--cycles N] [--engine=interp|rec|both] "
                             "[--fpu-clamped]\n");
        return 2;
    }
    ElfObject elf;
    Error error;
    if (!elf.OpenFile(path, false, &error)) {
        std::fprintf(stderr, "ee-core-run: %s\n", error.GetDescription().c_str());
        return 2;
    }
    if (!EeMachineReset(false)) {
        std::fprintf(stderr, "ee-core-run: no host memory for the machine\n");
        return 3;
    }
    if (!load(elf)) {
        std::fprintf(stderr, "ee-core-run: %s has a segment outside the file or EE memory\n", path.c_str());
        return 2;
    }
    if (const auto write = qor_test::find_fio_write(loaded_words(elf))) {
        const u32 patch[2] = {kLiV1 | kWriteCall, kSyscallWord};
        VtlbDebugWriteBytes(*write, patch, sizeof patch);
    }
    eeSyscallHook = kernel_call;
    g_cycle_budget = cycles;
    eeEventNeighbours.iop_test_events = cycle_budget_test;
    // The kernel starts a program in user mode with interrupts off, at its entry, with a stack.
    cpuRegs.cp0[COP0_Status] = 0x70030C10;
    cpuRegs.pc = elf.GetEntryPoint();
    cpuRegs.gpr[GPR_sp].UD[0] = kStackTop;

    eeRecOptions.step_blocks = engine == "both";
    eeRecOptions.fpu_clamped = fpu_clamped;
    if (engine != "interp" && !recSelect()) {
        std::fprintf(stderr, "ee-core-run: no host memory for the recompiler\n");
        return 3;
    }
    const u32 saved_csr = _mm_getcsr();
    _mm_setcsr(kEeMxcsr);
    EeDifferentialResult both;
    if (engine == "both")
        both = EeRunDifferential();
    else
        Cpu->Execute();
    _mm_setcsr(saved_csr);
    if (both.differs) {
        std::fwrite(g_output.data(), 1, g_output.size(), stdout);
        std::fprintf(stderr, "ee-core-run: the engines differ after %" PRIu64 " blocks: %s\n", both.blocks_checked,
                     both.difference.c_str());
        return 4;
    }

    std::fwrite(g_output.data(), 1, g_output.size(), stdout);
    if (regs && !g_output.empty() && g_output.back() != '\n') std::putchar('\n');
    if (regs) print_regs();
    std::fflush(stdout);
    if (!g_ended) {
        std::fprintf(stderr, "ee-core-run: %s stopped before its end (pc %08x, cycle %" PRIu64 ")\n", path.c_str(),
                     cpuRegs.pc, cpuRegs.cycle);
        return 1;
    }
    return 0;
}
