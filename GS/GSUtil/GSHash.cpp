/*
 * Settles on one table of hash functions at the first GSHash call and keeps the reference, so that
 * later calls run neither processor detection nor the switch.
 */
#include "GS/GSUtil/GSHash.h"

const GSHashRoutines& GSHashRoutinesSSE4();
const GSHashRoutines& GSHashRoutinesAVX();
const GSHashRoutines& GSHashRoutinesAVX2();

const GSHashRoutines& GSHashRoutinesFor(GSVectorISA isa) {
    switch (isa) {
    case GSVectorISA::AVX: return GSHashRoutinesAVX();
    case GSVectorISA::AVX2: return GSHashRoutinesAVX2();
    default: return GSHashRoutinesSSE4();
    }
}

const GSHashRoutines& GSHash() {
    static const GSHashRoutines& chosen = GSHashRoutinesFor(GSDetectProcessorFeatures().isa);
    return chosen;
}
