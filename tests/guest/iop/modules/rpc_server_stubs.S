#include "irx_stubs.h"
    .set noreorder

IRX_IMPORT_BEGIN("sifcmd\0\0", 0x0101)
IRX_STUB(sceSifInitRpc, 14)
IRX_STUB(sceSifRegisterRpc, 17)
IRX_STUB(sceSifSetRpcQueue, 19)
IRX_STUB(sceSifRpcLoop, 22)
IRX_IMPORT_END

IRX_IMPORT_BEGIN("thbase\0\0", 0x0101)
IRX_STUB(CreateThread, 4)
IRX_STUB(StartThread, 6)
IRX_STUB(GetThreadId, 20)
IRX_IMPORT_END
