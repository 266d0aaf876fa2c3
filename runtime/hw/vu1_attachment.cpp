// Binding of the VU1 library's memories while the game thread runs: VU1 data accesses then use the
// library's memory, and VU1 micro-memory writes are forwarded so that its compiled code is dropped.
#include <algorithm>
#include <cstring>

#include "runtime/hw/runtime_vu0.h"
#include "runtime/hw/runtime_vu1.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t kVu1Budget = 0x10000;
constexpr int kMaxContinues = 63;

bool valid_hooks(const Vu1Hooks* h) {
    return h && h->data && h->write_micro && h->execute;
}

} // namespace

void PS2Memory::installVu1Hooks(const Vu1Hooks* hooks) {
    if (vu1HooksInstalled_ && vu1Attached_) detachVu1();
    if (valid_hooks(hooks)) {
        vu1Hooks_ = *hooks;
        vu1HooksInstalled_ = true;
    } else {
        vu1Hooks_ = {};
        vu1HooksInstalled_ = false;
    }
}

void PS2Memory::attachVu1() {
    if (!vu1HooksInstalled_ || vu1Attached_) return;
    vu1Attached_ = true;
    if (vu1Hooks_.thread_begin) vu1Hooks_.thread_begin(vu1Hooks_.context, &vu1_xgkick_callback, this);
    uint8_t* library = vu1Hooks_.data(vu1Hooks_.context);
    if (!library || !vu1DataOwned_) return;
    if (vu1Hooks_.reset) vu1Hooks_.reset(vu1Hooks_.context);
    std::memcpy(library, vu1DataOwned_.get(), kVu1MemorySize);
    if (vu1Micro_ &&
        std::any_of(vu1Micro_.get(), vu1Micro_.get() + kVu1MemorySize, [](uint8_t b) { return b; }))
        vu1Hooks_.write_micro(vu1Hooks_.context, 0, vu1Micro_.get(), kVu1MemorySize);
    vu1DataActive_ = library;
    vu1DataBound_ = true;
}

void PS2Memory::detachVu1() {
    if (!vu1Attached_) return;
    if (vu1DataBound_) {
        if (vu1DataActive_ && vu1DataOwned_) std::memcpy(vu1DataOwned_.get(), vu1DataActive_, kVu1MemorySize);
        vu1DataActive_ = vu1DataOwned_.get();
        vu1DataBound_ = false;
    }
    vu1Attached_ = false;
    if (vu1Hooks_.thread_end) vu1Hooks_.thread_end(vu1Hooks_.context);
}

void PS2Memory::notifyVu1MicroWrite(uint32_t offset, uint32_t count) {
    if (!vu1DataBound_ || offset >= kVu1MemorySize || !vu1Micro_) return;
    vu1Hooks_.write_micro(vu1Hooks_.context, offset, vu1Micro_.get() + offset,
                          std::min(count, kVu1MemorySize - offset));
}

void PS2Memory::startVu1(uint32_t address, uint32_t top, uint32_t itop) {
    if (vu1HooksInstalled_)
        runVu1Program(address, top, itop);
    else if (vu1Start3_)
        vu1Start3_(address, top, itop);
    else
        runtimeVu1().run(address, top, itop);
}

void PS2Memory::runVu1Program(uint32_t start, uint32_t top, uint32_t itop) {
    if (!vu1HooksInstalled_) return;
    if (vu1Hooks_.set_top) vu1Hooks_.set_top(vu1Hooks_.context, top, itop);
    vu1Hooks_.execute(vu1Hooks_.context, start, kVu1Budget);
    if (!vu1Hooks_.continue_run || !vu1Hooks_.running) return;
    for (int n = 0; n < kMaxContinues && vu1Hooks_.running(vu1Hooks_.context); ++n)
        vu1Hooks_.continue_run(vu1Hooks_.context, kVu1Budget);
}

RuntimeVu1& PS2Memory::runtimeVu1() {
    if (!runtimeVu1_) runtimeVu1_ = std::make_unique<RuntimeVu1>(*this);
    return *runtimeVu1_;
}

RuntimeVu0& PS2Memory::runtimeVu0() {
    if (!runtimeVu0_) runtimeVu0_ = std::make_unique<RuntimeVu0>(*this);
    return *runtimeVu0_;
}

void vu1_xgkick_callback(void* memory, const uint8_t* data, uint32_t size) {
    auto* mem = static_cast<PS2Memory*>(memory);
    if (!mem || !data || size < 16) return;
    if (GsPacketPort* port = mem->gsPacketPort()) port->submit(1, data, size, 0);
}
