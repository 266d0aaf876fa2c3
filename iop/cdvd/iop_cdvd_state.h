// The CD module (cdvdman) answered at high level: sector reads from the configured disc image or the
// virtual disc, file searches, status queries and the completion callback.
#pragma once

#include "iop/bridge/iop_host.h"
#include "iop/cdvd/virtual_disc.h"
#include "iop/cpu/iop_context.h"
#include "iop/cpu/iop_memory.h"
#include "iop/kernel/iop_thread_manager.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qor_setup {
struct DiscImage;
}

namespace kiro::iop {

struct IopCdvdCompletion {
    uint32_t function = 0;
    uint32_t gp = 0;
    uint32_t reason = 0; // 1 read, 4 seek
    uint8_t isPending = 0;
};

constexpr int32_t kCdReadError = 0x30;
constexpr uint32_t kCdMaxReadSectors = 1024;
constexpr uint32_t kCdCompletionBits = 0x29;
constexpr uint32_t kCdSearchPathLimit = 1024;

class IopCdvdState {
public:
    IopCdvdState(IopHost& host, IopMemory& memory, IopThreadManager& threads);
    ~IopCdvdState();
    IopCdvdState(const IopCdvdState&) = delete;
    IopCdvdState& operator=(const IopCdvdState&) = delete;

    bool handleExport(uint32_t number, IopContext& ctx);
    IopCdvdCompletion takePendingCompletion();
    void reset();

    int32_t error() const { return error_; }
    VirtualDisc& virtualDisc() { return virtualDisc_; }

private:
    bool readSectors(uint32_t first, uint32_t count, uint32_t buffer);
    bool readImage(uint32_t first, uint32_t count, uint8_t* out);
    bool searchFile(uint32_t record, uint32_t path);
    int32_t sc(int32_t code, uint32_t parameter);
    void complete(uint32_t reason);
    bool imageOpen();

    IopHost& host_;
    IopMemory& memory_;
    IopThreadManager& threads_;
    uint32_t callbackFunction_ = 0;
    uint32_t callbackGp_ = 0;
    IopCdvdCompletion pending_;
    int32_t error_ = 0;
    int32_t scValue_ = 0;
    int32_t eventFlagId_ = 0;
    // The configured image, read as the disc's user sectors whatever its container.
    std::unique_ptr<qor_setup::DiscImage> image_;
    VirtualDisc virtualDisc_;
};

} // namespace kiro::iop
