#include "GS/GSState/GSConfig.h"

ZamrixConfig::GSOptions GSConfig;
u8 g_gs_renderer_code = 13;
