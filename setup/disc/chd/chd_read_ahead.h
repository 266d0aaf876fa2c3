#pragma once
// Hunks of a CHD for a reader: while it reads in order, worker threads decompress the hunks ahead of it
// into a bounded window; other reads decompress on the caller's thread. Results equal chd_read's.
#include "setup/disc/chd/chd.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace qor_chd {

class ChdReadAhead {
public:
    // `chd` must outlive this. With `threads` 0 every hunk decompresses on the caller's thread.
    ChdReadAhead(ChdFile* chd, unsigned threads);
    ~ChdReadAhead();
    ChdReadAhead(const ChdReadAhead&) = delete;
    ChdReadAhead& operator=(const ChdReadAhead&) = delete;

    // The hunk's bytes, valid until the next call; null with `error` set when it cannot be read.
    const uint8_t* hunk(uint32_t number, ChdError& error);

    // Threads a reader gets by default: all but one of the machine's cores, at most 16.
    static unsigned default_threads();

private:
    struct DecoderDeleter {
        void operator()(ChdDecoder* d) const { chd_decoder_destroy(d); }
    };
    using Decoder = std::unique_ptr<ChdDecoder, DecoderDeleter>;
    enum class SlotState { Empty, Queued, Working, Done };
    struct Slot {
        SlotState state = SlotState::Empty;
        uint32_t batch = 0;
        std::unique_ptr<uint8_t[]> bytes; // left unset: a slot is read only once decoded into
        std::vector<ChdError> results;
    };

    const uint8_t* direct(uint32_t number, ChdError& error);
    const uint8_t* from_window(uint32_t number, ChdError& error);
    const uint8_t* from_held(uint32_t number, ChdError& error) const;
    void start_workers();
    void refill(uint32_t batch);
    void decode(Slot& slot, uint32_t batch, ChdDecoder* decoder);
    void work(Decoder decoder);

    ChdFile* chd_;
    uint32_t hunk_bytes_ = 0;
    uint32_t total_hunks_ = 0;
    uint32_t batch_hunks_ = 1;
    uint32_t total_batches_ = 0;
    unsigned threads_ = 0;
    size_t slot_count_ = 0;
    Decoder own_;
    std::vector<uint8_t> own_bytes_;
    int64_t last_hunk_ = -2;
    const Slot* held_ = nullptr; // the done slot of the reader's batch; the reader's thread only

    std::mutex lock_;
    std::condition_variable work_ready_;
    std::condition_variable batch_done_;
    bool quit_ = false;
    std::vector<Slot> slots_;
    std::vector<std::thread> workers_;
};

} // namespace qor_chd
