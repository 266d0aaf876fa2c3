/*
 * Maps kernel and SDK function names to guest handlers and tells real handlers from placeholders.
 * Each listed name first gets a generated stub; the tables are then applied in a fixed order, and
 * a later table wins over an earlier one. Lookups share one map object, try the kernel list before
 * the SDK list and allow for one leading underscore. A handler counts as unimplemented when its
 * pointer is still one of the generated stubs, so no separate flag has to be kept in step. The
 * ps2_calls functions bypass the map and name their handlers directly.
 */
#include "runtime/sdk/handler_names.h"

#include "sdk/host/game_module/handler_name_lists.h"
#include "runtime/sdk/frame/named_handler.h"
#include "runtime/sdk/frame/sdk_groups.h"
#include "runtime/syscalls/ps2_syscalls.h"
#include "runtime/sdk/libc/console_output.h"
#include "runtime/sdk/cdvd/cd_handlers.h"
#include "runtime/sdk/mc/mc_handlers.h"
#include "runtime/sdk/gs/gs_handlers.h"
#include "runtime/sdk/pad/pad_handlers.h"
#include "runtime/sdk/ipu/ipu_handlers.h"
#include "runtime/sdk/mpeg/mpeg_handlers.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>
#include <utility>
#include <vector>

using namespace ps2_syscalls;

