#include "core/debug/cpus/SymbolImporter.h"

#include "core/VMManager/VMManager.h"
#include "core/VMManager/VMNeighbours.h"
#include "core/debug/cpus/R5900DebugInterface.h"
#include "core/debug/expressions/MipsExpressionFunctions.h"
#include "core/debug/interfaces/ElfMemoryReader.h"
#include "core/debug/symbols/ElfSymbolFile.h"
#include "core/debug/symbols/FunctionScanner.h"
#include "core/ee/elf/ElfObject.h"

#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/Error.h"
#include "common/FileSystem.h"
#include "common/Path.h"
#include "common/StringUtil.h"
#include "common/Threading.h"

#include <cstring>
#include <optional>

namespace {

enum RunCondition : u32 { kAlways = 0, kIfDebuggerIsOpen = 1, kNever = 2 };
enum FunctionScanMode : u32 { kScanFromElf = 0, kScanFromMemory = 1, kSkip = 2 };

// The ".sym" beside the disc image is always looked for; no setting turns it off.
constexpr bool kImportDefaultSymbolFile = true;

struct BuiltIn {
    const char* name;
    ccc::BuiltInClass builtIn;
};
using C = ccc::BuiltInClass;
constexpr BuiltIn kBuiltIns[] = {
    {"char", C::Unqualified8},   {"signed char", C::Signed8},     {"unsigned char", C::Unsigned8},
    {"short", C::Signed16},      {"unsigned short", C::Unsigned16}, {"int", C::Signed32},
    {"unsigned int", C::Unsigned32}, {"unsigned", C::Unsigned32},  {"long", C::Signed64},
    {"unsigned long", C::Unsigned64}, {"long long", C::Signed64},  {"unsigned long long", C::Unsigned64},
    {"bool", C::Bool8},          {"float", C::Float32},           {"double", C::Float64},
    {"void", C::Void},           {"s8", C::Signed8},              {"u8", C::Unsigned8},
    {"s16", C::Signed16},        {"u16", C::Unsigned16},          {"s32", C::Signed32},
    {"u32", C::Unsigned32},      {"s64", C::Signed64},            {"u64", C::Unsigned64},
    {"s128", C::Signed128},      {"u128", C::Unsigned128},        {"f32", C::Float32},
    {"f64", C::Float64},
};

bool is_elf(const std::vector<u8>& bytes) {
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "\x7f" "ELF", 4) == 0;
}

void report_error(const std::string& message) {
    LogError("Error while importing symbol table: %s", message.c_str());
}

void import_elf_tables(ccc::SymbolDatabase& database, const ccc::ElfSymbolFile& file, std::optional<u32> base,
                       u32 flags, DemangleFunction demangler, const std::atomic<bool>* interrupt) {
    std::vector<ccc::ElfSymbolTable> tables;
    std::string error;
    if (!file.SymbolTables(tables, error) ||
        !ccc::ImportElfSymbolTables(database, file, tables, base, flags, demangler, interrupt, error))
        report_error(error);
}

bool evaluate(MipsExpressionFunctions& functions, const std::string& text, u32& value, std::string& error) {
    u64 v = 0;
    if (!ParseAndEvaluateExpression(text.c_str(), &functions, v, error)) return false;
    value = static_cast<u32>(v);
    return true;
}

} // namespace

SymbolImporter::~SymbolImporter() {
    ShutdownWorkerThread();
}

std::string SymbolImporter::TextSymbolPath(const std::string& imagePath) {
    // The last "." of the file name: a dot in a folder's name is no extension.
    const size_t name = imagePath.find_last_of('/') + 1;
    const size_t dot = imagePath.find_last_of('.');
    if (dot == std::string::npos || dot < name) return imagePath + ".sym";
    return imagePath.substr(0, dot) + ".sym";
}

void SymbolImporter::OnElfChanged(std::vector<u8> elf, const std::string& elfFileName) {
    Reset();
    const DebugAnalysisOptions& options = EmuConfig.DebuggerAnalysis;
    analysisStarted_ = options.RunCondition == kAlways || (options.RunCondition == kIfDebuggerIsOpen && debuggerOpen_);
    if (analysisStarted_) AnalyseElf(std::move(elf), elfFileName, options, true);
}

void SymbolImporter::Reset() {
    ShutdownWorkerThread();
    guardian_.ReadWrite([this](ccc::SymbolDatabase& database) {
        database.Clear();
        builtIns_.clear();
        const ccc::Handle source = database.GetOrCreateSource("Built-In");
        std::string error;
        for (const BuiltIn& b : kBuiltIns) {
            const ccc::DataType* type =
                database.CreateDataType(b.name, ccc::TypeNode::MakeBuiltIn(b.builtIn), source, error);
            if (!type) {
                report_error(error);
                return;
            }
            builtIns_.emplace(b.name, type->handle);
        }
    });
}

