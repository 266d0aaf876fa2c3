#include "irx_stubs.h"
    .set noreorder

IRX_IMPORT_BEGIN("testlib\0", 0x0101)
IRX_STUB(testlib_add, 4)
IRX_STUB(testlib_seven, 5)
IRX_IMPORT_END
