#include "runtime/hw/dmac_registers.h"

namespace {

constexpr uint32_t kToIpuChcr = 0x1000B400;
constexpr uint32_t kDStat = 0x1000E010;
constexpr uint32_t kChcrStart = 1u << 8;

// The channel blocks end below the controller's own registers (D_CTRL sits at a block-like 0x1000E000).
bool is_chcr(uint32_t a) {
    return (a & 0xFF) == 0 && a < 0x1000E000;
}

} // namespace

uint32_t DmacRegisters::read(uint32_t a) {
    if (a == kDStat || !is_chcr(a)) return store_.get(a);
    // Transfers complete inside the write that starts them: every channel reads as stopped.
    uint32_t* chcr = store_.find(a);
    if (!chcr) return 0;
    *chcr &= ~kChcrStart;
    return *chcr;
}

void DmacRegisters::write(uint32_t a, uint32_t v) {
    if (a == kDStat) {
        // Status bits clear where 1 is written, mask bits flip where 1 is written.
        const uint32_t old = store_.get(a);
        const uint32_t cis = old & 0x3FF & ~v;
        const uint32_t cim = (old ^ v) & 0x03FF0000;
        const uint32_t kept = old & 0x7C00FC00;
        store_.set(a, cis | cim | kept | ((cis & (cim >> 16)) ? 0x80000000u : 0));
        return;
    }
    // The scratchpad channels keep SADR as a quadword offset and MADR without the scratchpad bit.
    if (a == 0x1000D080 || a == 0x1000D480)
        v &= 0x3FF0;
    else if (a == 0x1000D010 || a == 0x1000D410)
        v &= 0x7FFFFFFF;
    store_.set(a, v);
    if (a == kToIpuChcr) toIpuActive_ = (v & kChcrStart) != 0;
    if (is_chcr(a) && (v & kChcrStart)) startDma(a);
}

void DmacRegisters::reset() {
    gifQueue_.clear();
    vif0Queue_.clear();
    vif1Queue_.clear();
    pool_.clear();
    chainLimitReported_ = false;
    toIpuActive_ = false;
    std::lock_guard lock(completedMutex_);
    completedChannels_.clear();
    anyCompleted_.store(false, std::memory_order_release);
}

bool DmacRegisters::takeCompletedChannels(std::vector<uint32_t>& channels) {
    channels.clear();
    if (!anyCompleted_.load(std::memory_order_acquire)) return false;
    std::lock_guard lock(completedMutex_);
    channels.swap(completedChannels_);
    anyCompleted_.store(false, std::memory_order_release);
    return !channels.empty();
}

void DmacRegisters::noteCompleted(uint32_t channel) {
    std::lock_guard lock(completedMutex_);
    completedChannels_.push_back(channel);
    anyCompleted_.store(true, std::memory_order_release);
}