void SymbolImporter::AnalyseElf(std::vector<u8> elf, std::string elfFileName, DebugAnalysisOptions options,
                                bool wait) {
    if (!VMManager::IsVMValid()) return;
    std::string text_path;
    if (VMCdvd().current_source_type() == 0) text_path = TextSymbolPath(VMCdvd().source_path(0));
    StartWorker(std::move(elf), std::move(elfFileName), std::move(text_path), std::move(options), wait);
}

void SymbolImporter::StartWorker(std::vector<u8> elf, std::string elfFileName, std::string textSymbolPath,
                                 DebugAnalysisOptions options, bool wait) {
    ShutdownWorkerThread();
    worker_ = std::thread([this, elf = std::move(elf), name = std::move(elfFileName),
                           path = std::move(textSymbolPath), options = std::move(options), wait]() mutable {
        Threading::SetCurrentThreadName("Symbol Worker");
        run_worker(std::move(elf), std::move(name), std::move(path), std::move(options), wait);
    });
}

void SymbolImporter::SignalWorker() {
    {
        std::lock_guard lock(wakeLock_);
        wake_ = true;
    }
    wakeSignal_.notify_all();
}

void SymbolImporter::ShutdownWorkerThread() {
    if (worker_.joinable()) {
        interrupt_.store(true, std::memory_order_relaxed);
        SignalWorker();
        worker_.join();
        interrupt_.store(false, std::memory_order_relaxed);
    }
    std::lock_guard lock(wakeLock_);
    wake_ = false;
}

bool SymbolImporter::IsWaitingForElf() {
    std::lock_guard lock(wakeLock_);
    return waiting_;
}

void SymbolImporter::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

void SymbolImporter::run_worker(std::vector<u8> bytes, std::string elfFileName, std::string textSymbolPath,
                                DebugAnalysisOptions options, bool wait) {
    ElfObject elf;
    Error error;
    if (!elf.OpenData(elfFileName, std::move(bytes), false, &error)) {
        report_error(error.GetDescription());
        return;
    }
    const ccc::ElfSymbolFile file(elf, std::string(Path::GetPathFileName(elfFileName)));
    ccc::SymbolDatabase database;
    import_symbols(database, file, textSymbolPath, options);
    if (!interrupted() && options.GenerateFunctionHashes) {
        ElfMemoryReader reader(elf);
        for (auto& [h, function] : database.Functions())
            if (const auto hash = HashFunction(function, reader)) function.hash = hash;
    }
    if (!interrupted() && wait && options.FunctionScanMode == kScanFromMemory) {
        std::unique_lock lock(wakeLock_);
        waiting_ = true;
        wakeSignal_.wait(lock, [this] { return wake_; });
        waiting_ = false;
    }
    if (interrupted()) return;
    guardian_.ReadWrite([&](ccc::SymbolDatabase& target) {
        ClearExistingSymbols(target, options);
        if (!interrupted()) target.Merge(std::move(database));
        if (!interrupted()) scan_functions(target, elf, options);
    });
}

void SymbolImporter::import_symbols(ccc::SymbolDatabase& database, const ccc::ElfSymbolFile& file,
                                    const std::string& textSymbolPath, const DebugAnalysisOptions& options) {
    const DemangleFunction demangler = options.DemangleSymbols ? LibibertyDemangler() : nullptr;
    const u32 flags = ccc::kImporterFlags | (options.DemangleParameters ? ccc::kDemangleParameters : 0);
    if (options.ImportSymbolsFromELF) import_elf_tables(database, file, std::nullopt, flags, demangler, &interrupt_);
    if (!textSymbolPath.empty() && kImportDefaultSymbolFile) {
        const TextSymbolImport r = ImportTextSymbolFile(database, textSymbolPath, 0, builtIns_);
        if (r.status == TextSymbolImport::Status::Failed)
            LogError("Failed to import symbol file '%s': %s", textSymbolPath.c_str(), r.error.c_str());
    }
    import_extra_symbols(database, options, flags, demangler);
    LogInfo("Imported %d symbols.", static_cast<int>(database.SymbolCount()));
}

