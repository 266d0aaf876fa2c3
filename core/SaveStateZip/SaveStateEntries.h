#pragma once
// The units of a save state that get entries of their own, each written into the capture stream and read
// back from its zip entry.

#include <memory>
#include <vector>

class SaveStateBase;
class ZipEntryReader;

class BaseSavestateEntry {
public:
    virtual ~BaseSavestateEntry();
    virtual const char* GetFilename() const = 0;
    // The entry's file, or null when the container has none.
    virtual bool FreezeIn(ZipEntryReader* file) const = 0;
    virtual bool FreezeOut(SaveStateBase& s) const = 0;
    virtual bool IsRequired() const = 0;
};

namespace SaveState {
const std::vector<std::unique_ptr<BaseSavestateEntry>>& Entries();
}
