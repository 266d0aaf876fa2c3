// XXH3 for one vector level (its compile flags are set in CMake).
#include "GS/GSUtil/GSHashBuild.h"

const GSHashRoutines& GSHashRoutinesSSE4() { return gs_hash_build(); }
