#pragma once
// Creation of a new zero-filled disk image: sparse where the volume allows (sized, with only its first
// mebibyte written), fully written elsewhere; progress, failure and cancellation through virtual hooks
// that an owner's progress dialog overrides.

#include "common/Types.h"

#include <atomic>
#include <cstdio>
#include <string>

class HddCreate {
public:
    virtual ~HddCreate() = default;

    std::string filePath;
    u64 neededSize = 0;
    std::atomic<bool> failed{false};

    // Creates the image on the caller's thread; read `failed` afterwards.
    void Run();
    // From any thread while Run executes; takes effect after the current mebibyte. The previous value.
    bool Cancel();

protected:
    virtual void OnBegin() {}
    virtual void OnEnd() {}
    virtual void ReportProgress(u64 written);
    virtual void ReportFailure();

private:
    void CreateImageFile(const std::string& path, u64 size, u64 tailBytes);
    void Fail(std::FILE* file, const std::string& path, bool truncate);

    std::atomic<bool> canceled{false};
    s64 lastProgressTime = 0;
};
