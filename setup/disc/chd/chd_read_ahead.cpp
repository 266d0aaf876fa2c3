/*
 * Serves hunks to one reader and, while it reads in order, decodes the following ones on worker
 * threads. Other reads go straight to `chd_read`; sequential ones use a window of slots, each for
 * one batch. Slots change state under `lock_`, but their bytes are written without it by the
 * thread that marked the slot working. A returned pointer holds until the next `hunk` call, and
 * calls must not overlap, because `held_`, `last_hunk_` and `own_bytes_` change without the lock.
 */
#include "setup/disc/chd/chd_read_ahead.h"

#include <algorithm>

namespace qor_chd {
namespace {

// A batch is one worker's unit of work: large enough that hand-over costs little against 4 KiB hunks.
constexpr uint64_t kBatchBytes = 256 * 1024;
// The window's memory stays below this whatever the hunk size (at least two batches).
constexpr uint64_t kWindowBytes = 32 * 1024 * 1024;
constexpr unsigned kMaxThreads = 16;

} // namespace

// `hardware_concurrency` may give 0 for unknown, which like a single core means no workers; 8
// cores give 7, leaving one for the reader.
unsigned ChdReadAhead::default_threads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores <= 1 ? 0 : std::min(cores - 1, kMaxThreads);
}

ChdReadAhead::ChdReadAhead(ChdFile* chd, unsigned threads) : chd_(chd), threads_(threads) {
    const ChdHeader* header = chd_get_header(chd);
    if (!header || header->hunkbytes == 0 || header->hunkbytes > kMaxHunkBytes) {
        threads_ = 0;
        return;
    }
    hunk_bytes_ = header->hunkbytes;
    total_hunks_ = header->totalhunks;
    batch_hunks_ = uint32_t(std::max<uint64_t>(1, kBatchBytes / hunk_bytes_));
    total_batches_ = uint32_t((uint64_t(total_hunks_) + batch_hunks_ - 1) / batch_hunks_);
    const uint64_t batch_bytes = uint64_t(batch_hunks_) * hunk_bytes_;
    // With 4 KiB hunks a batch is 64 hunks and the memory limit allows 128 batches, but 4 threads
    // cap the window at 12 slots. The upper bound is at least 3, as `std::clamp` needs it not to
    // fall below the lower one.
    slot_count_ = size_t(std::clamp<uint64_t>(kWindowBytes / batch_bytes, 2, 3 * uint64_t(std::max(threads_, 1u))));
    own_.reset(chd_decoder_create(chd));
}

ChdReadAhead::~ChdReadAhead() {
    {
        // Without the lock, a worker that has just tested `quit_` and is about to sleep could miss
        // the wake-up, and the join would hang.
        std::lock_guard guard(lock_);
        quit_ = true;
    }
    work_ready_.notify_all();
    for (std::thread& worker : workers_)
        worker.join();
}

const uint8_t* ChdReadAhead::hunk(uint32_t number, ChdError& error) {
    // After a jump the first read goes direct and only the next one uses the window: in 10, 500,
    // 501 hunk 500 is read directly.
    const bool in_order = int64_t(number) == last_hunk_ + 1 || int64_t(number) == last_hunk_;
    last_hunk_ = number;
    if (threads_ == 0 || !own_ || number >= total_hunks_ || !in_order) return direct(number, error);
    return from_window(number, error);
}

const uint8_t* ChdReadAhead::direct(uint32_t number, ChdError& error) {
    own_bytes_.resize(hunk_bytes_);
    error = chd_read(chd_, number, own_bytes_.data());
    return error == CHDERR_NONE ? own_bytes_.data() : nullptr;
}

void ChdReadAhead::start_workers() {
    std::vector<Decoder> decoders;
    // All decoders are made before any thread starts, so one failure leaves no thread to stop and
    // turns reading ahead off for good.
    for (unsigned i = 0; i < threads_; i++) {
        decoders.emplace_back(chd_decoder_create(chd_));
        if (!decoders.back()) {
            threads_ = 0;
            return;
        }
    }
    // Sized once, before the threads start, since `held_` and the workers keep pointers into
    // `slots_`.
    slots_.resize(slot_count_);
    for (Slot& slot : slots_) {
        slot.bytes = std::make_unique_for_overwrite<uint8_t[]>(size_t(batch_hunks_) * hunk_bytes_);
        slot.results.resize(batch_hunks_);
    }
    for (Decoder& decoder : decoders)
        workers_.emplace_back([this, d = std::move(decoder)]() mutable { work(std::move(d)); });
}