namespace {

// SDK functions whose handlers the runtime does not have yet answer as unimplemented stubs, each under its
// own name.
template <const auto& Names, size_t I>
void named_stub(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    // The name is part of the template arguments because a GuestFunction has no room for extra
    // data. Only the bare pointer from data() is passed on, so the entries in the name lists have
    // to be NUL-terminated, as string literals are.
    warn_unimplemented_stub(Names[I].data(), rdram, ctx, runtime);
}

// Expands the index pack into one named_stub instance per position, so element i of the result
// belongs to Names[i]. The HandlerMap constructor depends on this pairing when it walks a name
// list and its stub array with the same index. Adding a name to a list creates its stub without
// any edit here.
template <const auto& Names, size_t... I>
constexpr std::array<GuestFunction, sizeof...(I)> make_stubs(std::index_sequence<I...>) {
    return {&named_stub<Names, I>...};
}

// The two arrays serve twice: they give the maps their first entries, and resolve_hle_handler
// searches them later to recognise a stub by its address. They must therefore keep holding exactly
// the pointers that were put into the maps.
constexpr auto kKernelStubs =
    make_stubs<kKernelHandlerNames>(std::make_index_sequence<kKernelHandlerNames.size()>{});
// A name present in both lists gets two different stubs, one per array, since the list is a
// template argument as well. That is why the stub test has to search both arrays.
constexpr auto kSdkStubs = make_stubs<kSdkHandlerNames>(std::make_index_sequence<kSdkHandlerNames.size()>{});

// These names answer with ZeroResult and count as implemented: that handler is not in the stub
// arrays, so run_named_handler calls it without a warning. A name added here must also be in the
// kernel or SDK list, or binding it has no effect. A row for the same name in kImplemented or in
// an SDK group replaces the constant answer.
constexpr std::string_view kZeroResultNames[] = {
    "FlushCache",
    "iFlushCache",
    "ResetEE",
    "SetMemoryMode",
    "InitAlarm",
    "EnableCache",
    "DisableCache",
    "malloc_extend_top",
    "malloc_trim_r",
    "sceDevVif0Reset",
    "sceDevVu0Reset",
    "sceIDC",
    "sceSDC",
    "mcCallMessageTypeSe",
    "mcDispFileName",
    "mcDispFileNumber",
    "mcDispWindowCurSol",
    "mcDispWindowFoundtion",
    "mcDisplayFileSelectWindow",
    "mcDisplaySelectFileInfo",
    "mcDisplaySelectFileInfoMesCount",
    "mcGetPortSelectDirInfo",
    "mcSetStringSaveFile",
    "mcSetTyepWriteMode",
    "mceGetInfoApdx",
    "mceIntrReadFixAlign",
    "mceStorePwd",
    "sceCdCallback",
    "sceCdDelayThread",
    "sceCdSync",
    "sceCdSyncS",
    "sceFsInit",
    "sceFsReset",
    "sceGsResetPath",
    "sceGsSetDefClear",
    "sceIpuRestartDMA",
    "sceIpuStopDMA",
    "sceIpuSync",
    "sceMcChangeThreadPriority",
    "sceMpegDispCenterOffX",
    "sceMpegDispCenterOffY",
    "sceMpegResetDefaultPtsGap",
    "sceMpegSetDefaultPtsGap",
    "scePadInfoComb",
    "scePadSetWarningLevel",
    "sceSSyn_SetOutputMode",
    "sceSifExecRequest",
    "sceSifExitRpc",
    "sceSifGetNextRequest",
    "sceSifInitIopHeap",
    "sceSifLoadFileReset",
    "sceSifLoadIopHeap",
    "sceSifRpcLoop",
    "sceSifSetDChain",
    "isceSifSetDChain",
    "sceSifStopDma",
    "sceSifWriteBackDCache",
    "sceVpu0Reset",
};
// The same rules hold here as for the zero names, with OneResult as the answer. This table is
// applied after the zero names, so a name entered in both would end up returning one.
constexpr std::string_view kOneResultNames[] = {
    "getpid",
    "mcCreateFileSelectWindow",
    "sceCdApplyNCmd",
    "sceCdBreak",
    "sceCdChangeThreadPriority",
    "sceCdInitEeCB",
    "sceCdPause",
    "sceCdStandby",
    "sceCdStop",
    "sceCdStream",
    "sceMcGetSlotMax",
    "sceMpegClearRefBuff",
    "scePadSetVrefParam",
    "sceSifIsAliveIop",
    "sceSifSyncIop",
};

// Gives the second name a function of its own to use as a template argument in kImplemented. It
// calls SifLoadElfPart directly, without called_as_function, because the table row already adds
// that wrapper around this function; adding it here too would apply it twice.
void sceSifLoadElfPart(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    SifLoadElfPart(rdram, ctx, runtime);
}

// Handlers the runtime implements; every other listed name keeps its stub.
constexpr NamedHandler kImplemented[] = {
    {"InitThread", called_as_function<InitThread>},
    {"CreateThread", called_as_function<CreateThread>},
    {"DeleteThread", called_as_function<DeleteThread>},
    {"StartThread", called_as_function<StartThread>},
    {"ExitThread", called_as_function<ExitThread>},
    {"ExitDeleteThread", called_as_function<ExitDeleteThread>},
    {"TerminateThread", called_as_function<TerminateThread>},
    {"SuspendThread", called_as_function<SuspendThread>},
    {"ResumeThread", called_as_function<ResumeThread>},
    {"GetThreadId", called_as_function<GetThreadId>},
    {"ReferThreadStatus", called_as_function<ReferThreadStatus>},
    {"iReferThreadStatus", called_as_function<ReferThreadStatus>},
    {"SleepThread", called_as_function<SleepThread>},
    {"WakeupThread", called_as_function<WakeupThread>},
    {"iWakeupThread", called_as_function<iWakeupThread>},
    {"CancelWakeupThread", called_as_function<CancelWakeupThread>},
    {"iCancelWakeupThread", called_as_function<iCancelWakeupThread>},
    {"ChangeThreadPriority", called_as_function<ChangeThreadPriority>},
    {"iChangeThreadPriority", called_as_function<iChangeThreadPriority>},
    {"RotateThreadReadyQueue", called_as_function<RotateThreadReadyQueue>},
    {"iRotateThreadReadyQueue", called_as_function<iRotateThreadReadyQueue>},
    {"ReleaseWaitThread", called_as_function<ReleaseWaitThread>},
    {"iReleaseWaitThread", called_as_function<iReleaseWaitThread>},
    {"CreateSema", called_as_function<CreateSema>},
    {"DeleteSema", called_as_function<DeleteSema>},
    {"SignalSema", called_as_function<SignalSema>},
    {"iSignalSema", called_as_function<iSignalSema>},
    {"WaitSema", called_as_function<WaitSema>},
    {"PollSema", called_as_function<PollSema>},
    {"iPollSema", called_as_function<PollSema>},
    {"ReferSemaStatus", called_as_function<ReferSemaStatus>},
    {"iReferSemaStatus", called_as_function<ReferSemaStatus>},
    {"CreateEventFlag", called_as_function<CreateEventFlag>},
    {"DeleteEventFlag", called_as_function<DeleteEventFlag>},
    {"SetEventFlag", called_as_function<SetEventFlag>},
    {"iSetEventFlag", called_as_function<iSetEventFlag>},
    {"ClearEventFlag", called_as_function<ClearEventFlag>},
    {"iClearEventFlag", called_as_function<ClearEventFlag>},
    {"WaitEventFlag", called_as_function<WaitEventFlag>},
    {"PollEventFlag", called_as_function<PollEventFlag>},
    {"iPollEventFlag", called_as_function<PollEventFlag>},
    {"ReferEventFlagStatus", called_as_function<ReferEventFlagStatus>},
    {"iReferEventFlagStatus", called_as_function<ReferEventFlagStatus>},
    {"SetAlarm", called_as_function<SetAlarm>},
    {"iSetAlarm", called_as_function<SetAlarm>},
    {"CancelAlarm", called_as_function<ReleaseAlarm>},
    {"iCancelAlarm", called_as_function<ReleaseAlarm>},
    {"ReleaseAlarm", called_as_function<ReleaseAlarm>},
    {"iReleaseAlarm", called_as_function<ReleaseAlarm>},
    {"AddIntcHandler", called_as_function<AddIntcHandler>},
    {"AddIntcHandler2", called_as_function<AddIntcHandler>},
    {"RemoveIntcHandler", called_as_function<RemoveIntcHandler>},
    {"AddDmacHandler", called_as_function<AddDmacHandler>},
    {"AddDmacHandler2", called_as_function<AddDmacHandler>},
    {"RemoveDmacHandler", called_as_function<RemoveDmacHandler>},
    {"EnableIntc", called_as_function<EnableIntc>},
    {"iEnableIntc", called_as_function<EnableIntc>},
    {"DisableIntc", called_as_function<DisableIntc>},
    {"iDisableIntc", called_as_function<DisableIntc>},
    {"EnableDmac", called_as_function<EnableDmac>},
    {"iEnableDmac", called_as_function<EnableDmac>},
    {"DisableDmac", called_as_function<DisableDmac>},
    {"iDisableDmac", called_as_function<DisableDmac>},
    {"SetGsCrt", called_as_function<GsSetCrt>},
    {"GsSetCrt", called_as_function<GsSetCrt>},
    {"GsGetIMR", called_as_function<GsGetIMR>},
    {"iGsGetIMR", called_as_function<GsGetIMR>},
    {"GsPutIMR", called_as_function<GsPutIMR>},
    {"iGsPutIMR", called_as_function<GsPutIMR>},
    {"SetVSyncFlag", called_as_function<SetVSyncFlag>},
    {"SetSyscall", called_as_function<SetSyscall>},
    {"GsSetVideoMode", called_as_function<GsSetVideoMode>},
    {"GetOsdConfigParam", called_as_function<GetOsdConfigParam>},
    {"SetOsdConfigParam", called_as_function<SetOsdConfigParam>},
    {"GetOsdConfigParam2", called_as_function<GetOsdConfigParam2>},
    {"SetOsdConfigParam2", called_as_function<SetOsdConfigParam2>},
    {"SifLoadElfPart", called_as_function<SifLoadElfPart>},
    {"sceSifLoadElf", called_as_function<sceSifLoadElf>},
    {"sceSifLoadElfPart", called_as_function<sceSifLoadElfPart>},
    {"sceSifLoadModuleBuffer", called_as_function<sceSifLoadModuleBuffer>},
    {"SifLoadModule", called_as_function<SifLoadModule>},
    {"sceSifLoadModule", called_as_function<SifLoadModule>},
    {"SifStopModule", called_as_function<SifStopModule>},
    {"SetupThread", called_as_function<SetupThread>},
    {"EndOfHeap", called_as_function<EndOfHeap>},
    {"GetMemorySize", called_as_function<GetMemorySize>},
    {"InitTLB", called_as_function<InitTLB>},
    {"Deci2Call", NoEffect},
    {"__malloc_lock", NoEffect},
    {"__malloc_unlock", NoEffect},
    {"QueryBootMode", called_as_function<QueryBootMode>},
    {"GetThreadTLS", called_as_function<GetThreadTLS>},
    {"Copy", called_as_function<Copy>},
    {"GetEntryAddress", called_as_function<GetEntryAddress>},
    {"RegisterExitHandler", called_as_function<RegisterExitHandler>},
    {"puts", called_as_function<ps2_syscalls::puts>},
    {"sceSifAddCmdHandler", called_as_function<sceSifAddCmdHandler>},
    {"sceSifCmdIntrHdlr", called_as_function<sceSifCmdIntrHdlr>},
    {"sceSifDmaStat", called_as_function<sceSifDmaStat>},
    {"sceSifGetReg", called_as_function<sceSifGetReg>},
    {"sceSifSetReg", called_as_function<sceSifSetReg>},
    {"sceSifSetDma", called_as_function<sceSifSetDma>},
    {"printf", called_as_function<ps2_stubs::printf>},
    {"scePrintf", called_as_function<ps2_stubs::scePrintf>},
    {"sprintf", called_as_function<ps2_stubs::sprintf>},
    {"snprintf", called_as_function<ps2_stubs::snprintf>},
    {"vsprintf", called_as_function<ps2_stubs::vsprintf>},
    {"isceSifSetDma", called_as_function<sceSifSetDma>},
    {"sceSifGetOtherData", called_as_function<sceSifGetOtherData>},
    {"sceSifAllocIopHeap", called_as_function<sceSifAllocIopHeap>},
    {"sceSifAllocSysMemory", called_as_function<sceSifAllocSysMemory>},
    {"sceSifFreeIopHeap", called_as_function<sceSifFreeIopHeap>},
    {"sceSifResetIop", called_as_function<sceSifResetIop>},
    {"sceSifRebootIop", called_as_function<sceSifResetIop>},
    {"sceSifFreeSysMemory", called_as_function<sceSifFreeIopHeap>},
    {"sceCdInit", called_as_function<ps2_stubs::sceCdInit>},
    {"sceCdStatus", called_as_function<ps2_stubs::sceCdStatus>},
    {"sceCdDiskReady", called_as_function<ps2_stubs::sceCdDiskReady>},
    {"sceCdNcmdDiskReady", called_as_function<ps2_stubs::sceCdDiskReady>},
    {"sceCdGetDiskType", called_as_function<ps2_stubs::sceCdGetDiskType>},
    {"sceCdGetError", called_as_function<ps2_stubs::sceCdGetError>},
    {"sceCdGetReadPos", called_as_function<ps2_stubs::sceCdGetReadPos>},
    {"sceCdMmode", called_as_function<ps2_stubs::sceCdMmode>},
    {"sceCdTrayReq", called_as_function<ps2_stubs::sceCdTrayReq>},
    {"sceCdGetToc", called_as_function<ps2_stubs::sceCdGetToc>},
    {"sceCdIntToPos", called_as_function<ps2_stubs::sceCdIntToPos>},
    {"sceCdPosToInt", called_as_function<ps2_stubs::sceCdPosToInt>},
    {"sceCdReadClock", called_as_function<ps2_stubs::sceCdReadClock>},
    {"sceCdRead", called_as_function<ps2_stubs::sceCdRead>},
    {"sceCdReadIOPm", called_as_function<ps2_stubs::sceCdRead>},
    {"sceCdReadChain", called_as_function<ps2_stubs::sceCdReadChain>},
    {"sceCdSearchFile", called_as_function<ps2_stubs::sceCdSearchFile>},
    {"sceCdSeek", called_as_function<ps2_stubs::sceCdSeek>},
    {"sceCdStSeek", called_as_function<ps2_stubs::sceCdSeek>},
    {"sceCdStSeekF", called_as_function<ps2_stubs::sceCdSeek>},
    {"sceCdStInit", called_as_function<ps2_stubs::sceCdStInit>},
    {"sceCdStStart", called_as_function<ps2_stubs::sceCdStStart>},
    {"sceCdStRead", called_as_function<ps2_stubs::sceCdStRead>},
    {"sceCdStStat", called_as_function<ps2_stubs::sceCdStStat>},
    {"sceCdStPause", called_as_function<ps2_stubs::sceCdStPause>},
    {"sceCdStResume", called_as_function<ps2_stubs::sceCdStResume>},
    {"sceCdStStop", called_as_function<ps2_stubs::sceCdStStop>},
    {"sceMcInit", called_as_function<ps2_stubs::sceMcInit>},
    {"sceMcEnd", called_as_function<ps2_stubs::sceMcEnd>},
    {"sceMcGetInfo", called_as_function<ps2_stubs::sceMcGetInfo>},
    {"sceMcOpen", called_as_function<ps2_stubs::sceMcOpen>},
    {"sceMcClose", called_as_function<ps2_stubs::sceMcClose>},
    {"sceMcSeek", called_as_function<ps2_stubs::sceMcSeek>},
    {"sceMcRead", called_as_function<ps2_stubs::sceMcRead>},
    {"sceMcWrite", called_as_function<ps2_stubs::sceMcWrite>},
    {"sceMcFlush", called_as_function<ps2_stubs::sceMcFlush>},
    {"sceMcChdir", called_as_function<ps2_stubs::sceMcChdir>},
    {"sceMcGetDir", called_as_function<ps2_stubs::sceMcGetDir>},
    {"sceMcSetFileInfo", called_as_function<ps2_stubs::sceMcSetFileInfo>},
    {"sceMcDelete", called_as_function<ps2_stubs::sceMcDelete>},
    {"sceMcFormat", called_as_function<ps2_stubs::sceMcFormat>},
    {"sceMcUnformat", called_as_function<ps2_stubs::sceMcUnformat>},
    {"sceMcMkdir", called_as_function<ps2_stubs::sceMcMkdir>},
    {"sceMcRename", called_as_function<ps2_stubs::sceMcRename>},
    {"sceMcGetEntSpace", called_as_function<ps2_stubs::sceMcGetEntSpace>},
    {"sceMcSync", called_as_function<ps2_stubs::sceMcSync>},
    {"mcGetConfigCapacitySize", called_as_function<ps2_stubs::mcGetConfigCapacitySize>},
    {"mcGetFreeCapacitySize", called_as_function<ps2_stubs::mcGetFreeCapacitySize>},
    {"mcGetIconCapacitySize", called_as_function<ps2_stubs::mcGetIconCapacitySize>},
    {"mcGetIconFileCapacitySize", called_as_function<ps2_stubs::mcGetIconFileCapacitySize>},
    {"mcGetSaveFileCapacitySize", called_as_function<ps2_stubs::mcGetSaveFileCapacitySize>},
    {"mcGetStringEnd", called_as_function<ps2_stubs::mcGetStringEnd>},
    {"mcGetFileSelectWindowCursol", called_as_function<ps2_stubs::mcGetFileSelectWindowCursol>},
    {"mcSetFileSelectWindowCursol", called_as_function<ps2_stubs::mcSetFileSelectWindowCursol>},
    {"mcMoveFileSelectWindowCursor", called_as_function<ps2_stubs::mcMoveFileSelectWindowCursor>},
    {"mcSetFileSelectWindowCursolInit", called_as_function<ps2_stubs::mcSetFileSelectWindowCursolInit>},
    {"mcSelectFileInfoInit", called_as_function<ps2_stubs::mcSelectFileInfoInit>},
    {"sceGsResetGraph", called_as_function<ps2_stubs::sceGsResetGraph>},
    {"sceGsGetGParam", called_as_function<ps2_stubs::sceGsGetGParam>},
    {"sceGszbufaddr", called_as_function<ps2_stubs::sceGszbufaddr>},
    {"sceGsSetDefDispEnv", called_as_function<ps2_stubs::sceGsSetDefDispEnv>},
    {"sceGsSetDefDrawEnv", called_as_function<ps2_stubs::sceGsSetDefDrawEnv>},
    {"sceGsSetDefDrawEnv2", called_as_function<ps2_stubs::sceGsSetDefDrawEnv2>},
    {"sceGsSetDefDBuff", called_as_function<ps2_stubs::sceGsSetDefDBuff>},
    {"sceGsSetDefDBuffDc", called_as_function<ps2_stubs::sceGsSetDefDBuffDc>},
    {"sceGsPutDispEnv", called_as_function<ps2_stubs::sceGsPutDispEnv>},
    {"sceGsPutDrawEnv", called_as_function<ps2_stubs::sceGsPutDrawEnv>},
    {"sceGsSwapDBuff", called_as_function<ps2_stubs::sceGsSwapDBuff>},
    {"sceGsSwapDBuffDc", called_as_function<ps2_stubs::sceGsSwapDBuffDc>},
    {"sceGsSetDefLoadImage", called_as_function<ps2_stubs::sceGsSetDefLoadImage>},
    {"sceGsExecLoadImage", called_as_function<ps2_stubs::sceGsExecLoadImage>},
    {"sceGsExecStoreImage", called_as_function<ps2_stubs::sceGsExecStoreImage>},
    {"sceGsSyncPath", called_as_function<ps2_stubs::sceGsSyncPath>},
    {"sceGsSyncV", called_as_function<ps2_stubs::sceGsSyncV>},
    {"sceGsSyncVCallback", called_as_function<ps2_stubs::sceGsSyncVCallback>},
    {"sceGsSetDefStoreImage", called_as_function<ps2_stubs::sceGsSetDefLoadImage>},
    {"scePadPortOpen", called_as_function<ps2_stubs::scePadPortOpen>},
    {"scePadPortClose", called_as_function<ps2_stubs::scePadPortClose>},
    {"scePadRead", called_as_function<ps2_stubs::scePadRead>},
    {"scePadGetState", called_as_function<ps2_stubs::scePadGetState>},
    {"scePadGetReqState", called_as_function<ps2_stubs::scePadGetReqState>},
    {"scePadSetReqState", called_as_function<ps2_stubs::scePadSetReqState>},
    {"scePadStateIntToStr", called_as_function<ps2_stubs::scePadStateIntToStr>},
    {"scePadReqIntToStr", called_as_function<ps2_stubs::scePadReqIntToStr>},
    {"scePadInfoMode", called_as_function<ps2_stubs::scePadInfoMode>},
    {"scePadSetMainMode", called_as_function<ps2_stubs::scePadSetMainMode>},
    {"scePadInfoPressMode", called_as_function<ps2_stubs::scePadInfoPressMode>},
    {"scePadEnterPressMode", called_as_function<ps2_stubs::scePadEnterPressMode>},
    {"scePadExitPressMode", called_as_function<ps2_stubs::scePadExitPressMode>},
    {"scePadSetButtonInfo", called_as_function<ps2_stubs::scePadSetButtonInfo>},
    {"scePadGetButtonMask", called_as_function<ps2_stubs::scePadGetButtonMask>},
    {"scePadInfoAct", called_as_function<ps2_stubs::scePadInfoAct>},
    {"scePadSetActAlign", called_as_function<ps2_stubs::scePadSetActAlign>},
    {"scePadSetActDirect", called_as_function<ps2_stubs::scePadSetActDirect>},
    {"scePadGetPortMax", called_as_function<ps2_stubs::scePadGetPortMax>},
    {"scePadGetSlotMax", called_as_function<ps2_stubs::scePadGetSlotMax>},
    {"scePadGetFrameCount", called_as_function<ps2_stubs::scePadGetFrameCount>},
    {"scePadGetModVersion", called_as_function<ps2_stubs::scePadGetModVersion>},
    {"scePadGetDmaStr", called_as_function<ps2_stubs::scePadGetDmaStr>},
    {"scePadInit", called_as_function<ps2_stubs::scePadInit>},
    {"scePadInit2", called_as_function<ps2_stubs::scePadInit>},
    {"scePadEnd", called_as_function<ps2_stubs::scePadInit>},
    {"sceIpuInit", called_as_function<ps2_stubs::sceIpuInit>},
    {"sceIoctl", called_as_function<ps2_stubs::sceIoctl>},
    {"builtin_set_imask", called_as_function<ps2_stubs::builtin_set_imask>},
};

// Names of one SDK function that share its handler.
const std::vector<std::vector<std::string_view>> kSharedHandlerGroups = {
    {"sceRpcGetPacket", "DmaAddr", "sceSifGetIopAddr"},
    {"close", "sceClose"},
    {"lseek", "sceLseek"},
    {"open", "sceOpen"},
    {"read", "sceRead"},
    {"write", "sceWrite"},
    {"sceCdDiskReady", "sceCdNcmdDiskReady"},
    {"sceCdSeek", "sceCdStSeek", "sceCdStSeekF"},
    {"sceDmaSend", "sceDmaSendI", "sceDmaSendM"},
    {"sceDmaSync", "sceDmaSyncN"},
    {"sceGifPkTerminate", "sceVif1PkTerminate"},
    {"scePadEnd", "scePadInit"},
    {"sceSifFreeIopHeap", "sceSifFreeSysMemory"},
    {"sceSifRebootIop", "sceSifResetIop"},
};

// Holds the final name to handler bindings, complete once the constructor returns and only read
// afterwards. The keys are views that own no text, so the name lists behind them must outlive the
// map; they can, being usable as template arguments and therefore static.
struct HandlerMap {
    // The lists stay separate so that a lookup can prefer the kernel one. A name may be in both,
    // and bind then updates both entries, so the two do not drift apart after the stubs are
    // entered.
    std::unordered_map<std::string_view, GuestFunction> kernel, sdk;

