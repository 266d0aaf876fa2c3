#pragma once

#include "common/ConfigServices.h"
#include "common/Types.h"

#include <array>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

class SettingsInterface;
class SettingsWrapper;

enum class GSRendererType : s8 {
    Auto = -1,
    DX11 = 3,
    Null = 11,
    OGL = 12,
    SW = 13,
    VK = 14,
    DX12 = 15,
    Metal = 17,
};

enum class AspectRatioType : u8 {
    Stretch = 0,
    RAuto4_3_3_2 = 1,
    R4_3 = 2,
    R16_9 = 3,
    R10_7 = 4,
};

// Every setting of the emulator core; one global instance, EmuConfig.
struct ZamrixConfig {
    struct FPControlRegister {
        u32 bitmask;

        bool DenormalsAreZero() const { return (bitmask >> 6) & 1; }
        bool FlushToZero() const { return (bitmask >> 15) & 1; }
        u32 RoundingMode() const { return (bitmask >> 13) & 3; }
        void SetDenormalsAreZero(bool on) { bitmask = (bitmask & ~(1u << 6)) | (u32(on) << 6); }
        void SetFlushToZero(bool on) { bitmask = (bitmask & ~(1u << 15)) | (u32(on) << 15); }
        void SetRoundingMode(u32 mode) { bitmask = (bitmask & ~(3u << 13)) | ((mode & 3) << 13); }
        bool operator==(const FPControlRegister&) const = default;
    };

    struct RecompilerOptions {
        union {
            u32 bitset;
            struct {
                u32 EnableEE : 1, EnableIOP : 1, EnableVU0 : 1, EnableVU1 : 1, vu0Overflow : 1,
                    vu0ExtraOverflow : 1, vu0SignOverflow : 1, vu0Underflow : 1, vu1Overflow : 1,
                    vu1ExtraOverflow : 1, vu1SignOverflow : 1, vu1Underflow : 1, fpuOverflow : 1,
                    fpuExtraOverflow : 1, fpuFullMode : 1, EnableEECache : 1, EnableFastmem : 1,
                    PauseOnTLBMiss : 1;
            };
        };

        RecompilerOptions();
        void LoadSave(SettingsWrapper& wrap);
        u32 GetEEClampMode() const;
        u32 GetVU0ClampMode() const;
        bool operator==(const RecompilerOptions& other) const { return bitset == other.bitset; }
    };

    struct CpuOptions {
        union {
            u32 bitset;
            struct {
                u32 ExtraMemory : 1;
            };
        };
        RecompilerOptions Recompiler;
        FPControlRegister FPUFPCR;
        FPControlRegister FPUDivFPCR;
        FPControlRegister VU0FPCR;
        FPControlRegister VU1FPCR;

        CpuOptions();
        void LoadSave(SettingsWrapper& wrap);
        // ExtraMemory is not compared.
        bool operator==(const CpuOptions& other) const;
        bool operator!=(const CpuOptions& other) const { return !(*this == other); }
        static bool RecompilerSelectionChanged(const CpuOptions& a, const CpuOptions& b);
    };

