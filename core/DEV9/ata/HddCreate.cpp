// Writing a new image: 4096-byte blocks of one zero block, a mebibyte at a time, progress at most every
// 100 ms, cancellation after each mebibyte; a failed or cancelled image is removed.
#include "core/DEV9/ata/HddCreate.h"
#include "core/DEV9/ata/HddCreatePlatform.h"

#include "common/Console.h"
#include "common/FileSystem.h"

#include <algorithm>
#include <chrono>

namespace {
constexpr u64 kMiB = 1048576;
constexpr size_t kBlock = 4096;
const u8 kZeros[kBlock] = {};

s64 now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
} // namespace

void HddCreate::ReportProgress(u64 written) {
    LogInfo("DEV9: HddCreate: %llu / %llu Bytes", static_cast<unsigned long long>(written),
            static_cast<unsigned long long>(neededSize));
}

void HddCreate::ReportFailure() {
    LogInfo("DEV9: HddCreate: Failed to create HDD file");
}

void HddCreate::Run() {
    OnBegin();
    CreateImageFile(filePath, neededSize, 1024);
    OnEnd();
}

bool HddCreate::Cancel() {
    return canceled.exchange(true);
}

void HddCreate::Fail(std::FILE* file, const std::string& path, bool truncate) {
    if (truncate) TruncateImage(file);
    std::fclose(file);
    FileSystem::DeleteFilePath(path.c_str());
    failed = true;
    ReportFailure();
}

void HddCreate::CreateImageFile(const std::string& path, u64 size, u64 tailBytes) {
    if (FileSystem::FileExists(path.c_str())) {
        failed = true;
        ReportFailure();
        return;
    }
    auto owned = FileSystem::OpenManagedCFile(path.c_str(), "wb");
    if (!owned) {
        failed = true;
        ReportFailure();
        return;
    }
    std::FILE* file = owned.release();
    bool sparse = false;
    const char* failure = nullptr;
    if (!SizeNewImage(file, size, &sparse, &failure)) {
        LogError("%s", failure);
        Fail(file, path, false);
        return;
    }
    lastProgressTime = now_ns();
    const u64 chunks = (size + kMiB - 1) / kMiB;
    const u64 tailChunks = (tailBytes + kMiB - 1) / kMiB;
    const u64 first = sparse && chunks > tailChunks ? chunks - tailChunks : 0;
    for (u64 i = first; i < chunks; ++i) {
        // The stream is never moved: i only decides how many chunks are written and how long each is.
        const u64 kib = std::min<u64>(size / 1024 - i * 1024, 1024);
        bool ok = true;
        for (u64 b = 0; b < kib / 4 && ok; ++b) ok = std::fwrite(kZeros, 1, kBlock, file) == kBlock;
        if (ok && (kib / 4) * 4 != 1024) {
            const u64 rest = size - i * kMiB - (kib / 4) * kBlock;
            for (u64 left = rest; left > 0 && ok;) {
                const size_t n = static_cast<size_t>(std::min<u64>(left, kBlock));
                ok = std::fwrite(kZeros, 1, n, file) == n;
                left -= n;
            }
        }
        if (!ok) {
            Fail(file, path, true);
            return;
        }
        const s64 t = now_ns();
        if (t - lastProgressTime > 99'999'999 || i + 1 == chunks) {
            lastProgressTime = t;
            ReportProgress(static_cast<u64>(FileSystem::FTell64(file)));
        }
        if (canceled) {
            Fail(file, path, true);
            return;
        }
    }
    std::fclose(file);
}
