#pragma once
// The function-map generators that emit set-up and span routines into the code reserve, falling back
// to the portable routines for failed generations.

#include "GS/GSUtil/GSVectorISA.h"
#include "GS/Renderers/SW/Scanline/GSDrawScanline.h"

GSDrawScanline::Generators GSCodeGenerators(const GSProcessorFeatures& features = GSDetectProcessorFeatures());