    struct GSOptions {
        union {
            u64 bitset[2];
            struct {
                u64 ReservedBit0 : 1, VsyncEnable : 1, DisableMailboxPresentation : 1,
                    ExtendedUpscalingMultipliers : 1, pcrtc_antiblur : 1, disable_interlace_offset : 1,
                    pcrtc_offsets : 1, pcrtc_overscan : 1, IntegerScaling : 1, UseDebugDevice : 1,
                    UseDebugBlend : 1, UseBlitSwapChain : 1, DisableShaderCache : 1,
                    DisableFramebufferFetch : 1, DisableVertexShaderExpand : 1, SkipDuplicateFrames : 1,
                    OsdShowSpeed : 1, OsdShowFPS : 1, OsdShowVPS : 1, OsdShowResolution : 1,
                    OsdShowGSStats : 1, OsdShowCPU : 1, OsdShowGPU : 1, OsdShowGPUDebug : 1,
                    OsdShowGPUStats : 1, OsdShowIndicators : 1, OsdShowFrameTimes : 1,
                    OsdShowHardwareInfo : 1, OsdShowVersion : 1, OsdShowSettings : 1, OsdshowPatches : 1,
                    OsdShowInputs : 1, OsdShowVideoCapture : 1, OsdShowInputRec : 1,
                    OsdShowTextureReplacements : 1, OsdBoldText : 1, HWSpinGPUForReadbacks : 1,
                    HWSpinCPUForReadbacks : 1, paltex : 1, autoflush_sw : 1, preload_frame_with_gs_data : 1,
                    mipmap : 1, hw_mipmap : 1, HWAccurateAlphaTest : 1, HWAA1 : 1, HWROV : 1,
                    HWROVLogging : 1, HWROVBarriersVK : 1, UserHacks : 1, UserHacks_align_sprite_X : 1,
                    UserHacks_CPU_FB_Conversion : 1, UserHacks_ReadTCOnClose : 1,
                    UserHacks_DisableDepthSupport : 1, UserHacks_DisablePartialInvalidation : 1,
                    UserHacks_Disable_Safe_Features : 1, UserHacks_DisableRenderFixes : 1,
                    UserHacks_merge_pp_sprite : 1, UserHacks_ForceEvenSpritePosition : 1,
                    UserHacks_NativePaletteDraw : 1, UserHacks_EstimateTextureRegion : 1,
                    UserHacks_DrawBuffering : 1, fxaa : 1, ShadeBoost : 1, DumpGSData : 1;
                u64 SaveRT : 1, SaveFrame : 1, SaveTexture : 1, SaveDepth : 1, SaveAlpha : 1, SaveInfo : 1,
                    SaveTransferImages : 1, SaveDrawStats : 1, SaveFrameStats : 1, SaveHWConfig : 1,
                    DumpReplaceableTextures : 1, DumpReplaceableMipmaps : 1, DumpTexturesWithFMVActive : 1,
                    DumpDirectTextures : 1, DumpPaletteTextures : 1, LoadTextureReplacements : 1,
                    LoadTextureReplacementsAsync : 1, PrecacheTextureReplacements : 1, EnableVideoCapture : 1,
                    EnableVideoCaptureParameters : 1, VideoCaptureAutoResolution : 1, EnableAudioCapture : 1,
                    EnableAudioCaptureParameters : 1, OrganizeScreenshotsByGame : 1,
                    OrganizeVideoCaptureByGame : 1;
            };
        };

        s32 VsyncQueueSize = 2;
        float FramerateNTSC = 59.94f;
        float FrameratePAL = 50.0f;
        u8 AspectRatio = 1;
        u8 FMVAspectRatioSwitch = 0;
        u8 deinterlace_mode = 0;
        u8 linear_present_mode = 1;
        float StretchY = 100.0f;
        s32 CropLeft = 0;
        s32 CropTop = 0;
        s32 CropRight = 0;
        s32 CropBottom = 0;
        float OsdScale = 100.0f;
        float OsdMargin = 10.0f;
        std::string OsdFontPath;
        u8 OsdMessagesPos = 1;
        u8 OsdPerformancePos = 3;
        s8 Renderer = -1;
        float upscale_multiplier = 1.0f;
        u8 accurate_blending_unit = 1;
        u8 filter = 2;
        u8 texture_preloading = 2;
        u8 GSDumpCompression = 2;
        u8 HWDownloadMode = 0;
        u8 CASMode = 0;
        u8 dithering_ps2 = 2;
        u8 MaxAnisotropy = 0;
        u8 TVShader = 0;
        s16 GetSkipCountFunctionId = -1;
        s16 BeforeDrawFunctionId = -1;
        s16 MoveHandlerFunctionId = -1;
        s32 UserHacks_SkipDraw_Start = 0;
        s32 UserHacks_SkipDraw_End = 0;
        u8 UserHacks_AutoFlushLevel = 0;
        u8 UserHacks_HalfPixelOffset = 0;
        s8 UserHacks_round_sprite_offset = 0;
        u8 UserHacks_native_scaling = 0;
        s32 UserHacks_TCOffsetX = 0;
        s32 UserHacks_TCOffsetY = 0;
        u8 UserHacks_CPUSpriteRenderBW = 0;
        u8 UserHacks_CPUSpriteRenderLevel = 0;
        u8 UserHacks_CPUCLUTRender = 0;
        u8 UserHacks_GPUTargetCLUTMode = 0;
        u8 UserHacks_TextureInsideRt = 0;
        u8 UserHacks_Limit24BitDepth = 0;
        u8 UserHacks_BilinearHack = 0;
        s8 TriFilter = -1;
        s8 OverrideTextureBarriers = -1;
        u8 DepthFeedbackMode = 1;
        u8 CASSharpness = 50;
        u8 ShadeBoost_Brightness = 50;
        u8 ShadeBoost_Contrast = 50;
        u8 ShadeBoost_Saturation = 50;
        u8 ShadeBoost_Gamma = 50;
        u8 png_compression_level = 1;
        u16 extrathreads = 2;
        u16 extrathreads_height = 4;
        s32 SaveDrawStart = 0;
        s32 SaveDrawCount = 5000;
        s32 SaveDrawBy = 1;
        s32 SaveFrameStart = 0;
        s32 SaveFrameCount = -1;
        s32 SaveFrameBy = 1;
        s8 ExclusiveFullscreenControl = -1;
        u8 ScreenshotSize = 0;
        u8 ScreenshotFormat = 0;
        s32 ScreenshotQuality = 90;
        std::string CaptureContainer = "mp4";
        std::string VideoCaptureCodec;
        std::string VideoCaptureFormat;
        std::string VideoCaptureParameters;
        std::string AudioCaptureCodec;
        std::string AudioCaptureParameters;
        s32 VideoCaptureBitrate = 6000;
        s32 VideoCaptureWidth = 640;
        s32 VideoCaptureHeight = 480;
        s32 AudioCaptureBitrate = 192;
        std::string Adapter;
        std::string HWDumpDirectory;
        std::string SWDumpDirectory;

