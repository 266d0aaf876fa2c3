/*
 * Reads blocks from an image on the caller's thread or on one worker thread, which also reads
 * ahead. ReadBlocks and StartRead first copy what the two chunk buffers hold; the rest goes
 * through Decompress, which asks the format's own methods for ranges or chunks. There is one
 * request slot, guarded by m_mtx: m_requestPtr turning null means that the destination has been
 * served, and WaitForRead sleeps on that. m_running marks the time in which the worker may change
 * the buffers, so the caller's side leaves their contents alone until it is false.
 */
#include "core/cdvd/images/ThreadedFileReader.h"

#include "common/Error.h"
#include "common/Host.h"
#include "common/ProgressCallback.h"
#include "common/Threading.h"
#include "common/Timer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr u32 kMinChunkBuffer = 128 * 1024;
constexpr u32 kMaxRangeRead = 1024 * 1024;
constexpr u64 kPrecacheReserve = 2ull * 1024 * 1024 * 1024;
} // namespace

// The thread starts before the derived class is built. This works because Loop sleeps until a
// request is posted and calls none of the format's methods before that.
ThreadedFileReader::ThreadedFileReader() {
    m_readThread = std::thread([this] { Loop(); });
}

// The derived class is already gone here, so the owner calls Close first: a read still running
// would need the format's methods. Loop looks at m_quit only between requests.
ThreadedFileReader::~ThreadedFileReader() {
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_quit = true;
    }
    m_condition.notify_all();
    m_readThread.join();
    for (ChunkBuffer& buffer : m_buffer) std::free(buffer.ptr);
}

// Returns with the worker idle. m_cancel ends Decompress after its current piece, the zero size
// keeps a posted request from being begun, and a read-ahead already under way runs to its own end.
// m_cancel stays set until PostRequest clears it.
void ThreadedFileReader::StopWorker() {
    m_cancel = true;
    std::unique_lock<std::mutex> lock(m_mtx);
    m_requestSize = 0;
    m_condition.wait(lock, [this] { return !m_running; });
}

bool ThreadedFileReader::Open(std::string filename, Error* error) {
    StopWorker();
    m_filename = std::move(filename);
    return OpenFile(error);
}

void ThreadedFileReader::Close() {
    StopWorker();
    // A size of 0 keeps this file's bytes from answering reads of the next one; the memory stays
    // for reuse.
    for (ChunkBuffer& buffer : m_buffer) buffer.size = 0;
    CloseFile();
}

bool ThreadedFileReader::PrecacheImage(ProgressCallback* progress, Error* error) {
    StopWorker();
    const size_t slash = m_filename.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? m_filename : m_filename.substr(slash + 1);
    progress->SetStatusText(fmt::format(fmt::runtime(Host::TranslateStdString("CDVD", "Precaching {}...")), name));
    return Precache(progress, error);
}

bool ThreadedFileReader::Precache(ProgressCallback*, Error* error) {
    Error::SetStringView(error, Host::TranslateView("CDVD", "Precaching is not supported for this file format."));
    return false;
}

// With 6 GiB available, 4 are usable, so an image of 4.7 GiB is refused and the message asks for
// 6.70 GB.
bool ThreadedFileReader::CheckMemoryForPrecache(u64 size, Error* error) {
    const u64 available = GetAvailablePhysicalMemory();
    const u64 usable = available > kPrecacheReserve ? available - kPrecacheReserve : 0;
    if (usable >= size) return true;
    Error::SetString(error, fmt::format(fmt::runtime(Host::TranslateStdString(
                                            "CDVD", "Not enough memory available for precaching ({:.2f} GB required).")),
                                        double(size + kPrecacheReserve) / double(1ull << 30)));
    return false;
}

// size counts stored bytes, the result those written. With an internal block size of 2448 and
// blocks of 2048, 4896 stored bytes give 4096, as the tail of each stored block is dropped. src
// has to start at a block.
u32 ThreadedFileReader::CopyBlocks(void* dst, const void* src, u32 size) const {
    if (!m_internalBlockSize) {
        std::memcpy(dst, src, size);
        return size;
    }
    u8* out = static_cast<u8*>(dst);
    const u8* in = static_cast<const u8*>(src);
    u32 copied = 0;
    for (u32 passed = 0; passed < size; passed += m_internalBlockSize) {
        const u32 n = std::min(m_blocksize, size - passed);
        std::memcpy(out + copied, in + passed, n);
        copied += n;
    }
    return copied;
}

bool ThreadedFileReader::HoldsChunk(const Chunk& chunk) const {
    for (const ChunkBuffer& held : m_buffer) {
        if (held.size && held.offset <= chunk.offset && chunk.offset + chunk.length <= held.offset + held.size)
            return true;
    }
    return false;
}

