#include "common/Config.h"

#include "common/ConfigWrap.h"
#include "common/Console.h"
#include "common/EmuFolders.h"
#include "common/Path.h"

#include <cmath>

namespace {

constexpr const char* s_aspect_ratio_names[] = {"Stretch", "Auto 4:3/3:2", "4:3", "16:9", "10:7", nullptr};
constexpr const char* s_fmv_aspect_ratio_names[] = {"Off", "Auto 4:3/3:2", "4:3", "16:9", "10:7", nullptr};

// Relative dump folders are taken below the data root.
void MakeDumpDirectoryAbsolute(std::string& directory) {
    if (!directory.empty() && !Path::IsAbsolutePath(directory))
        directory = Path::CombinePath(EmuFolders::DataRoot, directory);
}

} // namespace

ZamrixConfig::GSOptions::GSOptions() {
    bitset[0] = 0;
    bitset[1] = 0;
    pcrtc_antiblur = true;
    SkipDuplicateFrames = true;
    OsdShowIndicators = true;
    OsdShowVideoCapture = true;
    OsdShowInputRec = true;
    autoflush_sw = true;
    mipmap = true;
    hw_mipmap = true;
    DumpDirectTextures = true;
    DumpPaletteTextures = true;
    LoadTextureReplacementsAsync = true;
    EnableVideoCapture = true;
    EnableAudioCapture = true;
}