    // Needs an exact name and tries no underscore variants. A name in neither list makes at()
    // throw std::out_of_range, so the first name of each shared group has to be listed; otherwise
    // building the map fails at the first lookup of any handler.
    GuestFunction lookup(std::string_view name) const {
        if (auto it = kernel.find(name); it != kernel.end()) return it->second;
        return sdk.at(name);
    }

    // The order of the steps is the precedence: stubs, shared groups, zero names, one names,
    // kImplemented, then the SDK groups. Moving a step changes which handler wins for a name that
    // several tables mention. Within one table the last row for a name wins.
    HandlerMap() {
        // The maps are filled from the lists before anything else because bind only replaces
        // entries and never adds them. If a list repeats a name, emplace keeps the first stub and
        // ignores the later one.
        for (size_t i = 0; i < kKernelHandlerNames.size(); ++i)
            kernel.emplace(kKernelHandlerNames[i], kKernelStubs[i]);
        for (size_t i = 0; i < kSdkHandlerNames.size(); ++i)
            sdk.emplace(kSdkHandlerNames[i], kSdkStubs[i]);
        // Overwrites the handler wherever the name is already listed and silently skips it where
        // it is not. A misspelt or unlisted table row therefore changes nothing and raises no
        // error, so a new handler needs its name in one of the lists as well as its row.
        auto bind = [this](std::string_view name, GuestFunction f) {
            if (auto it = kernel.find(name); it != kernel.end()) it->second = f;
            if (auto it = sdk.find(name); it != sdk.end()) it->second = f;
        };
        // At this point the maps still hold nothing but stubs, so a group shares the stub of its
        // first name, not a real handler. Later tables bind by single name: sceCdSeek, sceCdStSeek
        // and sceCdStSeekF each need a row in kImplemented, and a row for the first alone would
        // leave the other two on the shared stub.
        for (const auto& group : kSharedHandlerGroups) {
            // Copied by value before the loop, which also rebinds the first name itself. A member
            // left on this stub and called through its pointer is reported under the first name,
            // so sceLseek would be announced as lseek.
            const GuestFunction first = lookup(group.front());
            for (std::string_view n : group)
                bind(n, first);
        }
        for (std::string_view n : kZeroResultNames)
            bind(n, ZeroResult);
        for (std::string_view n : kOneResultNames)
            bind(n, OneResult);
        // Comes after the constant answers, so giving a name a real handler takes only a row in
        // kImplemented; its entry among the zero or one names may stay without effect.
        for (const NamedHandler& h : kImplemented)
            bind(h.name, h.handler);
        // Applied last, so a handler from an SDK group replaces a row of the same name in
        // kImplemented. Look here first when an edit to that table seems to do nothing.
        for (const std::span<const NamedHandler> group : sdk_group_handlers())
            for (const NamedHandler& h : group)
                bind(h.name, h.handler);
    }
};

// The map is built by the first call, and the language makes that initialization happen once even
// with several threads. It reads kSharedHandlerGroups, a vector constructed at program start, so
// the first call has to come after this file's globals are ready. The map is never changed later,
// which keeps the pointers returned by find_listed valid.
const HandlerMap& handler_map() {
    static const HandlerMap map;
    return map;
}

// One leading underscore is added or removed, never more.
const GuestFunction* find_listed(const std::unordered_map<std::string_view, GuestFunction>& list,
                                 std::string_view name) {
    // An empty name has to leave here, since front() below needs at least one character.
    if (name.empty()) return nullptr;
    // The exact spelling goes first, so a list that holds a name both with and without the
    // underscore gives each its own handler.
    if (auto it = list.find(name); it != list.end()) return &it->second;
    // Only one underscore comes off: __abc is tried as __abc and _abc, not as abc. The return
    // inside this branch keeps a name that already has an underscore from getting a second one
    // below.
    if (name.front() == '_') {
        if (auto it = list.find(name.substr(1)); it != list.end()) return &it->second;
        return nullptr;
    }
    // The string is needed only while find compares keys. The returned pointer refers to the
    // handler inside the map, so it stays valid after this local is destroyed.
    std::string prefixed = "_";
    prefixed += name;
    if (auto it = list.find(prefixed); it != list.end()) return &it->second;
    return nullptr;
}

} // namespace

