#pragma once
// Floating-point mode of the game thread: the console rounds toward zero and flushes denormals; the
// device libraries expect the host's mode, so calls into them switch back inside a HostFpScope.

#include <cstdint>

namespace qor_host {

enum class FpMode { console, host };

constexpr uint32_t kConsoleMxcsr = 0xFFC0;

FpMode read_fp_mode();
void apply_fp_mode(FpMode mode);
void restore_fp_mode();

class HostFpScope {
public:
    HostFpScope();
    ~HostFpScope();
    HostFpScope(const HostFpScope&) = delete;
    HostFpScope& operator=(const HostFpScope&) = delete;

private:
    bool active_ = false;
    uint32_t saved_ = 0;
};

// The calling thread's MXCSR (0 where the processor has none).
uint32_t current_fp_control();
void set_fp_control(uint32_t value);

} // namespace qor_host