void ZamrixConfig::GSOptions::LoadSave(SettingsWrapper& wrap) {
#define CURRENT_SETTINGS_SECTION "VizIroz/GS"
    SettingsWrapBitBool(VsyncEnable);
    SettingsWrapBitBool(DisableMailboxPresentation);
    SettingsWrapBitBool(ExtendedUpscalingMultipliers);
    SettingsWrapEntry(VsyncQueueSize);
    SettingsWrapEntry(FramerateNTSC);
    SettingsWrapEntry(FrameratePAL);
    SettingsWrapIntEnumEx(AspectRatio, "AspectRatio", s_aspect_ratio_names);
    SettingsWrapIntEnumEx(FMVAspectRatioSwitch, "FMVAspectRatioSwitch", s_fmv_aspect_ratio_names);
    SettingsWrapBitfield(ScreenshotSize);
    SettingsWrapBitfield(ScreenshotFormat);
    SettingsWrapEntry(ScreenshotQuality);
    SettingsWrapBitBool(OrganizeScreenshotsByGame);
    SettingsWrapBitBool(OrganizeVideoCaptureByGame);
    SettingsWrapEntry(StretchY);
    SettingsWrapEntry(CropLeft);
    SettingsWrapEntry(CropTop);
    SettingsWrapEntry(CropRight);
    SettingsWrapEntry(CropBottom);
    SettingsWrapBitBool(pcrtc_antiblur);
    SettingsWrapBitBool(disable_interlace_offset);
    SettingsWrapBitBool(pcrtc_offsets);
    SettingsWrapBitBool(pcrtc_overscan);
    SettingsWrapBitBool(IntegerScaling);
    SettingsWrapBitBool(UseDebugDevice);
    SettingsWrapBitBool(UseBlitSwapChain);
    SettingsWrapBitBool(DisableShaderCache);
    SettingsWrapBitBool(DisableFramebufferFetch);
    SettingsWrapBitBool(DisableVertexShaderExpand);
    SettingsWrapBitBool(SkipDuplicateFrames);
    SettingsWrapBitBool(OsdShowSpeed);
    SettingsWrapBitBool(OsdShowFPS);
    SettingsWrapBitBool(OsdShowVPS);
    SettingsWrapBitBool(OsdShowCPU);
    SettingsWrapBitBool(OsdShowGPU);
    SettingsWrapBitBool(OsdShowGPUDebug);
    SettingsWrapBitBool(OsdShowGPUStats);
    SettingsWrapBitBool(OsdShowResolution);
    SettingsWrapBitBool(OsdShowGSStats);
    SettingsWrapBitBool(OsdShowIndicators);
    SettingsWrapBitBool(OsdShowSettings);
    SettingsWrapBitBool(OsdshowPatches);
    SettingsWrapBitBool(OsdShowInputs);
    SettingsWrapBitBool(OsdShowFrameTimes);
    SettingsWrapBitBool(OsdShowVersion);
    SettingsWrapBitBool(OsdShowHardwareInfo);
    SettingsWrapBitBool(OsdShowVideoCapture);
    SettingsWrapBitBool(OsdShowInputRec);
    SettingsWrapBitBool(OsdShowTextureReplacements);
    SettingsWrapBitBool(OsdBoldText);
    SettingsWrapBitBool(HWSpinGPUForReadbacks);
    SettingsWrapBitBool(HWSpinCPUForReadbacks);
    SettingsWrapBitBool(paltex);
    SettingsWrapBitBool(autoflush_sw);
    SettingsWrapBitBool(preload_frame_with_gs_data);
    SettingsWrapBitBool(mipmap);
    SettingsWrapBitBool(UserHacks);
    SettingsWrapBitBool(UserHacks_align_sprite_X);
    SettingsWrapBitfield(UserHacks_AutoFlushLevel);
    SettingsWrapBitBool(UserHacks_CPU_FB_Conversion);
    SettingsWrapBitBool(UserHacks_ReadTCOnClose);
    SettingsWrapBitBool(UserHacks_DisableDepthSupport);
    SettingsWrapBitBool(UserHacks_DisablePartialInvalidation);
    SettingsWrapBitBool(UserHacks_Disable_Safe_Features);
    SettingsWrapBitBool(UserHacks_DisableRenderFixes);
    SettingsWrapBitBool(UserHacks_merge_pp_sprite);
    SettingsWrapBitBool(UserHacks_ForceEvenSpritePosition);
    SettingsWrapBitfield(UserHacks_BilinearHack);
    SettingsWrapBitBool(UserHacks_NativePaletteDraw);
    SettingsWrapBitfield(UserHacks_TextureInsideRt);
    SettingsWrapBitfield(UserHacks_Limit24BitDepth);
    SettingsWrapBitBool(UserHacks_EstimateTextureRegion);
    SettingsWrapBitBool(UserHacks_DrawBuffering);
    SettingsWrapBitBool(fxaa);
    SettingsWrapBitBool(ShadeBoost);
    SettingsWrapBitBool(DumpGSData);
    SettingsWrapBitBool(SaveRT);
    SettingsWrapBitBool(SaveFrame);
    SettingsWrapBitBool(SaveTexture);
    SettingsWrapBitBool(SaveDepth);
    SettingsWrapBitBool(SaveAlpha);
    SettingsWrapBitBool(SaveInfo);
    SettingsWrapBitBool(SaveTransferImages);
    SettingsWrapBitBool(SaveDrawStats);
    SettingsWrapBitBool(SaveFrameStats);
    SettingsWrapBitBool(SaveHWConfig);
    SettingsWrapBitBool(DumpReplaceableTextures);
    SettingsWrapBitBool(DumpReplaceableMipmaps);
    SettingsWrapBitBool(DumpTexturesWithFMVActive);
    SettingsWrapBitBool(DumpDirectTextures);
    SettingsWrapBitBool(DumpPaletteTextures);
    SettingsWrapBitBool(LoadTextureReplacements);
    SettingsWrapBitBool(LoadTextureReplacementsAsync);
    SettingsWrapBitBool(PrecacheTextureReplacements);
    SettingsWrapBitBool(EnableVideoCapture);
    SettingsWrapBitBool(EnableVideoCaptureParameters);
    SettingsWrapBitBool(VideoCaptureAutoResolution);
    SettingsWrapBitBool(EnableAudioCapture);
    SettingsWrapBitBool(EnableAudioCaptureParameters);
    SettingsWrapBitfield(linear_present_mode);
    SettingsWrapBitfield(deinterlace_mode);
    SettingsWrapEntry(OsdScale);
    SettingsWrapEntry(OsdMargin);
    SettingsWrapEntry(OsdFontPath);
    SettingsWrapBitfield(OsdMessagesPos);
    SettingsWrapBitfield(OsdPerformancePos);
    SettingsWrapBitfield(Renderer);
    SettingsWrapEntry(upscale_multiplier);
    SettingsWrapBitBool(hw_mipmap);
    SettingsWrapBitBool(HWAccurateAlphaTest);
    SettingsWrapBitBool(HWAA1);
    SettingsWrapBitBool(UseDebugBlend);
    SettingsWrapBitBool(HWROV);
    SettingsWrapBitBool(HWROVLogging);
    SettingsWrapBitBool(HWROVBarriersVK);
    SettingsWrapBitfield(accurate_blending_unit);
    SettingsWrapBitfield(filter);
    SettingsWrapBitfield(texture_preloading);
    SettingsWrapBitfield(GSDumpCompression);
    SettingsWrapBitfield(HWDownloadMode);
    SettingsWrapBitfield(CASMode);
    SettingsWrapBitfield(CASSharpness);
    SettingsWrapBitfield(dithering_ps2);
    SettingsWrapBitfield(MaxAnisotropy);
    SettingsWrapBitfield(extrathreads);
    SettingsWrapBitfield(extrathreads_height);
    SettingsWrapBitfield(TVShader);
    SettingsWrapBitfield(UserHacks_SkipDraw_Start);
    SettingsWrapBitfield(UserHacks_SkipDraw_End);
    UserHacks_SkipDraw_End = std::max(UserHacks_SkipDraw_Start, UserHacks_SkipDraw_End);
    SettingsWrapBitfield(UserHacks_HalfPixelOffset);
    SettingsWrapBitfield(UserHacks_round_sprite_offset);
    SettingsWrapBitfield(UserHacks_native_scaling);
    SettingsWrapBitfield(UserHacks_TCOffsetX);
    SettingsWrapBitfield(UserHacks_TCOffsetY);
    SettingsWrapBitfield(UserHacks_CPUSpriteRenderBW);
    SettingsWrapBitfield(UserHacks_CPUSpriteRenderLevel);
    SettingsWrapBitfield(UserHacks_CPUCLUTRender);
    SettingsWrapBitfield(UserHacks_GPUTargetCLUTMode);
    SettingsWrapBitfield(TriFilter);
    SettingsWrapBitfield(OverrideTextureBarriers);
    SettingsWrapBitfield(DepthFeedbackMode);
    SettingsWrapBitfield(ShadeBoost_Brightness);
    SettingsWrapBitfield(ShadeBoost_Contrast);
    SettingsWrapBitfield(ShadeBoost_Saturation);
    SettingsWrapBitfield(ShadeBoost_Gamma);
    SettingsWrapBitfield(ExclusiveFullscreenControl);
    SettingsWrapBitfield(png_compression_level);
    SettingsWrapBitfield(SaveDrawStart);
    SettingsWrapBitfield(SaveDrawCount);
    SettingsWrapBitfield(SaveDrawBy);
    SettingsWrapBitfield(SaveFrameStart);
    SettingsWrapBitfield(SaveFrameCount);
    SettingsWrapBitfield(SaveFrameBy);
    SettingsWrapEntry(CaptureContainer);
    SettingsWrapEntry(VideoCaptureCodec);
    SettingsWrapEntry(VideoCaptureFormat);
    SettingsWrapEntry(VideoCaptureParameters);
    SettingsWrapEntry(AudioCaptureCodec);
    SettingsWrapEntry(AudioCaptureParameters);
    SettingsWrapBitfield(VideoCaptureBitrate);
    SettingsWrapBitfield(VideoCaptureWidth);
    SettingsWrapBitfield(VideoCaptureHeight);
    SettingsWrapBitfield(AudioCaptureBitrate);
    SettingsWrapEntry(Adapter);
    SettingsWrapEntry(HWDumpDirectory);
    MakeDumpDirectoryAbsolute(HWDumpDirectory);
    SettingsWrapEntry(SWDumpDirectory);
    MakeDumpDirectoryAbsolute(SWDumpDirectory);
#undef CURRENT_SETTINGS_SECTION

    if (DumpGSData && (HWDumpDirectory.empty() || SWDumpDirectory.empty())) {
        LogError("Draw dumping is enabled but directory is unconfigured, please set one.");
        DumpGSData = false;
    }
}

