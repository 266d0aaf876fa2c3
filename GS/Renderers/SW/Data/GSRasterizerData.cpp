/*
 * Hands a finished draw's vertex and index block back to the ring heap.
 */
#include "GS/Renderers/SW/Data/GSRasterizerData.h"

#include "GS/GSUtil/GSRingHeap.h"

GSRasterizerData::~GSRasterizerData() {
    if (buffer) GSRingHeap::Free(buffer, buffer_size);
}
