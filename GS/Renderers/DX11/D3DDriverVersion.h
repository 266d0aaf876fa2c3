#pragma once
// The driver version of an adapter as the registry records it: every subkey of the DirectX key whose
// "AdapterLuid" is the adapter's gives its "DriverVersion"; the last such subkey read wins.

#include "common/Types.h"

#include <optional>
#include <string>

namespace D3D {

// The DirectX key of the registry, opened for reading.
class DriverRegistry {
public:
    virtual ~DriverRegistry() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    virtual std::optional<u32> SubkeyCount() = 0;
    virtual std::optional<std::string> SubkeyName(u32 index) = 0;
    virtual std::optional<u64> ReadQword(const std::string& subkey, const char* value) = 0;
};

std::string ReadDriverVersion(DriverRegistry& registry, u32 luid_low, s32 luid_high);

} // namespace D3D