bool ZamrixConfig::GSOptions::operator==(const GSOptions& o) const {
    const auto values = [](const GSOptions& g) {
        return std::tie(g.VsyncQueueSize, g.FramerateNTSC, g.FrameratePAL, g.AspectRatio,
                        g.FMVAspectRatioSwitch, g.deinterlace_mode, g.linear_present_mode, g.StretchY,
                        g.CropLeft, g.CropTop, g.CropRight, g.CropBottom, g.OsdScale, g.OsdMargin,
                        g.OsdFontPath, g.OsdMessagesPos, g.OsdPerformancePos, g.Renderer,
                        g.upscale_multiplier, g.accurate_blending_unit, g.filter, g.texture_preloading,
                        g.GSDumpCompression, g.HWDownloadMode, g.CASMode, g.dithering_ps2, g.MaxAnisotropy,
                        g.TVShader, g.GetSkipCountFunctionId, g.BeforeDrawFunctionId, g.MoveHandlerFunctionId,
                        g.UserHacks_SkipDraw_Start, g.UserHacks_SkipDraw_End, g.UserHacks_AutoFlushLevel,
                        g.UserHacks_HalfPixelOffset, g.UserHacks_round_sprite_offset,
                        g.UserHacks_native_scaling, g.UserHacks_TCOffsetX, g.UserHacks_TCOffsetY);
    };
    const auto values2 = [](const GSOptions& g) {
        return std::tie(
            g.UserHacks_CPUSpriteRenderBW, g.UserHacks_CPUSpriteRenderLevel, g.UserHacks_CPUCLUTRender,
            g.UserHacks_GPUTargetCLUTMode, g.UserHacks_TextureInsideRt, g.UserHacks_Limit24BitDepth,
            g.UserHacks_BilinearHack, g.TriFilter, g.OverrideTextureBarriers, g.DepthFeedbackMode,
            g.CASSharpness, g.ShadeBoost_Brightness, g.ShadeBoost_Contrast, g.ShadeBoost_Saturation,
            g.ShadeBoost_Gamma, g.png_compression_level, g.extrathreads, g.extrathreads_height,
            g.SaveDrawStart, g.SaveDrawCount, g.SaveDrawBy, g.SaveFrameStart, g.SaveFrameCount, g.SaveFrameBy,
            g.ExclusiveFullscreenControl, g.ScreenshotSize, g.ScreenshotFormat, g.ScreenshotQuality,
            g.CaptureContainer, g.VideoCaptureCodec, g.VideoCaptureFormat, g.VideoCaptureParameters,
            g.AudioCaptureCodec, g.AudioCaptureParameters, g.VideoCaptureBitrate, g.VideoCaptureWidth,
            g.VideoCaptureHeight, g.AudioCaptureBitrate, g.Adapter, g.HWDumpDirectory, g.SWDumpDirectory);
    };
    return bitset[0] == o.bitset[0] && bitset[1] == o.bitset[1] && values(*this) == values(o) &&
           values2(*this) == values2(o);
}