// Frees the slots outside [batch, batch + slots) and queues the batches of that range no slot holds.
void ChdReadAhead::refill(uint32_t batch) {
    const uint64_t end = std::min<uint64_t>(uint64_t(batch) + slot_count_, total_batches_);
    // Needs `lock_` held and `held_` null. A working slot stays even outside the range, because a
    // thread is still writing its bytes.
    for (Slot& slot : slots_)
        if (slot.state != SlotState::Working && (slot.batch < batch || slot.batch >= end))
            slot.state = SlotState::Empty;
    bool queued = false;
    for (uint64_t wanted = batch; wanted < end; wanted++) {
        // An empty slot keeps its old batch number, so the state must be tested too.
        const auto held = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) {
            return s.state != SlotState::Empty && s.batch == wanted;
        });
        if (held != slots_.end()) continue;
        const auto free = std::find_if(slots_.begin(), slots_.end(),
                                       [](const Slot& s) { return s.state == SlotState::Empty; });
        if (free == slots_.end()) break;
        free->batch = uint32_t(wanted);
        free->state = SlotState::Queued;
        queued = true;
    }
    if (queued) work_ready_.notify_all();
}

void ChdReadAhead::decode(Slot& slot, uint32_t batch, ChdDecoder* decoder) {
    const uint32_t first = batch * batch_hunks_;
    // The last batch may be short: of 100 hunks in batches of 64, batch 1 starts at 64 and has 36.
    const uint32_t count = std::min(batch_hunks_, total_hunks_ - first);
    chd_read_hunks(chd_, decoder, first, count, slot.bytes.get(), slot.results.data());
}

// Hunks of the batch last found done come without the lock: only this thread frees a done slot, in
// `refill`, and workers leave done slots alone.
const uint8_t* ChdReadAhead::from_held(uint32_t number, ChdError& error) const {
    const uint32_t index = number - held_->batch * batch_hunks_;
    error = held_->results[index];
    return error == CHDERR_NONE ? held_->bytes.get() + size_t(index) * hunk_bytes_ : nullptr;
}

const uint8_t* ChdReadAhead::from_window(uint32_t number, ChdError& error) {
    const uint32_t batch = number / batch_hunks_;
    if (held_ && held_->batch == batch) return from_held(number, error);
    // Cleared first because `refill` may give this slot to another batch.
    held_ = nullptr;
    std::unique_lock guard(lock_);
    if (workers_.empty()) {
        start_workers();
        if (threads_ == 0) {
            guard.unlock();
            return direct(number, error);
        }
    }
    for (;;) {
        refill(batch);
        const auto slot = std::find_if(slots_.begin(), slots_.end(), [&](const Slot& s) {
            return s.state != SlotState::Empty && s.batch == batch;
        });
        if (slot != slots_.end() && slot->state == SlotState::Done) {
            held_ = &*slot;
            return from_held(number, error);
        }
        // The reader's own batch not yet taken: decoding it here beats waiting for a worker.
        if (slot != slots_.end() && slot->state == SlotState::Queued) {
            // Marked before unlocking so that no worker takes the same batch.
            slot->state = SlotState::Working;
            guard.unlock();
            decode(*slot, batch, own_.get());
            guard.lock();
            slot->state = SlotState::Done;
            continue;
        }
        // Either a worker has the batch, or slots still working on old batches leave it no room.
        // The loop looks again after each wake-up, so a spurious one does no harm.
        batch_done_.wait(guard);
    }
}

void ChdReadAhead::work(Decoder decoder) {
    std::unique_lock guard(lock_);
    for (;;) {
        Slot* next = nullptr;
        work_ready_.wait(guard, [&] {
            next = nullptr;
            // The lowest batch goes first, as the reader reaches it soonest.
            for (Slot& slot : slots_)
                if (slot.state == SlotState::Queued && (!next || slot.batch < next->batch)) next = &slot;
            return quit_ || next;
        });
        if (quit_) return;
        next->state = SlotState::Working;
        const uint32_t batch = next->batch;
        guard.unlock();
        decode(*next, batch, decoder.get());
        guard.lock();
        next->state = SlotState::Done;
        batch_done_.notify_all();
    }
}

} // namespace qor_chd
