// Loading the module's library and checking the records it exports before anything of it is used.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/module/function_table.h"
#include "runtime/module/game_module_loader.h"
#include "runtime/module/iop_native.h"
#include "runtime/module/loaded_game_module.h"
#include "runtime/module/module_file_check.h"
#include "runtime/module/module_library.h"
#include "common/Sha256Digest.h"

namespace {

// Null until a descriptor has passed its checks. The stale wrappers below and iop_native_run reach
// the module's functions through it.
const IopNativeDescriptor* g_descriptor = nullptr;
// Static storage, because install_iop_native keeps the address of this record and not a copy.
IopNativeInstall g_install{};

bool refuse_iop(std::string& error, const std::string& detail) {
    error = "E58 the game module's IOP descriptor is not usable: " + detail;
    return false;
}

} // namespace

LoadedGameModule& loaded_game_module() {
    static LoadedGameModule state;
    return state;
}

// A module without IOP code passes a null descriptor: that succeeds and installs nothing. Any
// other descriptor that passes is also installed here, so a true result changes process-wide
// state.
bool check_iop_native_descriptor(const IopNativeDescriptor* d, std::string& error) {
    if (!d) return true;
    // Compared before the other fields, whose positions mean something only when both sides agree
    // on the layout.
    if (d->struct_size != kIopNativeDescriptorSize)
        return refuse_iop(error, "struct size " + std::to_string(d->struct_size) + ", this program needs " +
                                     std::to_string(kIopNativeDescriptorSize));
    if (!d->name || !d->entry_pcs || !d->run || d->num_entry_pcs == 0)
        return refuse_iop(error, "a name, entry pcs or run function is missing");
    if (d->ram_size != kIopNativeRamSize)
        return refuse_iop(error, "it was translated for " + std::to_string(d->ram_size) +
                                     " bytes of IOP RAM, not " + std::to_string(kIopNativeRamSize));
    // Widened to 64 bits so that the end cannot wrap: code_lo 0xFFFFFFFC with size 8 gives
    // 0x100000004 and is refused, where a 32-bit sum would give 4 and pass.
    const uint64_t lo = d->code_lo;
    const uint64_t end = lo + d->code_size;
    if (d->code_size == 0 || (lo % 4) != 0 || (d->code_size % 4) != 0 || end > kIopNativeRamSize)
        return refuse_iop(error, "its code range is empty, unaligned or outside IOP RAM");
    for (uint32_t i = 0; i < d->num_entry_pcs; ++i) {
        const uint32_t pc = d->entry_pcs[i];
        // The end is exclusive: with lo 0x1000 and size 0x20, pc 0x101C passes and 0x1020 is
        // refused.
        if (pc < lo || pc >= end || (pc % 4) != 0)
            return refuse_iop(error, "entry pc " + std::to_string(pc) + " is outside its code range");
    }
    // Set before the install, so that the wrappers already find the descriptor when the emulator
    // receives the record.
    g_descriptor = d;
    // The record carries the host's wrappers, which tolerate a descriptor without stale or
    // reset_stale. Its name and entry_pcs still point at the module's own data, so the library has
    // to stay loaded.
    g_install = {d->name,          d->code_lo, d->code_size,      d->code_hash,           d->entry_pcs,
                 d->num_entry_pcs, &iop_native_run, &iop_native_stale, &iop_native_reset_stale};
    install_iop_native(&g_install);
    return true;
}

const IopNativeDescriptor* iop_native_descriptor() {
    return g_descriptor;
}

// A missing descriptor or a missing stale function both read as not stale.
bool iop_native_stale() {
    return g_descriptor && g_descriptor->stale && g_descriptor->stale();
}

void iop_native_reset_stale() {
    if (g_descriptor && g_descriptor->reset_stale) g_descriptor->reset_stale();
}