// Returns the buffer that holds the chunk, reading it into the one not used last when neither
// does; null when the allocation or the read fails.
ThreadedFileReader::ChunkBuffer* ThreadedFileReader::GetChunk(const Chunk& chunk, bool onWorker) {
    // The caller's thread holds the lock already; the worker takes it only to change the buffer table.
    std::unique_lock<std::mutex> lock(m_mtx, std::defer_lock);
    for (u32 i = 0; i < 2; i++) {
        ChunkBuffer& held = m_buffer[i];
        if (held.size && held.offset <= chunk.offset && chunk.offset + chunk.length <= held.offset + held.size) {
            if (onWorker) lock.lock();
            m_nextBuffer = i ^ 1;
            return &held;
        }
    }
    if (onWorker) lock.lock();
    const u32 index = m_nextBuffer;
    ChunkBuffer& buffer = m_buffer[index];
    const u32 wanted = std::max(chunk.length, kMinChunkBuffer);
    // Emptied before it is overwritten: TryCachedRead may look at the buffers while the worker
    // reads, and it skips those of size 0.
    buffer.size = 0;
    if (buffer.cap < wanted) {
        void* grown = std::realloc(buffer.ptr, wanted);
        if (!grown) return nullptr;
        buffer.ptr = static_cast<u8*>(grown);
        buffer.cap = wanted;
    }
    // The slow read runs without the lock, so that a caller can meanwhile copy from the other
    // buffer.
    if (onWorker) lock.unlock();
    const s32 amt = ReadChunk(buffer.ptr, chunk.chunkID);
    if (amt <= 0) return nullptr;
    if (onWorker) lock.lock();
    buffer.offset = chunk.offset;
    buffer.size = std::min(u32(amt), buffer.cap);
    m_nextBuffer = index ^ 1;
    return &buffer;
}

s32 ThreadedFileReader::ReadRange(void*, u64, u32) {
    return -1;
}

s32 ThreadedFileReader::ReadRangeAtHand(void*, u64, u32) {
    return -1;
}

// Null with a negative amt sends Decompress on to ReadChunk; null with 0 makes the read fail
// without another try.
const u8* ThreadedFileReader::ReadChunkInPlace(s64, s32& amt) {
    amt = -1;
    return nullptr;
}

// Moves target, begin and size along as it delivers, so after a failure or a cancel they describe
// what is still missing. True means that everything was delivered.
bool ThreadedFileReader::Decompress(void*& target, u64& begin, u32& size, bool onWorker) {
    // Stored bytes come straight into the target, a bounded piece at a time so that a cancel is seen.
    while (size && !m_cancel && !m_internalBlockSize) {
        const s32 amt = ReadRange(target, begin, std::min(size, kMaxRangeRead));
        if (amt < 0) break;
        if (amt == 0) return false;
        m_amtRead += u32(amt);
        target = static_cast<u8*>(target) + amt;
        begin += u32(amt);
        size -= u32(amt);
        if (u32(amt) < std::min(size + u32(amt), kMaxRangeRead)) return false; // the file ended
    }
    while (size && !m_cancel) {
        const Chunk chunk = GetChunkForOffset(begin);
        if (chunk.chunkID < 0) return false;
        u32 passed, copied;
        s32 amt = -1;
        const u8* inPlace = HoldsChunk(chunk) ? nullptr : ReadChunkInPlace(chunk.chunkID, amt);
        if (inPlace || amt >= 0) {
            // The format's own copy of the chunk goes straight to the caller; the chunk buffers keep
            // what they hold for the reads around this one.
            if (amt <= 0 || begin < chunk.offset || begin - chunk.offset >= u64(amt)) return false;
            passed = u32(std::min<u64>(chunk.offset + u64(amt) - begin, size));
            copied = CopyBlocks(target, inPlace + (begin - chunk.offset), passed);
        } else if (!m_internalBlockSize && chunk.offset == begin && size >= chunk.length) {
            // An aligned whole chunk goes straight to the caller.
            amt = ReadChunk(target, chunk.chunkID);
            if (amt < s32(chunk.length)) return false;
            passed = copied = chunk.length;
        } else {
            // Part of a chunk goes through a buffer. With 16 KiB chunks, 20480 bytes from 36864
            // take 12288 from the chunk at 32768 and the remaining 8192 from the one at 49152.
            ChunkBuffer* buffer = GetChunk(chunk, onWorker);
            if (!buffer || begin < buffer->offset || begin >= buffer->offset + buffer->size) return false;
            passed = u32(std::min<u64>(buffer->offset + buffer->size - begin, size));
            copied = CopyBlocks(target, buffer->ptr + (begin - buffer->offset), passed);
        }
        m_amtRead += copied;
        target = static_cast<u8*>(target) + copied;
        begin += passed;
        size -= passed;
    }
    return size == 0;
}