// Finds the handler for a name and reports whether it was listed and whether it is still a stub.
// Both spellings are tried in the kernel list before the SDK list is touched, so a kernel entry
// abc answers for _abc even if the SDK list holds _abc exactly.
HleHandlerLookup resolve_hle_handler(std::string_view name) {
    const HandlerMap& map = handler_map();
    const GuestFunction* f = find_listed(map.kernel, name);
    if (!f) f = find_listed(map.sdk, name);
    // An unlisted name returns a null handler with found false, so callers must test found before
    // calling it.
    if (!f) return {nullptr, false, false};
    // Compares addresses and not names, so an alias that still shares the stub of its group is
    // recognised too. ZeroResult and OneResult are in neither array and count as real handlers.
    // Both arrays are searched linearly on each lookup, so frequent callers do better to keep the
    // result.
    const bool stub = std::find(kKernelStubs.begin(), kKernelStubs.end(), *f) != kKernelStubs.end() ||
                      std::find(kSdkStubs.begin(), kSdkStubs.end(), *f) != kSdkStubs.end();
    return {*f, true, stub};
}

// Looks the name up again on each call. The name must be a non-null, NUL-terminated string because
// it is turned into a string_view.
void run_named_handler(const char* name, uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    const HleHandlerLookup h = resolve_hle_handler(name);
    // Unlisted names and stubs share the path below. The stub itself is not called, so the warning
    // carries the name the caller used and not the one built into a stub that several aliases may
    // share.
    if (h.found && !h.stub) return h.handler(rdram, ctx, runtime);
    ps2_syscalls::warn_unimplemented_stub(name, rdram, ctx, runtime);
}