bool ZamrixConfig::GSOptions::RestartOptionsAreEqual(const GSOptions& o) const {
    return Renderer == o.Renderer && Adapter == o.Adapter && UseDebugDevice == o.UseDebugDevice &&
           UseBlitSwapChain == o.UseBlitSwapChain && DisableShaderCache == o.DisableShaderCache &&
           DisableFramebufferFetch == o.DisableFramebufferFetch &&
           DisableVertexShaderExpand == o.DisableVertexShaderExpand && HWAA1 == o.HWAA1 &&
           OverrideTextureBarriers == o.OverrideTextureBarriers && DepthFeedbackMode == o.DepthFeedbackMode &&
           ExclusiveFullscreenControl == o.ExclusiveFullscreenControl;
}

void ZamrixConfig::GSOptions::MaskUserHacks() {
    if (UserHacks) return;
    UserHacks_AutoFlushLevel = 0;
    UserHacks_HalfPixelOffset = 0;
    UserHacks_round_sprite_offset = 0;
    UserHacks_native_scaling = 0;
    UserHacks_TextureInsideRt = 0;
    UserHacks_Limit24BitDepth = 0;
    UserHacks_BilinearHack = 0;
    UserHacks_SkipDraw_Start = 0;
    UserHacks_SkipDraw_End = 0;
    UserHacks_TCOffsetX = 0;
    UserHacks_TCOffsetY = 0;
    UserHacks_CPUSpriteRenderBW = 0;
    UserHacks_CPUSpriteRenderLevel = 0;
    UserHacks_CPUCLUTRender = 0;
    UserHacks_GPUTargetCLUTMode = 0;
    paltex = false;
    preload_frame_with_gs_data = false;
    // Bits 48-60: the master switch and the user fixes that follow it.
    bitset[0] &= ~(((1ull << 13) - 1) << 48);
}

