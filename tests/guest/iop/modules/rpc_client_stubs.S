#include "irx_stubs.h"
    .set noreorder

IRX_IMPORT_BEGIN("sifcmd\0\0", 0x0101)
IRX_STUB(sceSifInitRpc, 14)
IRX_STUB(sceSifBindRpc, 15)
IRX_STUB(sceSifCallRpc, 16)
IRX_STUB(sceSifCheckStatRpc, 18)
IRX_IMPORT_END
