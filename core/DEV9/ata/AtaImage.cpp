// The disk's raw host image: opening and closing it with its "hddid" companion, synchronous reads for the
// read commands, and the writer thread that drains the DMA writes in order, freeing all-zero blocks of a
// sparse image instead of storing zeros.
#include "core/DEV9/ata/ATA.h"
#include "core/DEV9/ata/AtaImagePlatform.h"

#include "core/DEV9/speed/Dev9State.h"

#include "common/Config.h"
#include "common/Console.h"
#include "common/FileSystem.h"
#include "common/Host.h"
#include "common/Path.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr size_t kReadBufferStart = 131072;

// The vendor's security identify block when the image has no "hddid" file: vendor text, model, a short
// revision and sixteen identification bytes.
void default_sce_identify(u8* block) {
    std::memset(block, 0, 512);
    const char vendor[] = "Sony Computer Entertainment Inc.";
    const char model[] = "SCPH-20401";
    const char revision[] = "0100";
    std::memcpy(block, vendor, 32);
    std::memcpy(block + 32, model, 10);
    std::memcpy(block + 48, revision, 4);
    const u8 id[16] = {'Z', 'A', 'M', 'R', 'I', 'X', 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    std::memcpy(block + 64, id, 16);
}

bool all_zero(const u8* p, size_t n) {
    return std::all_of(p, p + n, [](u8 b) { return b == 0; });
}
} // namespace

void ATA::LoadSceIdentify(const std::string& path) {
    const auto id = FileSystem::ReadBinaryFile(Path::ReplacePathExtension(path, "hddid").c_str());
    if (id && id->size() <= sizeof sceIdentify) {
        std::memset(sceIdentify, 0, sizeof sceIdentify);
        std::memcpy(sceIdentify, id->data(), id->size());
    } else {
        default_sce_identify(sceIdentify);
    }
}

int ATA::OpenImage(const std::string& path) {
    readBuffer.assign(kReadBufferStart, 0);
    std::memset(sceIdentify, 0, sizeof sceIdentify);
    LogDev("DEV9: ATA: HddFile : %s", path.c_str());
    if (!FileSystem::FileExists(path.c_str())) return -1;
    image = FileSystem::OpenCFile(path.c_str(), "r+b");
    const s64 size = image ? FileSystem::GetStreamSize(image) : -1;
    if (size < 0) {
        LogError("DEV9: ATA: Failed to open HDD image '%s'", path.c_str());
        if (image) std::fclose(image);
        image = nullptr;
        return -1;
    }
    imagePath = path;
    LoadSceIdentify(path);
    imageSize = static_cast<u64>(size);
    lba48Supported = imageSize > 0x1FFFFFFE00ull;
    BuildIdentifyData(imageSize / 512);
    SparseCheck();
    writeFailed = false;
    {
        std::lock_guard lock(ioLock);
        writeRequested = false;
        closeRequested = false;
    }
    writerThread = std::thread([this] { WriterLoop(); });
    writerActive = true;
    return 0;
}

void ATA::CloseImage() {
    if (writerActive) {
        {
            std::lock_guard lock(ioLock);
            closeRequested = true;
            writeRequested = true;
        }
        requestCondition.notify_all();
        writerThread.join();
        writerActive = false;
    }
    if (!writeQueue.empty()) LogError("DEV9: ATA: Write queue not empty, possible data loss");
    writeQueue.clear();
    SparseOff();
    if (image) std::fclose(image);
    image = nullptr;
    readBuffer.clear();
    readBuffer.shrink_to_fit();
}

void ATA::SparseOff() {
    sparse = false;
    sparseCache.clear();
    sparseCacheValid = false;
}

void ATA::SparseCheck() {
    sparse = ImageIsSparse(image, &sparseBlockSize);
    if (!sparse) return;
    sparseCache.assign(static_cast<size_t>(sparseBlockSize), 0);
    sparseCacheValid = false;
}

// A host failure on the image: the guest sees a disk that went away, the user an error, the rest of the
// process goes on.
void ATA::ImageFailed(const char* what) {
    LogError("%s", what);
    Host::ReportErrorAsync("DEV9", std::string(what) + " on '" + imagePath + "'; the hard disk is switched off.");
    EmuConfig.DEV9.HddEnable = false;
    CloseImage();
}

bool ATA::WriteQueueEmpty() {
    std::lock_guard lock(ioLock);
    return writeQueue.empty() && writesInFlight == 0;
}

// Lets the writer put every queued sector on disk, so a read sees the newest data.
void ATA::DrainForRead() {
    std::unique_lock lock(ioLock);
    if (writeQueue.empty() && writesInFlight == 0) return;
    writeRequested = true;
    requestCondition.notify_all();
    idleCondition.wait(lock, [&] { return writeQueue.empty() && writesInFlight == 0; });
}

