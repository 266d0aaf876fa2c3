#pragma once
// The function-map generators that emit set-up and span routines into the code reserve, falling back
// to the portable routines for failed generations.

#include "GS/GSUtil/GSVectorISA.h"
#include "GS/Renderers/SW/JIT/GSCodeReserve.h"
#include "GS/Renderers/SW/Scanline/GSDrawScanline.h"

// max_routine_size is what each generator may emit (smaller only in tests of failed emissions).
GSDrawScanline::Generators GSCodeGenerators(const GSProcessorFeatures& features = GSDetectProcessorFeatures(),
                                            size_t max_routine_size = GSCodeReserve::kMaxRoutineSize);