bool open_game_module(const std::string& path, std::string& error) {
    const std::string full = module_library_full_path(path);
    ModuleLoadError failure;
    // The system's loader maps the file as it is: a short or damaged file would end the process there.
    void* library = check_module_file(full, failure) ? open_module_library(full, failure) : nullptr;
    if (!library) {
        error = "cannot load " + path + ": " + std::to_string(failure.code) + ": " + failure.text;
        return false;
    }
    // From here on a failure has to close the library. The message is a finished string before the
    // close, since some texts read fields of the entry, which lies in the library.
    const auto refuse = [&](const std::string& text) {
        error = text;
        close_module_library(library);
        return false;
    };
    auto* entry_fn =
        reinterpret_cast<GameModuleEntryFunction>(find_module_symbol(library, QOR_GAME_MODULE_EXPORT));
    if (!entry_fn) return refuse(path + " does not export " + QOR_GAME_MODULE_EXPORT);
    const GameModuleEntry* entry = entry_fn();
    if (!entry || !entry->functions) return refuse(path + " returned no module entry");
    // Both numbers have to match: an equal version with another struct size is refused too.
    if (entry->abi_version != kGameModuleAbiVersion || entry->entry_size != sizeof(GameModuleEntry))
        return refuse(path + " has ABI version " + std::to_string(entry->abi_version) + " (entry size " +
                      std::to_string(entry->entry_size) + "), this program needs " +
                      std::to_string(kGameModuleAbiVersion) + " (entry size " +
                      std::to_string(sizeof(GameModuleEntry)) + ")");
    if (!entry->runtime_slot) return refuse(path + " has no runtime slot to bind (null bind)");
    if (!entry->functions->entries || entry->functions->count == 0)
        return refuse(path + " has an empty function table");
    // Every entry must name a slot of the dense table, which covers the guest's code addresses.
    for (uint32_t i = 0; i < entry->functions->count; ++i) {
        // Only the verdict of function_slot_index counts here and the slot is dropped. An address
        // such as 0x00200002 fails because its low two bits are set.
        const uint32_t address = entry->functions->entries[i].guest_address;
        uint32_t slot = 0;
        if (address < kFunctionTableBase || !function_slot_index(address, slot)) {
            char text[160];
            std::snprintf(text, sizeof text,
                          ": E58 the game module's function table is not usable: entry %u has address 0x%08X, "
                          "not a word of guest code [0x%08X, 0x%08X)",
                          i, address, kFunctionTableBase, kFunctionTableEnd);
            return refuse(path + text);
        }
    }
    // Kept as the last check that can refuse. A descriptor that passes is installed at once, and
    // closing the library after that would leave the installed record pointing into unmapped
    // memory.
    if (entry->iop_native) {
        std::string detail;
        if (!check_iop_native_descriptor(entry->iop_native, detail)) return refuse(path + ": " + detail);
    }
    LoadedGameModule& state = loaded_game_module();
    // This export is optional. Without it, or with a null digest, program_sha256 stays empty and
    // check_module_program accepts any executable.
    if (auto* program = reinterpret_cast<GameModuleProgramFunction>(
            find_module_symbol(library, QOR_GAME_MODULE_PROGRAM_EXPORT))) {
        const char* digest = program();
        state.program_sha256 = digest ? digest : "";
    }
    // The state is written only after all checks, so a refused library leaves function_table null
    // and load_game_module can be tried again.
    state.function_table = entry->functions;
    state.runtime_slot = entry->runtime_slot;
    state.library = library;
    std::fprintf(stderr, "[qor] game module %s: %u functions%s\n", path.c_str(), entry->functions->count,
                 entry->iop_native ? ", IOP native code" : "");
    return true;
}

const GameFunctionTable* loaded_function_table() {
    const GameFunctionTable* table = loaded_game_module().function_table;
    if (!table) {
        std::fprintf(
            stderr, "[qor] no game module loaded: this build has no game code (pass --game-module <path>)\n");
        std::fflush(stderr);
        std::abort();
    }
    return table;
}

void** loaded_runtime_slot() {
    return loaded_game_module().runtime_slot;
}

const std::string& loaded_module_id() {
    return loaded_game_module().module_id;
}

bool check_module_program(const std::string& elf_path, std::string& error) {
    const std::string& made_from = loaded_game_module().program_sha256;
    if (made_from.empty()) return true;
    const std::string digest = Sha256Digest::FileHex(elf_path);
    // An unreadable file gives an empty digest, which cannot equal the non-empty recorded one, so
    // it falls through to the refusal and is reported as unreadable.
    if (digest == made_from) return true;
    error = "the game module was made from another program: " + elf_path +
            (digest.empty() ? " cannot be read" : " has SHA-256 " + digest) +
            ", the module was made from one with SHA-256 " + made_from;
    return false;
}
