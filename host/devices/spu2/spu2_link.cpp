/*
 * Stands between the IOP's sound-device table and the bound library. The register, DMA, timing and
 * event entries recover the link from the context, do nothing while open_ is false, and otherwise
 * update the trace and forward the call. With the thread rule on, attach only installs the table,
 * and the library opens in threadBegin and closes in threadEnd; without it, attach opens and
 * detach closes.
 */
#include "host/devices/spu2/spu2_link.h"

#include <cstdio>

namespace qor_host {
namespace {

Spu2Link& link_of(void* context) {
    return *static_cast<Spu2Link*>(context);
}

} // namespace

Spu2Link::Spu2Link(const Spu2Library* library) : library_(library) {
    // The table carries this object's address, so the link must outlive the table's installation.
    device_.context = this;
    device_.write16 = &Spu2Link::write16;
    device_.read16 = &Spu2Link::read16;
    device_.dmaWrite = &Spu2Link::dma_write;
    device_.dmaRead = &Spu2Link::dma_read;
    device_.advance = &Spu2Link::advance;
    device_.pollEvent = &Spu2Link::poll_event;
    device_.reset = &Spu2Link::reset;
    device_.threadBegin = &Spu2Link::device_open;
    device_.threadEnd = &Spu2Link::device_close;
    device_.interval = 0;
    spu2_trace_setup(trace_);
}

Spu2Link::~Spu2Link() {
    if (trace_.trace) spu2_final_summary(trace_);
    close();
    // Needed again here: close() returns before its own log step when the thread rule is on and
    // another thread opened the library.
    spu2_trace_close_log(trace_);
}

bool Spu2Link::open(std::string& error) {
    if (open_.load()) return true;
    // -1 also stands for a missing library or entry; only 0 counts as success.
    const int result = library_ && library_->open ? library_->open() : -1;
    if (result != 0) {
        error = "[qor-spu2] the SPU2 library could not be opened (" + std::to_string(result) + ")";
        return false;
    }
    // Stored before open_, because close() reads opener_ only after it has seen open_ true.
    opener_ = std::this_thread::get_id();
    open_.store(true);
    return true;
}

void Spu2Link::close() {
    if (thread_rule_ && open_.load() && std::this_thread::get_id() != opener_) return;
    spu2_trace_close_log(trace_);
    std::lock_guard<std::mutex> guard(pull_lock_);
    // The exchange lets the library's close run once per successful open, even if close() is
    // called again.
    if (open_.exchange(false) && library_ && library_->close) library_->close();
}

uint64_t Spu2Link::pull_output(float* destination, uint32_t frames) {
    if (frames == 0 || !destination || !open_.load()) return 0;
    std::lock_guard<std::mutex> guard(pull_lock_);
    // Checked again because a close may have finished while this call waited for the lock; the
    // check above merely spares the lock.
    if (!open_.load()) return 0;
    const uint64_t got = library_->pull_output(destination, frames);
    trace_.frames_pulled.fetch_add(got, std::memory_order_relaxed);
    return got;
}

void Spu2Link::attach() {
    if (thread_rule_) {
        kiro::iop::set_iop_spu2_device(&device_);
        return;
    }
    std::string error;
    // If opening fails, no device is installed and the reason goes to stderr.
    if (!open(error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return;
    }
    kiro::iop::set_iop_spu2_device(&device_);
}

void Spu2Link::detach() {
    // The table is taken out before the library behind it closes.
    kiro::iop::set_iop_spu2_device(nullptr);
    close();
}

void Spu2Link::write16(void* context, uint32_t address, uint16_t value) {
    Spu2Link& l = link_of(context);
    if (!l.open_.load()) return;
    spu2_note_write(l.trace_, address, value);
    l.library_->write16(address, value);
}

uint16_t Spu2Link::read16(void* context, uint32_t address) {
    Spu2Link& l = link_of(context);
    if (!l.open_.load()) return 0;
    // Counted even with tracing off, unlike the per-register counts in spu2_note_read.
    ++l.trace_.reads;
    const uint16_t value = l.library_->read16(address);
    spu2_note_read(l.trace_, address, value);
    return value;
}

void Spu2Link::dma_write(void* context, uint32_t core, const uint8_t* source, uint32_t bytes) {
    Spu2Link& l = link_of(context);
    if (!l.open_.load()) return;
    spu2_note_dma_write(l.trace_, core, source, bytes);
    l.library_->dma_write(core, source, bytes);
}

void Spu2Link::dma_read(void* context, uint32_t core, uint8_t* destination, uint32_t bytes) {
    Spu2Link& l = link_of(context);
    if (!l.open_.load()) return;
    ++l.trace_.dma_read_count;
    l.trace_.dma_read_bytes += bytes;
    l.library_->dma_read(core, destination, bytes);
}

void Spu2Link::advance(void* context, uint64_t cycles) {
    Spu2Link& l = link_of(context);
    if (!l.open_.load()) return;
    spu2_note_advance(l.trace_, cycles);
    l.library_->advance(cycles);
    spu2_note_advanced(l.trace_, cycles);
}

int Spu2Link::poll_event(void* context, int32_t* type, uint64_t* value) {
    Spu2Link& l = link_of(context);
    if (!l.open_.load()) return 0;
    const int result = l.library_->poll_event(type, value);
    // The counter array has eight slots, so a type outside 0-7 is passed on uncounted.
    if (result && type && *type >= 0 && *type < 8) ++l.trace_.events[*type];
    return result;
}

void Spu2Link::reset(void* context) {
    Spu2Link& l = link_of(context);
    if (l.open_.load()) l.library_->reset();
}

void Spu2Link::device_open(void* context) {
    Spu2Link& l = link_of(context);
    // Without the rule, attach() has already opened the library.
    if (!l.thread_rule_) return;
    std::string error;
    if (!l.open(error)) std::fprintf(stderr, "%s\n", error.c_str());
}

void Spu2Link::device_close(void* context) {
    Spu2Link& l = link_of(context);
    if (l.thread_rule_) l.close();
}

} // namespace qor_host
