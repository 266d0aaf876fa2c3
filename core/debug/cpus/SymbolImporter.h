#pragma once
// Fills the EE's symbol database when a game ELF is read: its symbol tables, a ".sym" file beside the disc
// image, the extra symbol files of the settings and the function scanner's finds. The work runs on the
// "Symbol Worker" thread against a private database that is merged into the guardian's at the end, so
// that readers of the guardian are held up only by the merge.

#include "core/debug/symbols/Demangler.h"
#include "core/debug/symbols/SymbolGuardian.h"
#include "core/debug/symbols/TextSymbolFile.h"

#include "common/Config.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ElfObject;
namespace ccc {
class ElfSymbolFile;
}

using DebugAnalysisOptions = ZamrixConfig::DebugAnalysisOptions;

class SymbolImporter {
public:
    explicit SymbolImporter(SymbolGuardian& guardian) : guardian_(guardian) {}
    ~SymbolImporter();
    SymbolImporter(const SymbolImporter&) = delete;
    SymbolImporter& operator=(const SymbolImporter&) = delete;

    // A new game ELF was read: the database starts again from the built-in types, and an analysis runs
    // when the run condition asks for one.
    void OnElfChanged(std::vector<u8> elf, const std::string& elfFileName);
    void Reset();
    // Starts an analysis while a VM runs; the text symbol file is the ".sym" beside a disc image.
    void AnalyseElf(std::vector<u8> elf, std::string elfFileName, DebugAnalysisOptions options, bool wait);
    // The worker proper, started with its inputs given.
    void StartWorker(std::vector<u8> elf, std::string elfFileName, std::string textSymbolPath,
                     DebugAnalysisOptions options, bool wait);
    // The ELF is executing: a worker waiting to scan guest memory goes on.
    void SignalWorker();
    void ShutdownWorkerThread();
    // Whether the worker waits for the ELF to run; joining waits for a worker to end by itself.
    bool IsWaitingForElf();
    void JoinWorker();

    bool AnalysisStarted() const { return analysisStarted_; }
    // No part of the system opens a debugger; a front end would set this.
    void SetDebuggerOpen(bool open) { debuggerOpen_ = open; }

    // "game.iso" -> "game.sym"; a path without a "." gets ".sym" appended.
    static std::string TextSymbolPath(const std::string& imagePath);
    static void ClearExistingSymbols(ccc::SymbolDatabase& database, const DebugAnalysisOptions& options);

private:
    void run_worker(std::vector<u8> elf, std::string elfFileName, std::string textSymbolPath,
                    DebugAnalysisOptions options, bool wait);
    void import_symbols(ccc::SymbolDatabase& database, const ccc::ElfSymbolFile& file,
                        const std::string& textSymbolPath, const DebugAnalysisOptions& options);
    void import_extra_symbols(ccc::SymbolDatabase& database, const DebugAnalysisOptions& options, u32 flags,
                              DemangleFunction demangler);
    void scan_functions(ccc::SymbolDatabase& database, const ElfObject& elf, const DebugAnalysisOptions& options);
    bool interrupted() const { return interrupt_.load(std::memory_order_relaxed); }

    SymbolGuardian& guardian_;
    bool analysisStarted_ = false;
    bool debuggerOpen_ = false;
    std::thread worker_;
    std::atomic<bool> interrupt_{false};
    std::mutex wakeLock_;
    std::condition_variable wakeSignal_;
    bool wake_ = false;
    bool waiting_ = false;
    // Filled by Reset while no worker runs; the worker reads it.
    BuiltInTypeMap builtIns_;
};

// The importer of the EE's database.
SymbolImporter& EeSymbolImporter();