float ZamrixConfig::GSOptions::MaskUpscalingHacks() {
    if (!(upscale_multiplier > 1.0f)) {
        UserHacks_align_sprite_X = false;
        UserHacks_merge_pp_sprite = false;
        UserHacks_ForceEvenSpritePosition = false;
        UserHacks_NativePaletteDraw = false;
        UserHacks_BilinearHack = 0;
        UserHacks_HalfPixelOffset = 0;
        UserHacks_round_sprite_offset = 0;
        UserHacks_native_scaling = 0;
        UserHacks_TCOffsetX = 0;
        UserHacks_TCOffsetY = 0;
    }
    return upscale_multiplier;
}

bool ZamrixConfig::GSOptions::UseHardwareRenderer() const {
    return Renderer != static_cast<s8>(GSRendererType::Null) &&
           Renderer != static_cast<s8>(GSRendererType::SW);
}

bool ZamrixConfig::GSOptions::ShouldDump(s32 draw, s32 frame) const {
    if (!DumpGSData) return false;
    // A step below 1 takes every draw or frame: there is nothing to divide by.
    const s32 d = draw - SaveDrawStart;
    if (d < 0 || (SaveDrawCount >= 0 && d >= SaveDrawCount) || (SaveDrawBy > 1 && d % SaveDrawBy != 0))
        return false;
    const s32 f = frame - SaveFrameStart;
    if (f < 0 || (SaveFrameCount >= 0 && f >= SaveFrameCount)) return false;
    return SaveFrameBy <= 1 || f % SaveFrameBy == 0;
}

const char* ZamrixConfig::GSOptions::GetRendererName(s32 renderer) {
    switch (renderer) {
    case -1:
        return "Auto";
    case 3:
        return "Direct3D 11";
    case 11:
        return "Null";
    case 12:
        return "OpenGL";
    case 13:
        return "Software";
    case 14:
        return "Vulkan";
    case 15:
        return "Direct3D 12";
    case 17:
        return "Metal";
    default:
        return "";
    }
}

std::optional<bool> ZamrixConfig::GSOptions::GetOptionalBool(s32 value) {
    if (value < 0) return std::nullopt;
    return value != 0;
}
