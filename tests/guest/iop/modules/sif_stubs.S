#include "irx_stubs.h"
    .set noreorder

IRX_IMPORT_BEGIN("sifman\0\0", 0x0101)
IRX_STUB(sceSifInit, 5)
IRX_STUB(sceSifSetDma, 7)
IRX_STUB(sceSifCheckInit, 29)
IRX_IMPORT_END

IRX_IMPORT_BEGIN("sifcmd\0\0", 0x0101)
IRX_STUB(sceSifSendCmd, 12)
IRX_STUB(sceSifRegisterRpc, 17)
IRX_STUB(sceSifRemoveRpc, 24)
IRX_IMPORT_END
