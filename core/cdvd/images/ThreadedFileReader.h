#pragma once
// The base of every disc-image reader: a format divides its byte stream into chunks and reads one chunk;
// the base serves fixed-size blocks from two chunk buffers and reads ahead on its "ISO Decompress" worker
// while the drive is idle.

#include "common/Types.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class Error;
class ProgressCallback;

class ThreadedFileReader {
public:
    struct Chunk {
        s64 chunkID = -1; // -1: the offset lies past the end
        u64 offset = 0;
        u32 length = 0;
    };

    ThreadedFileReader();
    virtual ~ThreadedFileReader();

    ThreadedFileReader(const ThreadedFileReader&) = delete;
    ThreadedFileReader& operator=(const ThreadedFileReader&) = delete;

    bool Open(std::string filename, Error* error);
    void Close();
    bool PrecacheImage(ProgressCallback* progress, Error* error);
    static bool CheckMemoryForPrecache(u64 size, Error* error);

    void SetBlockSize(u32 bytes) { m_blocksize = bytes; }
    void SetDataOffset(u32 bytes) { m_dataoffset = bytes; }
    u32 GetBlockSize() const { return m_blocksize; }
    u32 GetDataOffset() const { return m_dataoffset; }
    const std::string& GetFilename() const { return m_filename; }

    // Synchronous read of `count` blocks; the bytes delivered.
    s32 ReadBlocks(void* dst, u64 sector, u32 count);
    // The two halves of an asynchronous read; after it the worker reads ahead into its own buffers unless
    // the caller reads ahead itself.
    void StartRead(void* dst, u64 sector, u32 count, bool readAhead = true);
    s32 WaitForRead();

    // A stored block in memory the reader holds, for a caller that copies it out itself: the block of
    // `sector` (GetBlockSize() bytes), with `blocks` set to the blocks that follow it there, Stride()
    // bytes apart, itself included. Valid until the reader's next read; null when the reader holds the
    // block in no one piece (read it then). A read-ahead the worker has not begun is dropped.
    const u8* BlockInPlace(u64 sector, u32& blocks);
    // Whether the format keeps its chunks in memory (decoded ahead of an in-order read, or precached),
    // so that BlockInPlace serves in-order reads without a copy into the caller's buffer first.
    virtual bool HoldsChunksInPlace() const { return false; }
    u32 Stride() const { return m_internalBlockSize ? m_internalBlockSize : m_blocksize; }

    virtual s64 GetBlockCount() const = 0;

protected:
    virtual Chunk GetChunkForOffset(u64 offset) = 0;
    // Bytes placed, 0 on a read error, -1 for an id that names no chunk.
    virtual s32 ReadChunk(void* dst, s64 chunkID) = 0;
    // Formats that store the bytes as they are read any range straight into the destination, without a
    // chunk buffer between: the bytes placed (fewer at the end of the file), 0 on a read error, -1 when
    // the format cannot.
    virtual s32 ReadRange(void* dst, u64 offset, u32 size);
    // The same for what is at hand without waiting for the disk (the page cache, a precache): the bytes
    // placed, perhaps fewer than asked or none, -1 when the format cannot.
    virtual s32 ReadRangeAtHand(void* dst, u64 offset, u32 size);
    // Formats that hold each chunk decoded in memory of their own hand it out in place, so that it is
    // copied once, straight into the destination: the bytes (valid until the format's next read) with
    // `amt` as ReadChunk gives it, or null with `amt` -1 when the format cannot.
    virtual const u8* ReadChunkInPlace(s64 chunkID, s32& amt);
    virtual bool OpenFile(Error* error) = 0;
    virtual bool Precache(ProgressCallback* progress, Error* error);
    virtual void CloseFile() = 0;

    // Stops the worker before a format tears down what it reads from (each destructor calls it first).
    void StopWorker();

    std::string m_filename;
    u32 m_dataoffset = 0;
    u32 m_blocksize = 2048;
    // Nonzero when the stream holds units of this size and each block is the first m_blocksize bytes of one.
    u32 m_internalBlockSize = 0;

private:
    struct ChunkBuffer {
        u8* ptr = nullptr;
        u64 offset = 0;
        u32 size = 0; // bytes held, 0 = empty
        u32 cap = 0;
    };

    // Copies the range chunk by chunk, advancing the three values; false on a read error or a cancel.
    bool Decompress(void*& target, u64& begin, u32& size, bool onWorker);
    void ReadAhead(u64 offset);
    ChunkBuffer* GetChunk(const Chunk& chunk, bool onWorker);
    bool HoldsChunk(const Chunk& chunk) const;
    u32 CopyBlocks(void* dst, const void* src, u32 size) const;
    // Copies what the buffers hold of the request; true when the data after it is buffered too.
    bool TryCachedRead(void*& buffer, u64& offset, u32& size, const std::unique_lock<std::mutex>&);
    // Copies what the format has at hand from the start of the request, on the caller's thread.
    void ReadAtHand(void*& buffer, u64& offset, u32& size, const std::unique_lock<std::mutex>&);
    // Under the lock: the rest of a request for the worker, or a read-ahead after it when nothing is left.
    void PostRequest(void* buffer, u64 offset, u32 size, bool readAhead);
    void Loop();

    u32 m_amtRead = 0;
    std::atomic<void*> m_requestPtr{nullptr};
    u64 m_requestOffset = 0;
    u32 m_requestSize = 0;
    bool m_requestReadAhead = true;
    std::atomic<bool> m_cancel{false};
    ChunkBuffer m_buffer[2];
    u32 m_nextBuffer = 0;
    std::mutex m_mtx;
    std::condition_variable m_condition;
    bool m_quit = false;
    bool m_running = false;
    std::thread m_readThread;
};
