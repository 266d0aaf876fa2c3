// ee-run PROGRAM.elf [MODULE] [SECONDS] [--regs]: runs a console test program on the road a game takes and
// prints what it printed; with --regs, the registers where it wrote its end line, as ee-core-run prints them. The program's fioWrite is found by its shape and overridden: descriptors 1 and 2 go to the
// console-write path of the TTY hook and are captured, every other descriptor goes to the guest function.
// Without MODULE the program is first made into a game module by scripts/guest-module.sh.
#include "host/game/game_hooks.h"

#include "runtime/core/ps2_runtime.h"
#include "runtime/elf/elf_file.h"
#include "runtime/core/elf_loader.h"
#include "runtime/kernel/ee_context.h"
#include "runtime/kernel/ee_kernel_host.h"
#include "runtime/kernel/ee_scheduler.h"
#include "runtime/module/function_table.h"
#include "runtime/module/game_module_loader.h"
#include "runtime/module/host_function_table.h"
#include "runtime/sdk/frame/guest_frame.h"
#include "runtime/module/game_overrides.h"
#include "tests/support/ee_register_dump.h"
#include "tests/support/files.h"
#include "tests/support/fio_write_shape.h"
#include "tests/support/temp_dir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// This text decides the run: once it is in the captured output the wait ends, the registers are
// kept and the exit code becomes 0.
constexpr std::string_view kTestEnd = "-- TEST END";

// The raw file with its loadable segments, through which guest addresses are turned into file
// offsets.
struct Program {
    std::vector<char> bytes;
    std::vector<Elf32ProgramHeader> loads;

    // Reads a word only where the file holds all four bytes; memory past filesz, such as zeroed
    // data, gives no value. With a segment at 0x100000 and offset 0x1000, address 0x100010 is read
    // at 0x1010. The 64-bit sums keep an address near 0xFFFFFFFF from wrapping into range.
    std::optional<uint32_t> word(uint32_t address) const {
        for (const auto& p : loads)
            if (address >= p.vaddr && uint64_t{address} + 4 <= uint64_t{p.vaddr} + p.filesz) {
                uint32_t w;
                std::memcpy(&w, bytes.data() + p.offset + (address - p.vaddr), 4);
                return w;
            }
        return std::nullopt;
    }
    // An instruction address must be a multiple of 4 and lie in a segment with the execute flag,
    // bit 0.
    bool code(uint32_t address) const {
        if (address & 3) return false;
        for (const auto& p : loads)
            if ((p.flags & 1) && address >= p.vaddr && address < p.vaddr + p.filesz) return true;
        return false;
    }
};

// A file that cannot be opened reads as empty and fails the size check. A program header beyond
// the end fails the whole file, but a loadable segment whose bytes go beyond it is just left out.
std::optional<Program> read_program(const std::string& path) {
    Program prog;
    std::ifstream in(path, std::ios::binary);
    prog.bytes.assign(std::istreambuf_iterator<char>(in), {});
    if (prog.bytes.size() < sizeof(Elf32Header)) return std::nullopt;
    Elf32Header h;
    std::memcpy(&h, prog.bytes.data(), sizeof h);
    for (uint32_t i = 0; i < h.phnum; ++i) {
        Elf32ProgramHeader ph;
        // The step is the size stated in the file's header, not that of the host's struct.
        const uint64_t at = h.phoff + uint64_t{i} * h.phentsize;
        if (at + sizeof ph > prog.bytes.size()) return std::nullopt;
        std::memcpy(&ph, prog.bytes.data() + at, sizeof ph);
        // This check is what lets word() copy from the bytes without testing the file's size
        // again.
        if (ph.type == kPtLoad && uint64_t{ph.offset} + ph.filesz <= prog.bytes.size()) prog.loads.push_back(ph);
    }
    return prog;
}

std::optional<uint32_t> find_fio_write(const Program& prog) {
    qor_test::LoadedWords image;
    // Both functions refer to prog, which must outlive image; here image ends with the call.
    image.word = [&](uint32_t a) { return prog.word(a); };
    image.code = [&](uint32_t a) { return prog.code(a); };
    for (const auto& p : prog.loads) image.ranges.emplace_back(p.vaddr, p.vaddr + p.filesz);
    return qor_test::find_fio_write(image);
}

// Guards the captured text and the end registers, which the console write fills while main polls.
// g_fio_write needs no lock: main sets it before the override is registered.
std::mutex g_mutex;
std::string g_captured;
uint32_t g_fio_write = 0;
// The registers as the write of the end line returns to its caller.
std::optional<qor_test::EeRegisterDump> g_end_regs;

qor_test::EeRegisterDump take_registers(const R5900Context& ctx) {
    qor_test::EeRegisterDump d;
    for (uint32_t r = 0; r < 32; r++) d.gpr[r][0] = ctx.r[r].ud[0], d.gpr[r][1] = ctx.r[r].ud[1];
    d.hi[0] = ctx.hi.ud[0], d.hi[1] = ctx.hi.ud[1];
    d.lo[0] = ctx.lo.ud[0], d.lo[1] = ctx.lo.ud[1];
    d.sa = ctx.sa;
    // The override stands in for the whole function, so the program goes on at the address in ra.
    d.pc = ctx.r[kRegRa].uw[0];
    for (uint32_t r = 0; r < 32; r++) std::memcpy(&d.fpr[r], &ctx.f[r], 4);
    d.fcr31 = ctx.fcr31;
    std::memcpy(&d.acc, &ctx.fpu_acc, 4);
    return d;
}

