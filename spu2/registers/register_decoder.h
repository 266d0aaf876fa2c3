// Register reads and the register-write decoder: one handler per register, as the map names them.
#pragma once

#include "spu2/instance/spu2_state.h"

namespace qor_spu2 {

uint16_t spu2ReadRegister(Spu2Instance& s, uint32_t address);
void spu2WriteRegister(Spu2Instance& s, uint32_t address, uint16_t value);

} // namespace qor_spu2
