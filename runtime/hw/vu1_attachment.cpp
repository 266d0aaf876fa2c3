/*
 * Switches VU1 work between an installed library and the runtime's own VU1, and moves memory
 * contents across at each change. Installing hooks only stores them; attach() copies data and
 * micro memory into the library and points active_ at the library's buffer, and detach() copies
 * the data back. Programs come in through start() or runProgram(). PS2Memory's VU1 entries at the
 * end forward to its attachment.
 */
#include "runtime/hw/vu1_attachment.h"

#include <algorithm>
#include <cstring>

#include "runtime/hw/runtime_vu0.h"
#include "runtime/hw/runtime_vu1.h"
#include "runtime/memory/guest_memory.h"

namespace {

constexpr uint32_t kVu1Budget = 0x10000;
// With the first execute this allows 64 slices of 0x10000, 0x400000 in all; a program still
// running after that is left as it stands.
constexpr int kMaxContinues = 63;

bool valid_hooks(const Vu1Hooks* h) {
    return h && h->data && h->write_micro && h->execute;
}

} // namespace

Vu1Attachment::Vu1Attachment(PS2Memory& memory) : memory_(memory) {}

Vu1Attachment::~Vu1Attachment() = default;

void Vu1Attachment::useOwnData(uint8_t* own) {
    own_ = own;
    active_ = own;
    dataBound_ = false;
}

void Vu1Attachment::installHooks(const Vu1Hooks* hooks) {
    // Detaching must use the old hooks, so it comes before they are replaced; a null or incomplete
    // table then leaves no library installed.
    if (installed_ && attached_) detach();
    if (valid_hooks(hooks)) {
        hooks_ = *hooks;
        installed_ = true;
    } else {
        hooks_ = {};
        installed_ = false;
    }
}

void Vu1Attachment::attach() {
    if (!installed_ || attached_) return;
    attached_ = true;
    if (hooks_.thread_begin) hooks_.thread_begin(hooks_.context, &vu1_xgkick_callback, &memory_);
    uint8_t* library = hooks_.data(hooks_.context);
    // Without both buffers the thread stays attached but unbound: detach() will call thread_end
    // and copy nothing.
    if (!library || !own_) return;
    // Reset comes before the copies, so nothing it clears is lost from them.
    if (hooks_.reset) hooks_.reset(hooks_.context);
    std::memcpy(library, own_, kVu1MemorySize);
    uint8_t* micro = memory_.vu1Micro();
    if (micro && std::any_of(micro, micro + kVu1MemorySize, [](uint8_t b) { return b; }))
        hooks_.write_micro(hooks_.context, 0, micro, kVu1MemorySize);
    active_ = library;
    dataBound_ = true;
}

void Vu1Attachment::detach() {
    if (!attached_) return;
    if (dataBound_) {
        // Brings the library's data home before thread_end, while the thread is still attached.
        if (active_ && own_) std::memcpy(own_, active_, kVu1MemorySize);
        active_ = own_;
        dataBound_ = false;
    }
    attached_ = false;
    if (hooks_.thread_end) hooks_.thread_end(hooks_.context);
}

void Vu1Attachment::notifyMicroWrite(uint32_t offset, uint32_t count) {
    uint8_t* micro = memory_.vu1Micro();
    // Writes made while unbound need no forwarding, since attach() uploads the whole micro memory.
    if (!dataBound_ || offset >= kVu1MemorySize || !micro) return;
    hooks_.write_micro(hooks_.context, offset, micro + offset, std::min(count, kVu1MemorySize - offset));
}

void Vu1Attachment::start(uint32_t address, uint32_t top, uint32_t itop) {
    if (installed_)
        runProgram(address, top, itop);
    else if (startCallback_)
        startCallback_(address, top, itop);
    else
        runtimeVu1().run(address, top, itop);
}

void Vu1Attachment::runProgram(uint32_t start, uint32_t top, uint32_t itop) {
    if (!installed_) return;
    if (hooks_.set_top) hooks_.set_top(hooks_.context, top, itop);
    hooks_.execute(hooks_.context, start, kVu1Budget);
    // A library lacking either hook gets the first slice only.
    if (!hooks_.continue_run || !hooks_.running) return;
    for (int n = 0; n < kMaxContinues && hooks_.running(hooks_.context); ++n)
        hooks_.continue_run(hooks_.context, kVu1Budget);
}

void Vu1Attachment::setStartCallback(std::function<void(uint32_t, uint32_t, uint32_t)> start) {
    startCallback_ = std::move(start);
}

RuntimeVu1& Vu1Attachment::runtimeVu1() {
    if (!runtimeVu1_) runtimeVu1_ = std::make_unique<RuntimeVu1>(memory_);
    return *runtimeVu1_;
}

void vu1_xgkick_callback(void* memory, const uint8_t* data, uint32_t size) {
    auto* mem = static_cast<PS2Memory*>(memory);
    // Fewer than 16 bytes cannot hold a GIF tag.
    if (!mem || !data || size < 16) return;
    if (GsPacketPort* port = mem->gsPacketPort()) port->submit(1, data, size, 0);
}

// PS2Memory's VU entries.

void PS2Memory::installVu1Hooks(const Vu1Hooks* hooks) {
    vu1_.installHooks(hooks);
}

void PS2Memory::attachVu1() {
    vu1_.attach();
}

void PS2Memory::detachVu1() {
    vu1_.detach();
}

void PS2Memory::runVu1Program(uint32_t start, uint32_t top, uint32_t itop) {
    vu1_.runProgram(start, top, itop);
}

void PS2Memory::startVu1(uint32_t address, uint32_t top, uint32_t itop) {
    vu1_.start(address, top, itop);
}

void PS2Memory::notifyVu1MicroWrite(uint32_t offset, uint32_t count) {
    vu1_.notifyMicroWrite(offset, count);
}

void PS2Memory::setVu1StartCallback(std::function<void(uint32_t, uint32_t, uint32_t)> start) {
    vu1_.setStartCallback(std::move(start));
}

RuntimeVu1& PS2Memory::runtimeVu1() {
    return vu1_.runtimeVu1();
}

RuntimeVu0& PS2Memory::runtimeVu0() {
    if (!runtimeVu0_) runtimeVu0_ = std::make_unique<RuntimeVu0>(*this);
    return *runtimeVu0_;
}