bool ATA::ReadSectorsNow() {
    if (!image) {
        AbortCommand();
        return false;
    }
    DrainForRead();
    if (writeFailed) {
        ImageFailed("DEV9: ATA: File write error");
        AbortCommand();
        return false;
    }
    if (!CheckTransferRange()) return false;
    const size_t bytes = static_cast<size_t>(nsector) * 512;
    if (readBuffer.size() < bytes) readBuffer.assign(bytes, 0);
    const s64 lba = TaskFileLBA();
    if (lba < 0) {
        LogError("DEV9: ATA: Invalid LBA");
        AbortCommand();
        return false;
    }
    if (!ImageSeek(image, static_cast<u64>(lba) * 512) || std::fread(readBuffer.data(), 1, bytes, image) != bytes) {
        ImageFailed("DEV9: ATA: File read error");
        AbortCommand();
        return false;
    }
    return true;
}

void ATA::QueueWrittenSectors() {
    {
        std::lock_guard lock(ioLock);
        writeQueue.push_back({std::move(writeBuffer), writeLBA});
    }
    writeBuffer = {};
    status &= static_cast<u8>(~ATA_STAT_DRQ);
    dmaReady = false;
    if (writeCacheEnabled) {
        status &= static_cast<u8>(~ATA_STAT_BUSY);
        RaiseATAInterrupt();
    } else {
        awaitFlush = true;
    }
    Async(-1);
}

void ATA::Async(int) {
    if (!image) return;
    if (writeFailed) {
        ImageFailed("DEV9: ATA: File write error");
        return;
    }
    if ((status & (ATA_STAT_BUSY | ATA_STAT_DRQ)) && !awaitFlush) return;
    std::unique_lock lock(ioLock);
    if (writeQueue.empty() && writesInFlight == 0) {
        lock.unlock();
        if (awaitFlush) {
            awaitFlush = false;
            EndCommandNoData();
        }
        return;
    }
    if (writeRequested) return;
    writeRequested = true;
    requestCondition.notify_all();
}

void ATA::WriterLoop() {
    std::unique_lock lock(ioLock);
    for (;;) {
        idleCondition.notify_all();
        requestCondition.wait(lock, [&] { return writeRequested; });
        if (writeQueue.empty()) {
            writeRequested = false;
            if (closeRequested) break;
            continue;
        }
        WriteEntry entry = std::move(writeQueue.front());
        writeQueue.pop_front();
        writesInFlight = 1;
        lock.unlock();
        // A failed entry is dropped; the ones after it are still tried, so whatever can reach the disk does.
        const bool ok = WriteSectors(entry);
        lock.lock();
        writesInFlight = 0;
        if (!ok) writeFailed = true;
    }
    closeRequested = false;
    idleCondition.notify_all();
}

bool ATA::WritePlain(const u8* data, u64 pos, u64 length) {
    if (!ImageSeek(image, pos)) {
        LogError("DEV9: ATA: File seek error");
        return false;
    }
    if (std::fwrite(data, 1, length, image) != length || std::fflush(image) != 0) {
        LogError("DEV9: ATA: File write error");
        return false;
    }
    return true;
}

bool ATA::WriteSectors(const WriteEntry& entry) {
    const u64 start = entry.lba * 512;
    const u64 length = entry.data.size();
    if (!sparse) return WritePlain(entry.data.data(), start, length);
    u64 done = 0;
    while (done < length) {
        const u64 pos = start + done;
        const u64 off = pos % sparseBlockSize;
        if (pos - off != sparseBlockStart) {
            sparseBlockStart = pos - off;
            sparseCacheValid = false;
        }
        const u64 chunk = std::min(length - done, sparseBlockSize - off);
        const u8* data = entry.data.data() + done;
        if (all_zero(data, chunk)) {
            if (!SparseZero(pos, chunk)) {
                LogError("DEV9: ATA: File sparse write error");
                SparseOff();
                return WritePlain(data, pos, length - done);
            }
        } else {
            if (sparseCacheValid) std::memcpy(sparseCache.data() + (pos - sparseBlockStart), data, chunk);
            if (!WritePlain(data, pos, chunk)) return false;
        }
        done += chunk;
    }
    return true;
}

bool ATA::SparseZero(u64 pos, u64 length) {
    if (!sparseCacheValid && !SparseLoadCache()) return false;
    std::memset(sparseCache.data() + (pos - sparseBlockStart), 0, length);
    if (all_zero(sparseCache.data(), sparseCache.size())) {
        const u64 in_image = std::min(sparseBlockSize, imageSize > sparseBlockStart ? imageSize - sparseBlockStart : 0);
        return ImageDeallocate(image, sparseBlockStart, in_image);
    }
    return WritePlain(sparseCache.data() + (pos - sparseBlockStart), pos, length);
}

bool ATA::SparseLoadCache() {
    std::fill(sparseCache.begin(), sparseCache.end(), 0);
    const u64 in_image = std::min(sparseBlockSize, imageSize > sparseBlockStart ? imageSize - sparseBlockStart : 0);
    std::fflush(image);
    const int allocated = ImageRangeAllocated(image, sparseBlockStart, in_image);
    if (allocated != 0) {
        if (!ImageSeek(image, sparseBlockStart) || std::fread(sparseCache.data(), 1, in_image, image) != in_image) {
            LogError("DEV9: ATA: File read error");
            return false;
        }
    }
    sparseCacheValid = true;
    return true;
}
