/*
 * Maps a guest function name to a host handler. Two compile-time tables give each listed name a
 * stub that reports that name as unimplemented. On the first lookup HandlerMap fills one map for
 * kernel names and one for SDK names with these stubs, then overwrites entries in passes: shared
 * groups, fixed results, implemented handlers, with the later pass winning. resolve_hle_handler
 * searches the finished maps, which do not change after construction.
 */
#include "runtime/handler_names.h"

#include "runtime/handler_name_lists.h"
#include "runtime/ps2_syscalls.h"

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
    // A GuestFunction pointer carries no name, so each index gets its own instantiation with the
    // name built in. Only the pointer is passed on, without the length, so the listed names must
    // be null-terminated.
    warn_unimplemented_stub(Names[I].data(), rdram, ctx, runtime);
}

template <const auto& Names, size_t... I>
constexpr std::array<GuestFunction, sizeof...(I)> make_stubs(std::index_sequence<I...>) {
    return {&named_stub<Names, I>...};
}

// Must keep the length and order of kKernelHandlerNames, since HandlerMap pairs the two by index.
constexpr auto kKernelStubs =
    make_stubs<kKernelHandlerNames>(std::make_index_sequence<kKernelHandlerNames.size()>{});
constexpr auto kSdkStubs = make_stubs<kSdkHandlerNames>(std::make_index_sequence<kSdkHandlerNames.size()>{});