        GSOptions();
        void LoadSave(SettingsWrapper& wrap);
        bool operator==(const GSOptions& other) const;
        bool operator!=(const GSOptions& other) const { return !(*this == other); }
        bool RestartOptionsAreEqual(const GSOptions& other) const;
        void MaskUserHacks();
        float MaskUpscalingHacks();
        bool UseHardwareRenderer() const;
        bool ShouldDump(s32 draw, s32 frame) const;
        static const char* GetRendererName(s32 renderer);
        static std::optional<bool> GetOptionalBool(s32 value);
    };

    struct SpeedhackOptions {
        union {
            u32 bitset;
            struct {
                u32 fastCDVD : 1, IntcStat : 1, WaitLoop : 1, vuFlagHack : 1, vuThread : 1, vu1Instant : 1;
            };
        };
        s8 EECycleRate = 0;
        u8 EECycleSkip = 0;

        SpeedhackOptions();
        void LoadSave(SettingsWrapper& wrap);
        void Set(u32 id, s32 value);
        bool operator==(const SpeedhackOptions& o) const {
            return bitset == o.bitset && EECycleRate == o.EECycleRate && EECycleSkip == o.EECycleSkip;
        }
        static const char* GetSpeedHackName(u32 id);
        static std::optional<u32> ParseSpeedHackName(std::string_view name);
    };

    struct GamefixOptions {
        static constexpr u32 COUNT = 18;
        u32 bitset = 0;

        void LoadSave(SettingsWrapper& wrap);
        void Set(u32 id, bool enabled);
        bool Get(u32 id) const { return id < COUNT && ((bitset >> id) & 1); }
        bool operator==(const GamefixOptions& o) const { return bitset == o.bitset; }
        static const char* GetGameFixName(u32 id);
    };

    struct ProfilerOptions {
        union {
            u32 bitset;
            struct {
                u32 Enabled : 1, RecBlocks_EE : 1, RecBlocks_IOP : 1, RecBlocks_VU0 : 1, RecBlocks_VU1 : 1;
            };
        };
        ProfilerOptions() : bitset(0xFFFFFFFEu) {}
        void LoadSave(SettingsWrapper& wrap);
        bool operator==(const ProfilerOptions& o) const { return bitset == o.bitset; }
    };

    struct DebugSymbolSource {
        std::string Name;
        bool ClearDuringAnalysis = false;
    };

    struct DebugExtraSymbolFile {
        std::string Path;
        std::string BaseAddress;
        std::string Condition;
    };

    struct DebugAnalysisOptions {
        u32 RunCondition = 1;
        bool GenerateSymbolsForIRXExports = true;
        bool AutomaticallySelectSymbolsToClear = true;
        std::vector<DebugSymbolSource> SymbolSources;
        bool ImportSymbolsFromELF = true;
        bool ImportSymbolsFromELFUnused = true;
        bool DemangleSymbols = true;
        bool DemangleParameters = true;
        std::vector<DebugExtraSymbolFile> ExtraSymbolFiles;
        u32 FunctionScanMode = 0;
        bool CustomFunctionScanRange = false;
        std::string FunctionScanStartAddress;
        std::string FunctionScanEndAddress;
        bool GenerateFunctionHashes = true;

