// An SPU2 instance of its own for a test, mixed sample by sample (`exact`) or in runs, with register writes
// and sound memory pokes as a DMA would make them between steps.
#pragma once

#include "spu2/instance/spu2_instance.h"
#include "spu2/instance/spu2_output_ring.h"
#include "spu2/qor_spu2.h"
#include "spu2/registers/register_decoder.h"

#include <memory>

namespace spu2_test {

class InstanceRig {
public:
    explicit InstanceRig(bool exact) : s_(std::make_unique<qor_spu2::Spu2Instance>()) {
        s_->ring.reset(new float[2 * qor_spu2::kRingFrames]());
        qor_spu2::spu2ResetHardware(*s_);
        s_->exactMix = exact;
    }
    qor_spu2::Spu2Instance& s() { return *s_; }
    void write(uint32_t offset, uint16_t value) {
        qor_spu2::spu2WriteRegister(*s_, kSpu2RegisterBase + offset, value);
    }
    void poke(uint32_t address, int16_t value) {
        s_->soundRam[address] = value;
        s_->blockCache[address >> 3].valid = 0;
    }

private:
    std::unique_ptr<qor_spu2::Spu2Instance> s_;
};

} // namespace spu2_test