// These names get ZeroResult in place of their stub. An entry takes effect only if one of the two
// handler name lists also has it.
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
constexpr std::string_view kOneResultNames[] = {
    "getpid",
    "mcCheckReadStartConfigFile",
    "mcCheckReadStartSaveFile",
    "mcCheckWriteStartConfigFile",
    "mcCheckWriteStartSaveFile",
    "mcCreateConfigInit",
    "mcCreateFileSelectWindow",
    "mcCreateIconInit",
    "mcCreateSaveFileInit",
    "mcNewCreateConfigFile",
    "mcNewCreateIcon",
    "mcNewCreateSaveFile",
    "mcReadIconData",
    "mcReadStartConfigFile",
    "mcReadStartSaveFile",
    "mcSelectSaveFileCheck",
    "mcWriteIconData",
    "mcWriteStartConfigFile",
    "mcWriteStartSaveFile",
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

void sceSifLoadElfPart(uint8_t* rdram, R5900Context* ctx, PS2Runtime* runtime) {
    SifLoadElfPart(rdram, ctx, runtime);
}

// One handler may serve several names: PollSema answers both PollSema and iPollSema. If a name
// occurred twice in the table, the later row would win.
struct NamedHandler {
    std::string_view name;
    GuestFunction handler;
};

// Handlers the runtime implements; every other listed name keeps its stub.
constexpr NamedHandler kImplemented[] = {
    {"InitThread", InitThread},
    {"CreateThread", CreateThread},
    {"DeleteThread", DeleteThread},
    {"StartThread", StartThread},
    {"ExitThread", ExitThread},
    {"ExitDeleteThread", ExitDeleteThread},
    {"TerminateThread", TerminateThread},
    {"SuspendThread", SuspendThread},
    {"ResumeThread", ResumeThread},
    {"GetThreadId", GetThreadId},
    {"ReferThreadStatus", ReferThreadStatus},
    {"iReferThreadStatus", ReferThreadStatus},
    {"SleepThread", SleepThread},
    {"WakeupThread", WakeupThread},
    {"iWakeupThread", iWakeupThread},
    {"CancelWakeupThread", CancelWakeupThread},
    {"iCancelWakeupThread", iCancelWakeupThread},
    {"ChangeThreadPriority", ChangeThreadPriority},
    {"iChangeThreadPriority", iChangeThreadPriority},
    {"RotateThreadReadyQueue", RotateThreadReadyQueue},
    {"iRotateThreadReadyQueue", iRotateThreadReadyQueue},
    {"ReleaseWaitThread", ReleaseWaitThread},
    {"iReleaseWaitThread", iReleaseWaitThread},
    {"CreateSema", CreateSema},
    {"DeleteSema", DeleteSema},
    {"SignalSema", SignalSema},
    {"iSignalSema", iSignalSema},
    {"WaitSema", WaitSema},
    {"PollSema", PollSema},
    {"iPollSema", PollSema},
    {"ReferSemaStatus", ReferSemaStatus},
    {"iReferSemaStatus", ReferSemaStatus},
    {"CreateEventFlag", CreateEventFlag},
    {"DeleteEventFlag", DeleteEventFlag},
    {"SetEventFlag", SetEventFlag},
    {"iSetEventFlag", iSetEventFlag},
    {"ClearEventFlag", ClearEventFlag},
    {"iClearEventFlag", ClearEventFlag},
    {"WaitEventFlag", WaitEventFlag},
    {"PollEventFlag", PollEventFlag},
    {"iPollEventFlag", PollEventFlag},
    {"ReferEventFlagStatus", ReferEventFlagStatus},
    {"iReferEventFlagStatus", ReferEventFlagStatus},
    {"SetAlarm", SetAlarm},
    {"iSetAlarm", SetAlarm},
    {"CancelAlarm", ReleaseAlarm},
    {"iCancelAlarm", ReleaseAlarm},
    {"ReleaseAlarm", ReleaseAlarm},
    {"iReleaseAlarm", ReleaseAlarm},
    {"AddIntcHandler", AddIntcHandler},
    {"AddIntcHandler2", AddIntcHandler},
    {"RemoveIntcHandler", RemoveIntcHandler},
    {"AddDmacHandler", AddDmacHandler},
    {"AddDmacHandler2", AddDmacHandler},
    {"RemoveDmacHandler", RemoveDmacHandler},
    {"EnableIntc", EnableIntc},
    {"iEnableIntc", EnableIntc},
    {"DisableIntc", DisableIntc},
    {"iDisableIntc", DisableIntc},
    {"EnableDmac", EnableDmac},
    {"iEnableDmac", EnableDmac},
    {"DisableDmac", DisableDmac},
    {"iDisableDmac", DisableDmac},
    {"SetGsCrt", GsSetCrt},
    {"GsSetCrt", GsSetCrt},
    {"GsGetIMR", GsGetIMR},
    {"iGsGetIMR", GsGetIMR},
    {"GsPutIMR", GsPutIMR},
    {"iGsPutIMR", GsPutIMR},
    {"SetVSyncFlag", SetVSyncFlag},
    {"SetSyscall", SetSyscall},
    {"GsSetVideoMode", GsSetVideoMode},
    {"GetOsdConfigParam", GetOsdConfigParam},
    {"SetOsdConfigParam", SetOsdConfigParam},
    {"GetOsdConfigParam2", GetOsdConfigParam2},
    {"SetOsdConfigParam2", SetOsdConfigParam2},
    {"SifLoadElfPart", SifLoadElfPart},
    {"sceSifLoadElf", sceSifLoadElf},
    {"sceSifLoadElfPart", sceSifLoadElfPart},
    {"sceSifLoadModuleBuffer", sceSifLoadModuleBuffer},
    {"SetupThread", SetupThread},
    {"EndOfHeap", EndOfHeap},
    {"GetMemorySize", GetMemorySize},
    {"InitTLB", InitTLB},
    {"Deci2Call", NoEffect},
    {"__malloc_lock", NoEffect},
    {"__malloc_unlock", NoEffect},
    {"QueryBootMode", QueryBootMode},
    {"GetThreadTLS", GetThreadTLS},
    {"Copy", Copy},
    {"GetEntryAddress", GetEntryAddress},
    {"RegisterExitHandler", RegisterExitHandler},
    {"puts", ps2_syscalls::puts},
    {"sceSifAddCmdHandler", sceSifAddCmdHandler},
    {"sceSifCmdIntrHdlr", sceSifCmdIntrHdlr},
    {"sceSifDmaStat", sceSifDmaStat},
    {"sceSifGetReg", sceSifGetReg},
    {"sceSifSetReg", sceSifSetReg},
};

// Names of one SDK function that share its handler.
const std::vector<std::vector<std::string_view>> kSharedHandlerGroups = {
    {"sceRpcGetPacket", "DmaAddr", "sceSifGetIopAddr"},
    {"close", "sceClose"},
    {"fstat", "stat"},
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

// Keeps the two lists apart so that a search can go through the kernel spellings before it turns
// to the SDK. A name in both lists has an entry in each. The keys are views, so the text of the
// names must outlive the map.
struct HandlerMap {
    std::unordered_map<std::string_view, GuestFunction> kernel, sdk;

    // Prefers the kernel entry. The name must be in one of the lists, or at() throws
    // std::out_of_range and the construction of the map fails.
    GuestFunction lookup(std::string_view name) const {
        if (auto it = kernel.find(name); it != kernel.end()) return it->second;
        return sdk.at(name);
    }

    HandlerMap() {
        // Stubs go in first because bind only replaces existing entries.
        for (size_t i = 0; i < kKernelHandlerNames.size(); ++i)
            kernel.emplace(kKernelHandlerNames[i], kKernelStubs[i]);
        for (size_t i = 0; i < kSdkHandlerNames.size(); ++i)
            sdk.emplace(kSdkHandlerNames[i], kSdkStubs[i]);
        // Replaces the handler in whichever maps hold the name and never inserts. A name missing
        // from both lists is dropped without a message, so a new handler needs its name in a list
        // as well as in kImplemented.
        auto bind = [this](std::string_view name, GuestFunction f) {
            if (auto it = kernel.find(name); it != kernel.end()) it->second = f;
            if (auto it = sdk.find(name); it != sdk.end()) it->second = f;
        };
        // Gives the whole group the handler its first name has at this point, which is still a
        // stub. A handler bound to one member in a later pass reaches that member alone.
        for (const auto& group : kSharedHandlerGroups) {
            const GuestFunction first = lookup(group.front());
            for (std::string_view n : group)
                bind(n, first);
        }
        for (std::string_view n : kZeroResultNames)
            bind(n, ZeroResult);
        for (std::string_view n : kOneResultNames)
            bind(n, OneResult);
        for (const NamedHandler& h : kImplemented)
            bind(h.name, h.handler);
    }
};

// Built on the first call; a function-local static is initialised once even when threads race.
// That first call has to come after kSharedHandlerGroups is constructed at program start, because
// the constructor reads it.
const HandlerMap& handler_map() {
    static const HandlerMap map;
    return map;
}

// One leading underscore is added or removed, never more.
const GuestFunction* find_listed(const std::unordered_map<std::string_view, GuestFunction>& list,
                                 std::string_view name) {
    // front() on an empty view is undefined, so the empty name leaves here.
    if (name.empty()) return nullptr;
    if (auto it = list.find(name); it != list.end()) return &it->second;
    // The exact spelling was tried above. _open falls back to open, but not on to __open.
    if (name.front() == '_') {
        if (auto it = list.find(name.substr(1)); it != list.end()) return &it->second;
        return nullptr;
    }
    // open falls back to _open. The returned pointer refers to the map's value, not to this local
    // string, so it outlives the string.
    std::string prefixed = "_";
    prefixed += name;
    if (auto it = list.find(prefixed); it != list.end()) return &it->second;
    return nullptr;
}

} // namespace

// found says that the name is listed, not that it is implemented: a stub also comes back with
// found true. Since both kernel spellings are tried first, a kernel _name wins over an exact SDK
// name.
HleHandlerLookup resolve_hle_handler(std::string_view name) {
    const HandlerMap& map = handler_map();
    if (const GuestFunction* f = find_listed(map.kernel, name)) return {*f, true};
    if (const GuestFunction* f = find_listed(map.sdk, name)) return {*f, true};
    return {nullptr, false};
}
