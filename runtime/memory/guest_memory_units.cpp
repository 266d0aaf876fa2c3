// PS2Memory's entries to its register units (runtime/hw), which own the registers' state, and to its VU1
// attachment.
#include "runtime/memory/guest_memory.h"

#include "runtime/hw/hardware_units.h"
#include "runtime/hw/runtime_vu0.h"
#include "runtime/hw/runtime_vu1.h"

// The unit is chosen by address. The scalar accessors pass a translated, word-aligned address and
// cut narrower values out of the result themselves.
uint32_t PS2Memory::readHardwareRegister(uint32_t a) {
    return hwUnits_->unit(a).read(a);
}

// The result is always true, so it does not tell whether the address belongs to a known register.
// Byte and halfword stores arrive here already merged into a full word.
bool PS2Memory::writeHardwareRegister(uint32_t a, uint32_t v) {
    hwUnits_->unit(a).write(a, v);
    return true;
}

// Bypasses unit(a), so a value that a unit works out when read does not show up here.
uint32_t PS2Memory::storedRegister(uint32_t a) const {
    return hwUnits_->store().get(a);
}

uint32_t PS2Memory::advanceTimers() {
    return hwUnits_->timers().advance();
}

uint64_t PS2Memory::cyclesUntilTimerEvent() const {
    return hwUnits_->timers().cyclesUntilEvent();
}

void PS2Memory::resetTimers() {
    hwUnits_->timers().reset();
}

void PS2Memory::setTimingRecord(const TimingRecord& record) {
    hwUnits_->timers().setTimingRecord(record);
}

const EeTimers& PS2Memory::timers() const {
    return hwUnits_->timers().timers();
}

uint64_t PS2Memory::gsPrivileged(GsPrivilegedSlot slot) const {
    return hwUnits_->gs().get(slot);
}

void PS2Memory::setGsPrivileged(GsPrivilegedSlot slot, uint64_t value) {
    hwUnits_->gs().set(slot, value);
}

// Adding bits with gsPrivileged followed by setGsPrivileged could lose a CSR change made in
// between; this does it in one call.
void PS2Memory::orGsCsr(uint64_t bits) {
    hwUnits_->gs().orCsr(bits);
}

// Writes through this pointer pass neither setGsPrivileged nor orGsCsr.
uint64_t* PS2Memory::gsPrivilegedRegisters() {
    return hwUnits_->gs().data();
}

bool PS2Memory::takeCompletedDmaChannels(std::vector<uint32_t>& channels) {
    return hwUnits_->dmac().takeCompletedChannels(channels);
}

void PS2Memory::flushPendingTransfers() {
    hwUnits_->dmac().flushPendingTransfers();
}

void PS2Memory::completeChannel(uint32_t chcrAddress, uint32_t channel) {
    hwUnits_->dmac().completeChannel(chcrAddress, channel);
}

uint32_t PS2Memory::readToIpuChain(std::vector<uint8_t>& out, uint32_t maxBytes) {
    return hwUnits_->dmac().readToIpuChain(out, maxBytes);
}

bool PS2Memory::ipuInputPending() const {
    return hwUnits_->dmac().ipuInputPending();
}

bool PS2Memory::path3Masked() const {
    return hwUnits_->gif().path3Masked();
}

void PS2Memory::submitGifPacket(uint8_t path, const uint8_t* data, uint32_t size, bool immediate,
                                bool path2Flag) {
    hwUnits_->gif().submitPacket(path, data, size, immediate, path2Flag);
}

void PS2Memory::releaseHeldPath3Packets(bool final) {
    hwUnits_->gif().releaseHeldPath3Packets(final);
}

size_t PS2Memory::heldPath3Count() const {
    return hwUnits_->gif().heldPath3Count();
}

// Any number other than 0 selects VIF1. write128 feeds quadwords stored to the FIFO addresses
// through here.
void PS2Memory::vifProcessBuffer(unsigned vif, const uint8_t* data, uint32_t size) {
    if (vif == 0)
        hwUnits_->vif0().process(data, size);
    else
        hwUnits_->vif1().process(data, size);
}

uint64_t PS2Memory::vu0MicroUploads() const {
    return hwUnits_->vif0().microUploads();
}

const uint32_t* PS2Memory::vif1Registers() const {
    return hwUnits_->vif1().registers();
}

void PS2Memory::setVif1TraceHook(Vif1TraceHook hook, void* user) {
    hwUnits_->vif1().setTraceHook(hook, user);
}

// Goes through VIF1 because TOP and ITOP come from there; runVu1Program takes them from its caller
// instead.
void PS2Memory::startVu1At(uint32_t address) {
    hwUnits_->vif1().startVu1At(address);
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

// Taken by value and moved on, so a callback passed as a temporary is not copied here.
void PS2Memory::setVu1StartCallback(std::function<void(uint32_t, uint32_t, uint32_t)> start) {
    vu1_.setStartCallback(std::move(start));
}

RuntimeVu1& PS2Memory::runtimeVu1() {
    return vu1_.runtimeVu1();
}

// Built on the first call and kept until this object is destroyed; initialize does not replace it,
// so references stay valid across a new initialize. The test takes no lock, so the first call must
// finish before other threads make theirs.
RuntimeVu0& PS2Memory::runtimeVu0() {
    if (!runtimeVu0_) runtimeVu0_ = std::make_unique<RuntimeVu0>(*this);
    return *runtimeVu0_;
}