// Generated host slots of kernel calls that may switch threads.
namespace ps2_calls {
// The ps2_syscalls qualifier is needed: a plain InitThread would find this function itself. The
// handler is fixed at compile time, so rebinding the name in the tables does not reach this
// function, and the two have to be changed together.
void InitThread(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    called_as_function<ps2_syscalls::InitThread>(r, c, rt);
}
void StartThread(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    called_as_function<ps2_syscalls::StartThread>(r, c, rt);
}
// Uses the handler of the i-prefixed call and not that of RotateThreadReadyQueue, as its row in
// kImplemented does.
void iRotateThreadReadyQueue(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    called_as_function<ps2_syscalls::iRotateThreadReadyQueue>(r, c, rt);
}
void iWakeupThread(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    called_as_function<ps2_syscalls::iWakeupThread>(r, c, rt);
}
// Reaches the handler that blocks the calling thread on the vblank through the scheduler, with the
// same wrapper as its table row.
void sceGsSyncV(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    called_as_function<ps2_stubs::sceGsSyncV>(r, c, rt);
}
void sceIpuInit(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    called_as_function<ps2_stubs::sceIpuInit>(r, c, rt);
}
// This name has no row in kImplemented and no constant answer, so in the map only an SDK group can
// give it a real handler. This function calls the ps2_stubs handler whatever the map holds.
void sceMpegGetPicture(uint8_t* r, R5900Context* c, PS2Runtime* rt) {
    called_as_function<ps2_stubs::sceMpegGetPicture>(r, c, rt);
}
} // namespace ps2_calls
