#include "irx_stubs.h"
    .set noreorder

IRX_IMPORT_BEGIN("stdio\0\0\0", 0x0101)
IRX_STUB(printf, 4)
IRX_IMPORT_END

IRX_IMPORT_BEGIN("loadcore", 0x0101)
IRX_STUB(RegisterLibraryEntries, 6)
IRX_IMPORT_END