// Stands in for the program's fioWrite with descriptor, buffer and length as arguments. It
// captures first, then lets the hook do the write, and takes the registers last so that they
// include what the hook left in them.
void console_write(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const uint32_t fd = ee_ctx::arg_u32(*ctx, 0);
    if (fd == 1 || fd == 2) {
        // The guest's length is clamped before it sizes a host string.
        std::string bytes(clamp_guest_range(ee_ctx::arg_u32(*ctx, 2), "ee-run write"), '\0');
        if (read_guest_bytes(rdram, runtime, ee_ctx::arg_u32(*ctx, 1), bytes.data(),
                             static_cast<uint32_t>(bytes.size()))) {
            std::lock_guard lock(g_mutex);
            g_captured += bytes;
        }
    }
    // Called without the lock, since for other descriptors the hook goes on to the guest function.
    qor_host::tty_write_hook(rdram, ctx, runtime);
    {
        std::lock_guard lock(g_mutex);
        // The search covers all captured text, because the end line may arrive in several writes.
        // Only the first match stores registers; later writes leave them as they are.
        if (!g_end_regs && g_captured.find(kTestEnd) != std::string::npos) g_end_regs = take_registers(*ctx);
    }
    // The program's write waits for the IOP's answer on the console, as the runtime's fioWrite has it.
    kernel_host(runtime).scheduler().passWaitPoint();
}

void install_console_write(PS2Runtime* runtime) {
    // The program's own function is kept before it is replaced, as the hook needs it for the other
    // descriptors. If the lookup finds nothing, the replacement is not tried.
    qor_host::kept_functions().tty_write = lookup_guest_function(runtime, g_fio_write);
    if (!qor_host::kept_functions().tty_write || !kernel_host(runtime).replaceFunction(g_fio_write, console_write))
        std::fprintf(stderr, "ee-run: could not override fioWrite at 0x%x\n", g_fio_write);
}

// The script's output goes to a log beside the module, "module.log" for "module", which main
// prints on failure. Only an exit status of 0 counts as success.
bool make_module(const std::string& elf, const std::filesystem::path& out) {
    const std::string command = std::string("'") + QOR_GUEST_MODULE_SCRIPT + "' '" + elf + "' '" + out.string() +
                                "' > '" + (out.string() + ".log") + "' 2>&1";
    return std::system(command.c_str()) == 0;
}

} // namespace

// Exit codes: 0 when the end line was seen, 2 for bad arguments or a failed preparation, 3 when
// the program ended or time ran out without that line, 4 when the runtime could not be set up or
// the program not loaded.
int main(int argc, char** argv) {
    bool regs = false;
    std::vector<std::string> args;
    for (int i = 1; i < argc; i++) {
        if (std::string_view(argv[i]) == "--regs")
            regs = true;
        else
            args.emplace_back(argv[i]);
    }
    if (args.empty() || args.size() > 3) {
        std::fprintf(stderr, "usage: ee-run PROGRAM.elf [MODULE] [SECONDS] [--regs]\n");
        return 2;
    }
    const std::string elf = args[0];
    const auto prog = read_program(elf);
    if (!prog) {
        std::fprintf(stderr, "ee-run: %s is not a readable EE program\n", elf.c_str());
        return 2;
    }
    const auto fio_write = find_fio_write(*prog);
    if (!fio_write) {
        std::fprintf(stderr, "ee-run: no fioWrite of the known shape in %s\n", elf.c_str());
        return 2;
    }
    g_fio_write = *fio_write;

    // Removed on every way out, failures included: the module is only needed while it runs.
    std::optional<qor_test::TempDir> temp;
    // An empty MODULE argument counts as none, so a time limit can be given while the module is
    // still built here.
    std::string module = args.size() > 1 ? args[1] : "";
    if (module.empty()) {
        temp.emplace("ee-run");
        if (!make_module(elf, *temp / "module")) {
            std::fprintf(stderr, "ee-run: guest-module.sh failed:\n%s\n",
                         qor_test::read_file(*temp / "module.log").c_str());
            return 2;
        }
        module = (*temp / "module" / "libqor_game.so").string();
    }
    std::string error;
    if (!load_game_module(module, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    // Must be registered before execution starts, or the program's first output would not be
    // captured.
    add_game_override({"ee-run console", nullptr, 0, 0, install_console_write});

    int rc = 3;
    {
        // The block ends the runtime's life before the output is printed, while the temporary
        // folder, declared outside it, outlasts the runtime.
        PS2Runtime runtime;
        runtime.setHostOwnsWindow(true);
        if (!runtime.initialize()) return 4;
        bind_host_function_table(&runtime);
        if (!loadELF(&runtime, elf)) return 4;
        runtime.startExecution();
        // Text that is not a number becomes 0 seconds, and the wait ends at once.
        const double seconds = args.size() > 2 ? std::atof(args[2].c_str()) : 60.0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        // Takes the lock itself, so it must not be called with the lock held: the mutex is not
        // recursive.
        const auto ended = [] {
            std::lock_guard lock(g_mutex);
            return g_captured.find(kTestEnd) != std::string::npos;
        };
        while (runtime.isGameThreadRunning() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (ended()) break;
        }
        // The program may print its last line and leave between two looks.
        if (ended()) rc = 0;
        runtime.stop();
    }
    std::lock_guard lock(g_mutex);
    std::fwrite(g_captured.data(), 1, g_captured.size(), stdout);
    // Starts the register dump on a new line when the program's output did not end with one.
    if (regs && !g_captured.empty() && g_captured.back() != '\n') std::putchar('\n');
    if (regs && g_end_regs) print_ee_registers(*g_end_regs);
    std::fflush(stdout);
    if (rc != 0) std::fprintf(stderr, "ee-run: %s stopped before \"-- TEST END\"\n", elf.c_str());
    return rc;
}
