// An IOP host for tools and tests: host files by plain path, no EE side, log lines kept or printed.
#pragma once

#include "iop/bridge/iop_host.h"

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace kiro::iop::testing {

struct LogLine {
    int level;
    std::string text;
};

class ConsoleIopHost : public IopHost {
public:
    // With echo, guest console output goes to stdout as the module wrote it and other lines to stderr.
    explicit ConsoleIopHost(bool echo = false) : echo_(echo) {}
    ~ConsoleIopHost() override;

    bool readGuest(uint32_t, void*, uint64_t) override { return false; }
    bool writeGuest(uint32_t, const void*, uint64_t) override { return false; }
    bool clearGuest(uint32_t, uint64_t) override { return false; }
    bool translateEeAddress(uint32_t, uint32_t& offset) override {
        offset = 0;
        return false;
    }
    bool readIopMemory(uint32_t, void*, uint64_t) override { return false; }
    bool writeIopMemory(uint32_t, const void*, uint64_t) override { return false; }
    bool clearIopMemory(uint32_t, uint64_t) override { return false; }
    bool translateIopAddress(uint32_t, uint32_t& physical) override {
        physical = 0;
        return false;
    }
    uint32_t allocateScratch(int32_t) override { return 0; }
    uint32_t allocateGuest(uint32_t, int32_t) override { return 0; }
    void freeGuest(uint32_t) override {}
    void audioCommand(uint32_t, int32_t, uint64_t, uint64_t) override {}
    std::string hostPathByKind(uint32_t) override { return {}; }
    // Tools and tests name modules by their plain host paths.
    std::string hostPathForGuest(std::string_view path) override { return std::string(path); }
    uint64_t openHostFile(std::string_view hostPath) override;
    bool hostFileSize(uint64_t handle, uint64_t& size) override;
    bool readHostFile(uint64_t handle, uint64_t offset, void* buffer, uint64_t length,
                      uint64_t& count) override;
    void closeHostFile(uint64_t handle) override;
    int32_t memoryCard(const IopMemoryCardRequest&) override { return -1; }
    bool isGuestFunction(uint32_t) override { return false; }
    bool unsupportedCall(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                         int32_t* result) override {
        if (result) *result = 0;
        return false;
    }
    bool sendSifCommand(int32_t, const void*, uint64_t) override { return false; }
    void log(int level, std::string_view text) override;

    const std::vector<LogLine>& lines() const { return lines_; }
    // The guest's console output, as the module printed it.
    const std::string& console() const { return console_; }
    bool logged(std::string_view fragment) const;

private:
    struct OpenFile {
        std::FILE* file;
        uint64_t size;
    };
    bool echo_;
    std::vector<LogLine> lines_;
    std::string console_;
    std::map<uint64_t, OpenFile> files_;
    uint64_t nextHandle_ = 1;
};

} // namespace kiro::iop::testing