// True asks for more than a finished copy: the other buffer must also go on where the last one
// used ends, so that nothing is left to read ahead. A finished copy without that returns false
// with size 0, and the caller may still post a read-ahead.
bool ThreadedFileReader::TryCachedRead(void*& buffer, u64& offset, u32& size, const std::unique_lock<std::mutex>&) {
    bool finished = false;
    u64 end = 0;
    // Two rounds over the two buffers, as a read can begin in the second and go on in the first.
    for (u32 visit = 0; visit < 4; visit++) {
        const ChunkBuffer& held = m_buffer[visit & 1];
        if (!held.size) continue;
        if (finished) {
            if (held.offset == end) return true;
            continue;
        }
        if (held.offset <= offset && offset < held.offset + held.size) {
            const u32 passed = u32(std::min<u64>(held.offset + held.size - offset, size));
            const u32 copied = CopyBlocks(buffer, held.ptr + (offset - held.offset), passed);
            m_amtRead += copied;
            buffer = static_cast<u8*>(buffer) + copied;
            offset += passed;
            size -= passed;
            if (!size) {
                finished = true;
                end = held.offset + held.size;
            }
        }
    }
    return false;
}

// Stops at the first piece that is not at hand and leaves the rest to the worker. It can run while
// the worker reads ahead, so a format's ReadRangeAtHand has to bear that.
void ThreadedFileReader::ReadAtHand(void*& buffer, u64& offset, u32& size, const std::unique_lock<std::mutex>&) {
    while (size && !m_internalBlockSize) {
        const s32 amt = ReadRangeAtHand(buffer, offset, std::min(size, kMaxRangeRead));
        if (amt <= 0) return;
        m_amtRead += u32(amt);
        buffer = static_cast<u8*>(buffer) + amt;
        offset += u32(amt);
        size -= u32(amt);
    }
}

void ThreadedFileReader::PostRequest(void* buffer, u64 offset, u32 size, bool readAhead) {
    m_requestReadAhead = readAhead;
    if (size) {
        m_requestPtr = buffer;
        m_requestOffset = offset;
        m_requestSize = size;
    } else {
        // Everything is here: the worker reads on from the byte after it.
        m_requestPtr = nullptr;
        // One byte back with a size of 1: the nonzero size wakes Loop, and offset plus size is
        // again the byte where the read-ahead starts.
        m_requestOffset = offset - 1;
        m_requestSize = 1;
    }
    m_cancel = false;
}

s32 ThreadedFileReader::ReadBlocks(void* dst, u64 sector, u32 count) {
    void* buffer = dst;
    u64 offset = sector * Stride() + m_dataoffset;
    u32 size = count * Stride();
    std::unique_lock<std::mutex> lock(m_mtx);
    m_amtRead = 0;
    if (TryCachedRead(buffer, offset, size, lock)) return s32(m_amtRead);
    // With the worker idle and the lock held, this thread can use the buffers itself. What it
    // fails to deliver goes to the worker below; so does the first read after StopWorker, when
    // m_cancel is still set and Decompress returns at once.
    if (size && !m_running) Decompress(buffer, offset, size, false);
    const bool handedOver = size != 0;
    PostRequest(buffer, offset, size, true);
    const s32 delivered = s32(m_amtRead);
    lock.unlock();
    m_condition.notify_all();
    return handedOver ? WaitForRead() : delivered;
}

// An earlier read has to be waited for first, as m_amtRead restarts at 0 and the request slot is
// overwritten. When nothing gets posted, WaitForRead returns at once.
void ThreadedFileReader::StartRead(void* dst, u64 sector, u32 count, bool readAhead) {
    void* buffer = dst;
    u64 offset = sector * Stride() + m_dataoffset;
    u32 size = count * Stride();
    std::unique_lock<std::mutex> lock(m_mtx);
    m_amtRead = 0;
    if (TryCachedRead(buffer, offset, size, lock) || (!size && !readAhead)) return;
    // Bytes at hand are copied at once: handing them to the worker would cost more than the copy.
    ReadAtHand(buffer, offset, size, lock);
    if (!size && !readAhead) return;
    PostRequest(buffer, offset, size, readAhead);
    lock.unlock();
    m_condition.notify_all();
}

