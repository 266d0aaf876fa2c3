#include "core/debug/symbols/ElfSymbolFile.h"

#include "core/ee/elf/ElfObject.h"

#include <cstring>

namespace ccc {

namespace {

constexpr u32 kShOff = 32, kShEntSize = 46, kShNum = 48;
constexpr u32 kSymtab = 2;
constexpr u32 kSymbolSize = 16;
constexpr u8 kNoType = 0, kObject = 1, kFunc = 2;
constexpr u16 kUndefined = 0;

// Assembler-local names that label nothing a reader looks for.
bool junk_label(const char* name) {
    return name[0] == '$' || (name[0] == '.' && name[1] == 'L');
}

} // namespace

bool ElfSymbolFile::SymbolTables(std::vector<ElfSymbolTable>& tables, std::string& error) const {
    const ElfObject& file = elf_;
    const u32 shoff = file.Word(kShOff), shnum = file.Half(kShNum);
    if (shnum == 0) return true;
    if (file.Half(kShEntSize) != sizeof(ELF_SHR) || !file.InFile(shoff, u64{shnum} * sizeof(ELF_SHR))) {
        error = "Section headers outside the file.";
        return false;
    }
    const auto section = [&](u32 index) {
        ELF_SHR s;
        std::memcpy(&s, file.GetData().data() + shoff + u64{index} * sizeof(ELF_SHR), sizeof s);
        return s;
    };
    for (u32 i = 0; i < shnum; ++i) {
        const ELF_SHR s = section(i);
        if (s.sh_type != kSymtab) continue;
        if (!file.InFile(s.sh_offset, s.sh_size) || s.sh_link >= shnum) {
            error = "Symbol table outside the file.";
            return false;
        }
        const ELF_SHR strings = section(s.sh_link);
        if (!file.InFile(strings.sh_offset, strings.sh_size)) {
            error = "Symbol names outside the file.";
            return false;
        }
        tables.push_back({s.sh_offset, s.sh_size / kSymbolSize, strings.sh_offset, strings.sh_size});
    }
    return true;
}

bool ImportElfSymbolTables(SymbolDatabase& database, const ElfSymbolFile& file,
                           const std::vector<ElfSymbolTable>& tables, std::optional<u32> base, u32 flags,
                           DemangleFunction demangler, const std::atomic<bool>* interrupt, std::string& error) {
    const Handle source = database.GetOrCreateSource("ELF Symbol Table");
    const Module* module = database.CreateModule(file.Name(), source, error);
    if (!module) return false;
    const Handle module_handle = module->handle;
    const ElfObject& elf = file.Elf();
    const std::vector<u8>& data = elf.GetData();
    const bool parameters = flags & kDemangleParameters;
    size_t count = 0;
    for (const ElfSymbolTable& table : tables) count += table.count;
    database.Reserve(count);
    for (const ElfSymbolTable& table : tables) {
        const char* strings = reinterpret_cast<const char*>(data.data() + table.stringsOffset);
        for (u32 i = 0; i < table.count; ++i) {
            if ((i & 1023) == 0 && interrupt && interrupt->load(std::memory_order_relaxed)) return true;
            const u64 at = u64{table.offset} + u64{i} * kSymbolSize;
            const u32 o = static_cast<u32>(at);
            const u32 name_offset = elf.Word(o), value = elf.Word(o + 4), size = elf.Word(o + 8);
            const u8 type = data[at + 12] & 0xF;
            const u16 shndx = elf.Half(o + 14);
            if (shndx == kUndefined || (type != kNoType && type != kObject && type != kFunc)) continue;
            if (name_offset >= table.stringsSize ||
                !std::memchr(strings + name_offset, 0, table.stringsSize - name_offset)) {
                error = "Symbol name outside its string table.";
                return false;
            }
            const char* raw = strings + name_offset;
            if (!*raw) continue;
            std::optional<std::string> demangled = Demangle(demangler, raw, parameters);
            std::string name = demangled ? std::move(*demangled) : std::string(raw);
            const u32 address = value + base.value_or(0);
            bool made = true;
            if (type == kFunc) {
                Function* f = database.CreateFunction(std::move(name), address, source, module_handle, error);
                if ((made = f != nullptr)) f->size = size;
            } else if (type == kObject) {
                TypeNode unknown = TypeNode::MakeBuiltIn(BuiltInClass::Void);
                unknown.size = size;
                made = database.CreateGlobalVariable(std::move(name), address, std::move(unknown), source,
                                                     module_handle, error) != nullptr;
            } else {
                Label* l = database.CreateLabel(std::move(name), address, source, module_handle, error);
                if ((made = l != nullptr)) l->junk = junk_label(raw);
            }
            if (!made) return false;
        }
    }
    return true;
}

} // namespace ccc