        void LoadSave(SettingsWrapper& wrap);
    };

    struct FramerateOptions {
        union {
            u32 bitset;
            struct {
                u32 SyncToHostRefreshRate : 1, UseVSyncForTiming : 1;
            };
        };
        float NominalScalar = 1.0f;
        float TurboScalar = 2.0f;
        float SlomoScalar = 0.5f;

        FramerateOptions() : bitset(0) {}
        void LoadSave(SettingsWrapper& wrap);
        bool operator==(const FramerateOptions& o) const {
            return bitset == o.bitset && NominalScalar == o.NominalScalar && TurboScalar == o.TurboScalar &&
                   SlomoScalar == o.SlomoScalar;
        }
    };

    struct SPU2Options {
        union {
            u16 bitset;
            struct {
                u16 Global_Enable : 1, Show_Messages : 1, Show_Messages_Key_On_Off : 1,
                    Show_Messages_Voice_Off : 1, Show_Messages_DMA_Transfer : 1, Show_Messages_AutoDMA : 1,
                    Show_Messages_CacheStats : 1, Log_Register_Access : 1, Log_DMA_Transfers : 1,
                    Log_WAVE_Output : 1, Dump_Info : 1, Dump_Memory : 1, Dump_Regs : 1;
            };
        };
        u32 StandardVolume = 100;
        u32 FastForwardVolume = 100;
        bool OutputMuted = false;
        u8 Backend = 1;
        u8 SyncMode = 1;
        AudioStreamParameters StreamParameters;
        std::string DriverName;
        std::string DeviceName;

        SPU2Options() : bitset(0) {}
        void LoadSave(SettingsWrapper& wrap);
        static const char* GetSyncModeName(u8 mode);
    };

    struct DEV9Options {
        struct HostEntry {
            std::string Url;
            std::string Desc;
            std::array<u8, 4> Address{};
            bool Enabled = false;
            bool operator==(const HostEntry&) const = default;
        };

        bool EthEnable = false;
        s32 EthApi = 0;
        std::string EthDevice;
        bool EthLogDHCP = false;
        bool EthLogDNS = false;
        bool InterceptDHCP = false;
        std::array<u8, 4> PS2IP{};
        std::array<u8, 4> Mask{};
        std::array<u8, 4> Gateway{};
        std::array<u8, 4> DNS1{};
        std::array<u8, 4> DNS2{};
        bool AutoMask = true;
        bool AutoGateway = true;
        s32 ModeDNS1 = 1;
        s32 ModeDNS2 = 1;
        std::vector<HostEntry> EthHosts;
        bool HddEnable = false;
        std::string HddFile = "DEV9hdd.raw";

        void LoadSave(SettingsWrapper& wrap);
        // Mask is not compared.
        bool operator==(const DEV9Options& other) const;
    };

    struct USBOptions {
        struct Port {
            s32 DeviceType = -1;
            u32 DeviceSubtype = 0;
            bool operator==(const Port&) const = default;
        };
        std::array<Port, 2> Ports{};

        void LoadSave(SettingsWrapper& wrap);
        bool operator==(const USBOptions&) const = default;
    };

    struct PadOptions {
        std::array<u8, 8> Types{};
        union {
            u8 bitset;
            struct {
                u8 MultitapPort1 : 1;
            };
        };
        bool MultitapPort2 = false;

        PadOptions();
        void LoadSave(SettingsWrapper& wrap);
    };

    struct TraceLogFilters {
        bool Enabled = false;
        u32 EE = 0;
        u32 IOP = 0;
        u32 MISC = 0;

        void LoadSave(SettingsWrapper& wrap);
    };

    struct AchievementsOptions {
        union {
            u16 bitset;
            struct {
                u16 Enabled : 1, ChallengeMode : 1, EncoreMode : 1, SpectatorMode : 1, UnofficialTestMode : 1,
                    Notifications : 1, LeaderboardNotifications : 1, SoundEffects : 1, InfoSound : 1,
                    UnlockSound : 1, LBSubmitSound : 1, Overlays : 1, LBOverlays : 1;
            };
        };
        u32 NotificationsDuration = 5;
        u32 LeaderboardsDuration = 10;
        u8 OverlayPosition = 8;
        u8 NotificationPosition = 1;
        std::string InfoSoundName;
        std::string UnlockSoundName;
        std::string LBSubmitSoundName;