void SymbolImporter::import_extra_symbols(ccc::SymbolDatabase& database, const DebugAnalysisOptions& options,
                                          u32 flags, DemangleFunction demangler) {
    // The name maps are taken once, and only when a file has an expression to evaluate.
    std::optional<MipsExpressionFunctions> functions;
    const auto expressions = [&]() -> MipsExpressionFunctions& {
        if (!functions) functions.emplace(&r5900DebugInterface, &database, true);
        return *functions;
    };
    for (const ZamrixConfig::DebugExtraSymbolFile& extra : options.ExtraSymbolFiles) {
        if (interrupted()) return;
        std::string path = Path::ToNativePath(extra.Path);
        if (!Path::IsAbsolutePath(path)) path = Path::CombinePath(EmuFolders::GameSettings, path);
        std::string error;
        u32 value = 0;
        if (!extra.Condition.empty()) {
            if (!evaluate(expressions(), extra.Condition, value, error)) {
                LogError("Failed to evaluate condition expression '%s' while importing extra symbol file '%s': %s",
                         extra.Condition.c_str(), path.c_str(), error.c_str());
                continue;
            }
            if (value == 0) continue;
        }
        std::optional<u32> base;
        if (!extra.BaseAddress.empty()) {
            if (evaluate(expressions(), extra.BaseAddress, value, error)) {
                base = value;
            } else {
                LogError("Failed to evaluate base address expression '%s' while importing extra symbol file '%s': %s",
                         extra.BaseAddress.c_str(), path.c_str(), error.c_str());
                base = 0;
            }
        }
        if (path.size() >= 4 && StringUtil::EqualNoCase(std::string_view(path).substr(path.size() - 4), ".sym")) {
            const TextSymbolImport r = ImportTextSymbolFile(database, path, base.value_or(0), builtIns_);
            if (r.status == TextSymbolImport::Status::Failed)
                LogError("Failed to import symbol file '%s': %s", extra.Path.c_str(), r.error.c_str());
            else if (r.status == TextSymbolImport::Status::NotOpened)
                LogError("Cannot open symbol file '%s'.", path.c_str());
            continue;
        }
        std::optional<std::vector<u8>> bytes = FileSystem::ReadBinaryFile(path.c_str());
        if (!bytes) {
            LogError("Failed to read extra symbol file '%s'.", path.c_str());
            continue;
        }
        // ELF alone: the toolchain's dynamic-module symbol format is not read.
        if (!is_elf(*bytes)) {
            report_error("'" + path + "' is not an ELF file.");
            continue;
        }
        ElfObject elf;
        Error open_error;
        if (!elf.OpenData(path, std::move(*bytes), false, &open_error)) {
            report_error(open_error.GetDescription());
            continue;
        }
        const ccc::ElfSymbolFile file(elf, std::string(Path::GetPathFileName(path)));
        import_elf_tables(database, file, base, flags, demangler, &interrupt_);
    }
}

void SymbolImporter::ClearExistingSymbols(ccc::SymbolDatabase& database, const DebugAnalysisOptions& options) {
    std::vector<ccc::Handle> clear;
    for (const auto& [h, source] : database.Sources()) {
        const std::string& n = source.name;
        bool cleared = n.find("Symbol Table") != std::string::npos || n == "Text Symbol File" ||
                       n == "Function Scanner" || n == "ELF Section Headers";
        if (!options.AutomaticallySelectSymbolsToClear)
            for (const ZamrixConfig::DebugSymbolSource& entry : options.SymbolSources)
                if (entry.Name == n) cleared = entry.ClearDuringAnalysis;
        if (cleared) clear.push_back(h);
    }
    for (const ccc::Handle h : clear) database.DestroySymbolsFromSource(h);
}

void SymbolImporter::scan_functions(ccc::SymbolDatabase& database, const ElfObject& elf,
                                    const DebugAnalysisOptions& options) {
    if (options.FunctionScanMode == kSkip) return;
    u32 start = 0, end = 0;
    std::string error;
    if (options.CustomFunctionScanRange) {
        MipsExpressionFunctions functions(&r5900DebugInterface, &database, true);
        if (!evaluate(functions, options.FunctionScanStartAddress, start, error)) {
            LogError("Failed to evaluate start address expression '%s' while scanning for functions: %s",
                     options.FunctionScanStartAddress.c_str(), error.c_str());
            return;
        }
        if (!evaluate(functions, options.FunctionScanEndAddress, end, error)) {
            LogError("Failed to evaluate end address expression '%s' while scanning for functions: %s",
                     options.FunctionScanEndAddress.c_str(), error.c_str());
            return;
        }
    } else {
        const u32 entry = elf.GetEntryPoint();
        bool found = false;
        for (u32 i = 0; i < elf.ProgramHeaderCount(); ++i) {
            const ELF_PHR ph = *elf.ProgramHeader(i);
            if (ph.p_type != ElfObject::kPtLoad || entry < ph.p_vaddr || entry - ph.p_vaddr >= ph.p_filesz) continue;
            start = ph.p_vaddr;
            end = ph.p_vaddr + ph.p_filesz;
            found = true;
        }
        if (!found) return;
    }
    if (options.FunctionScanMode == kScanFromElf) {
        ElfMemoryReader reader(elf);
        ScanForFunctions(database, reader, start, end, options.GenerateFunctionHashes);
    } else {
        ScanForFunctions(database, r5900DebugInterface, start, end, options.GenerateFunctionHashes);
    }
}

SymbolImporter& EeSymbolImporter() {
    static SymbolImporter importer(R5900SymbolGuardian());
    return importer;
}