const u8* ThreadedFileReader::BlockInPlace(u64 sector, u32& blocks) {
    blocks = 0;
    const u64 offset = sector * Stride() + m_dataoffset;
    {
        // The worker reads into the same memory: it finishes what it began (a read-ahead ends within two
        // buffers) and begins nothing more.
        std::unique_lock<std::mutex> lock(m_mtx);
        m_condition.wait(lock, [this] { return !m_running; });
        if (m_requestPtr.load()) return nullptr;
        m_requestSize = 0;
        for (const ChunkBuffer& held : m_buffer) {
            if (held.size && held.offset <= offset && offset + m_blocksize <= held.offset + held.size) {
                // Counts the whole blocks from this one on: with a stride of 2048 and 128 KiB
                // left, (131072 - 2048) / 2048 + 1 = 64.
                blocks = u32((held.offset + held.size - offset - m_blocksize) / Stride() + 1);
                return held.ptr + (offset - held.offset);
            }
        }
    }
    const Chunk chunk = GetChunkForOffset(offset);
    if (chunk.chunkID < 0 || chunk.offset > offset) return nullptr;
    s32 amt;
    const u8* bytes = ReadChunkInPlace(chunk.chunkID, amt);
    // A block that runs over the end of the chunk has no single address; CurrentBlock then falls
    // back on a run.
    if (!bytes || offset + m_blocksize > chunk.offset + u64(amt)) return nullptr;
    blocks = u32((chunk.offset + u64(amt) - offset - m_blocksize) / Stride() + 1);
    return bytes + (offset - chunk.offset);
}

s32 ThreadedFileReader::WaitForRead() {
    std::unique_lock<std::mutex> lock(m_mtx);
    m_condition.wait(lock, [this] { return m_requestPtr.load() == nullptr; });
    return s32(m_amtRead);
}

void ThreadedFileReader::Loop() {
    Threading::SetCurrentThreadName("ISO Decompress");
    std::unique_lock<std::mutex> lock(m_mtx);
    while (true) {
        m_condition.wait(lock, [this] { return m_quit || m_requestSize != 0; });
        if (m_quit) return;
        m_running = true;

        void* ptr;
        u64 requestOffset;
        u32 requestSize;
        bool readAhead;
        bool ok = true;
        while (true) {
            ptr = m_requestPtr.load();
            requestOffset = m_requestOffset;
            requestSize = m_requestSize;
            readAhead = m_requestReadAhead;
            lock.unlock();
            if (ptr) {
                void* target = ptr;
                u64 begin = requestOffset;
                u32 size = requestSize;
                ok = Decompress(target, begin, size, true);
            }
            // The destination is the hand-over token: a request posted meanwhile is served, not lost.
            void* expected = ptr;
            const bool served = m_requestPtr.compare_exchange_strong(expected, nullptr);
            lock.lock();
            if (served) break;
        }
        // Wakes the waiting caller before the read-ahead, which it has no need to wait for.
        m_condition.notify_all();

        if (ok && readAhead) {
            lock.unlock();
            ReadAhead(requestOffset + requestSize);
            lock.lock();
        }
        // A request posted during the read-ahead is kept: its size stays nonzero, so the wait at
        // the top lets it through at once.
        if (m_requestOffset == requestOffset && m_requestSize == requestSize && !m_requestPtr.load())
            m_requestSize = 0;
        m_running = false;
        m_condition.notify_all();
    }
}

// Fills the rest of the first buffer with the chunks that follow, then does the same once with the
// other. With 16 KiB chunks, a 128 KiB buffer takes eight.
void ThreadedFileReader::ReadAhead(u64 offset) {
    const Chunk first = GetChunkForOffset(offset);
    if (first.chunkID < 0) return;
    ChunkBuffer* buffer = GetChunk(first, true);
    bool switched = false;
    // Only a request with a destination stops it: a read-ahead ends by itself within two buffers.
    while (buffer && !m_requestPtr.load()) {
        const u64 end = buffer->offset + buffer->size;
        const Chunk next = GetChunkForOffset(end);
        if (next.chunkID < 0) return;
        if (next.offset == end && u64(buffer->size) + next.length <= buffer->cap) {
            const s32 amt = ReadChunk(buffer->ptr + buffer->size, next.chunkID);
            if (amt <= 0) return;
            // The new bytes lie beyond size, where nobody looks before it grows, so only this step
            // needs the lock and not the read.
            std::lock_guard<std::mutex> lock(m_mtx);
            buffer->size += std::min(u32(amt), next.length);
        } else {
            if (switched) return;
            switched = true;
            // GetChunk left m_nextBuffer on the other buffer, so the one just filled is kept.
            buffer = GetChunk(next, true);
        }
    }
}