        AchievementsOptions() : bitset(0x1FE0) {}
        void LoadSave(SettingsWrapper& wrap);
        // The sound names are not compared.
        bool operator!=(const AchievementsOptions& other) const;
    };

    struct McdOptions {
        std::string Filename;
        bool Enabled = false;
        u32 Type = 1;
    };

    union {
        u32 bitset;
        struct {
            u32 CdvdVerboseReads : 1, CdvdDumpBlocks : 1, CdvdPrecache : 1, EnablePatches : 1,
                EnableCheats : 1, EnableRemoteAccess : 1, EnableWideScreenPatches : 1,
                EnableNoInterlacingPatches : 1, EnableFastBoot : 1, EnableFastBootFastForward : 1,
                EnableThreadPinning : 1, EnableRecordingTools : 1, EnableGameFixes : 1,
                SaveStateOnShutdown : 1, EnableRichPresence : 1, UseSavestateSelector : 1,
                InhibitScreensaver : 1, BackupSavestate : 1, ManuallySetRealTimeClock : 1,
                UseSystemLocaleFormat : 1, HostFs : 1, WarnAboutUnsafeSettings : 1;
        };
    };

    CpuOptions Cpu;
    GSOptions GS;
    SpeedhackOptions Speedhacks;
    GamefixOptions Gamefixes;
    ProfilerOptions Profiler;
    DebugAnalysisOptions DebuggerAnalysis;
    FramerateOptions Framerate;
    u8 SavestateCompressionType = 2;
    u8 SavestateCompressionRatio = 1;
    SPU2Options SPU2;
    DEV9Options DEV9;
    USBOptions USB;
    PadOptions Pad;
    TraceLogFilters Trace;
    std::string BiosFilename;
    AchievementsOptions Achievements;
    std::array<McdOptions, 8> Mcd;
    std::string GzipIsoIndexTemplate = "$(f).index.tmp";
    s32 RemoteAccessSlot = 28100;
    s32 RtcYear = 0;
    s32 RtcMonth = 1;
    s32 RtcDay = 1;
    s32 RtcHour = 0;
    s32 RtcMinute = 0;
    s32 RtcSecond = 0;
    std::string BlockDumpSaveDirectory;
    std::string CurrentBlockdump;
    std::string CurrentIRX;
    std::string DataRootOverride;
    u8 CurrentAspectRatio = 1;
    u32 CurrentCustomAspectRatio = 0;
    bool ForcePortableMode = false;

    ZamrixConfig();

    void LoadSave(SettingsWrapper& wrap);
    void LoadSaveWithDevices(SettingsWrapper& wrap);
    void LoadSaveMemcards(SettingsWrapper& wrap);
    void CopyRuntimeState(ZamrixConfig& other);
    std::string GetBiosFullPath() const;
    std::string GetMemoryCardFullPath(u32 slot) const;

    static void CopyConfiguration(SettingsInterface* dest, SettingsInterface& src);
    static void ClearConfiguration(SettingsInterface* si);
    static void ClearPatchToggles(SettingsInterface* si);
};

// Describes one setting for settings pages and device settings.
struct SettingDescriptor {
    enum class Type : u8 {
        Boolean = 0,
        Integer = 1,
        IntegerList = 2,
        Float = 3,
        String = 4,
        StringList = 5,
        Path = 6,
    };

    Type type = Type::Boolean;
    const char* name = nullptr;
    const char* display_name = nullptr;
    const char* default_value = nullptr;
    const char* min_value = nullptr;
    const char* max_value = nullptr;
    const char* step_value = nullptr;
    const char* description = nullptr;
    const char* const* options = nullptr; // names up to a null entry
    // (value, display name) pairs of a string list whose choices are computed; null for a fixed list.
    std::vector<std::pair<std::string, std::string>> (*get_options)() = nullptr;
    const char* format = nullptr;
    float multiplier = 1.0f;

    const char* GetDefaultStringValue() const;
    bool GetDefaultBoolValue() const;
    s32 GetDefaultIntValue() const;
    s32 GetIntMinValue() const;
    s32 GetIntMaxValue() const;
    float GetDefaultFloatValue() const;
    float GetFloatMinValue() const;
    float GetFloatMaxValue() const;
    float GetFloatStepValue() const;
    void CopyValue(SettingsInterface* dest, const SettingsInterface& src, const char* section,
                   const char* key) const;
};

extern ZamrixConfig EmuConfig;
