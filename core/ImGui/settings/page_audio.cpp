// The audio page: volumes and muting, the output back end, surround expansion and synchronisation stored
// by name, the buffer and the output latency.
#include "core/ImGui/settings/settings_pages.h"

#include "core/ImGui/settings/settings_callbacks.h"
#include "core/ImGui/settings/settings_icons.h"

#include "core/FullscreenUI/FullscreenUIText.h"
#include "core/ImGui/FullscreenDialogs.h"
#include "core/ImGui/FullscreenWidgets.h"
#include "core/ImGui/widgets/FullscreenSettingEdits.h"
#include "core/ImGui/widgets/FullscreenSettingWidgets.h"
#include "core/audio/AudioStream.h"

#include "common/Config.h"
#include "common/ConfigSyncMode.h"
#include "common/Host.h"
#include "common/SettingsInterface.h"
#include "common/SmallString.h"

#include <optional>
#include <string>

namespace FullscreenUI {
namespace {

// Draws the audio page and supplies the general row for enumerations stored by name. Small adapter
// functions turn names into values, values into names and values into shown texts, and
// DrawEnumSetting receives them as function pointers. It uses them twice: while drawing, to show
// the current value and build the choices, and later in the dialog's callback, to write the chosen
// name. The page itself only lists rows in order and keeps no state between frames.
const char* tr(const char* text) { return Host::TranslateCStr("FullscreenUI", text); }

// Wraps the plain number from the name parser in the enumeration type. The cast checks nothing, so
// the parser's numbers have to agree with the enumerators. An unknown name stays empty instead of
// becoming some default.
std::optional<AudioBackend> parse_backend(const char* name) {
    const std::optional<u8> v = ParseAudioBackendName(name);
    return v ? std::optional<AudioBackend>(static_cast<AudioBackend>(*v)) : std::nullopt;
}
// The reverse of parse_backend. A name written through this function must be one the parser
// accepts, or the row would show "Unknown" after a choice.
const char* backend_name(AudioBackend b) { return GetAudioBackendName(static_cast<u8>(b)); }
// For display only. The result changes with the interface language, so it must not be stored or
// parsed back.
const char* backend_display_name(AudioBackend b) {
    return Host::TranslateCStr("AudioStream", AudioStream::GetBackendDisplayName(b));
}

std::optional<AudioExpansionMode> parse_expansion(const char* name) {
    const std::optional<u8> v = ParseExpansionMode(name);
    return v ? std::optional<AudioExpansionMode>(static_cast<AudioExpansionMode>(*v)) : std::nullopt;
}
const char* expansion_name(AudioExpansionMode m) { return GetExpansionModeName(static_cast<u8>(m)); }
const char* expansion_display_name(AudioExpansionMode m) {
    return Host::TranslateCStr("AudioStream", AudioStream::GetExpansionModeDisplayName(m));
}

// The synchronisation mode is handled as a bare u8 rather than an enumeration, so these three need
// no casts. They give DrawEnumSetting functions of exactly the types it expects.
std::optional<u8> parse_sync(const char* name) { return ParseSyncMode(name); }
const char* sync_name(u8 m) { return ZamrixConfig::SPU2Options::GetSyncModeName(m); }
const char* sync_display_name(u8 m) { return GetSyncModeDisplayName(m); }

} // namespace

// A row of an enumeration stored by its name. A game without the key shows "Use Global Setting"; a stored
// name the enumeration lacks shows "Unknown" and checks no entry.
template <typename DataType, typename SizeType>
void DrawEnumSetting(SettingsInterface* bsi, const char* title, const char* summary, const char* section, const char* key,
                     DataType default_value, std::optional<DataType> (*from_string)(const char*),
                     const char* (*to_string)(DataType), const char* (*to_display_string)(DataType), SizeType count,
                     bool enabled = true, float height = 50.0f, ImGuiFullscreen::FontPair font = ImGuiFullscreen::LargeFont(),
                     ImGuiFullscreen::FontPair summary_font = ImGuiFullscreen::MediumFont()) {
    if (!bsi) return;
    const bool game = IsEditingGameSettings(bsi);
    SmallString256 stored;
    const bool has = bsi->GetStringValue(section, key, &stored);
    // A global store without the key is treated as if it held the default's name, so the row shows
    // the default. Nothing is written to the store by this.
    if (!has && !game) stored.assign(to_string(default_value));
    // Parsing is skipped only for a game without the key, and the empty result then means "not
    // overridden". If a name is present but not recognised, the result is empty as well; has tells
    // the two cases apart in the next line.
    const std::optional<DataType> value = (has || !game) ? from_string(stored.c_str()) : std::nullopt;
    const char* text = value ? to_display_string(*value) : (has || !game) ? tr("Unknown") : tr("Use Global Setting");
    if (!ImGuiFullscreen::MenuButtonWithValue(title, summary, text, enabled, height, font, summary_font)) return;

    ImGuiFullscreen::ChoiceDialogOptions options;
    options.reserve(static_cast<size_t>(count) + 1);
    // Per game, one extra entry comes first and moves every value down by one. The callback undoes
    // this shift when it turns an index into a value.
    if (game) options.emplace_back(tr("Use Global Setting"), !has);
    // Counts through the values from 0 to count - 1, so the enumeration must have no gaps and
    // start at zero.
    for (u32 i = 0; i < static_cast<u32>(count); ++i) {
        const DataType v = static_cast<DataType>(i);
        options.emplace_back(to_display_string(v), value.has_value() && value.value_or(v) == v);
    }
    // The callback outlives this call, so it holds a remembered edit target instead of the store
    // pointer. The section and key are captured as bare pointers, not copies, so callers must pass
    // strings that stay valid while the dialog is open, such as literals.
    ImGuiFullscreen::OpenChoiceDialog(
        title, false, std::move(options),
        [target = RememberEditTarget(bsi), section, key, to_string](s32 index, const std::string&, bool) {
            if (index >= 0) {
                ApplyEdit(target, [&](SettingsInterface& si) {
                    // Example: index 3 stores the name of value 2 for a game, but of value 3 for
                    // the global settings. Index 0 for a game removes the key, so the row goes
                    // back to "Use Global Setting".
                    if (target.game && index == 0)
                        si.DeleteValue(section, key);
                    else
                        si.SetStringValue(section, key, to_string(static_cast<DataType>(target.game ? index - 1 : index)));
                });
            }
            ImGuiFullscreen::CloseChoiceDialog();
        });
}

void DrawAudioSettingsPage() {
    using ImGuiFullscreen::MenuHeading;
    SettingsInterface* bsi = GetEditedSettingsStore(true);
    if (!bsi) return;
    const auto L = [](const char* icon, const char* text) { return IconText(icon, text); };

    ImGuiFullscreen::BeginMenuButtonList(0, 0.0f, 15.0f, 10.0f, 50.0f);

    MenuHeading(tr("Audio Control"), true);
    // Volumes are percentages with 100 as the default and room up to 200. In the format, "%%"
    // prints a single percent sign.
    DrawIntRangeSetting(bsi, L(Icons::kAudio, "Standard Volume").c_str(),
                        tr("Controls the volume of the audio played on the host at normal speed."), "SPU2/Output",
                        "StandardVolume", 100, 0, 200, "%d%%");
    DrawIntRangeSetting(bsi, L(Icons::kSpeed, "Fast Forward Volume").c_str(),
                        tr("Controls the volume of the audio played on the host when fast forwarding."), "SPU2/Output",
                        "FastForwardVolume", 100, 0, 200, "%d%%");
    DrawToggleSetting(bsi, L(Icons::kAudio, "Mute All Sound").c_str(),
                      tr("Prevents the emulator from producing any audible sound."), "SPU2/Output", "OutputMuted", false);

    MenuHeading(tr("Backend Settings"), true);
    DrawEnumSetting(bsi, L(Icons::kAudio, "Backend").c_str(),
                    tr("Determines how audio frames produced by the emulator are submitted to the host."), "SPU2/Output",
                    "Backend", AudioBackend::Cubeb, parse_backend, backend_name, backend_display_name, AudioBackend::Count);
    DrawEnumSetting(bsi, L(Icons::kAudio, "Expansion Mode").c_str(),
                    tr("Determines how audio is expanded from stereo to surround for supported games."), "SPU2/Output",
                    "ExpansionMode", AudioExpansionMode::Disabled, parse_expansion, expansion_name,
                    expansion_display_name, AudioExpansionMode::Count);
    // Both casts to u8 are needed: the template deduces one DataType from the default and from the
    // three functions, and a plain 1 would deduce int and fail to compile. The count of 2 offers
    // values 0 and 1, with 1 as the default.
    DrawEnumSetting(bsi, L(Icons::kClock, "Synchronization").c_str(),
                    tr("Changes when SPU samples are generated relative to system emulation."), "SPU2/Output", "SyncMode",
                    static_cast<u8>(1), parse_sync, sync_name, sync_display_name, static_cast<u8>(2));
    // The format itself is translated here, so a translation has to keep the %d.
    DrawIntRangeSetting(bsi, L(Icons::kClock, "Buffer Size").c_str(),
                        tr("Determines the amount of audio buffered before being pulled by the host API."), "SPU2/Output",
                        "BufferMS", 50, 10, 500, tr("%d ms"));
    // Read before the switch below is drawn: a change shows from the next frame.
    if (!GetEffectiveBoolSetting(bsi, "SPU2/Output", "OutputLatencyMinimal", false))
        DrawIntRangeSetting(bsi, L(Icons::kClock, "Output Latency").c_str(),
                            tr("Determines how much latency there is between the audio being picked up by the host API, "
                               "and played through speakers."),
                            "SPU2/Output", "OutputLatencyMS", 20, 1, 500, tr("%d ms"));
    // Turning this on takes the latency row above off the page; it does not disable it in place.
    // The default of false must match the fallback used when that row is decided.
    DrawToggleSetting(bsi, L(Icons::kClock, "Minimal Output Latency").c_str(),
                      tr("When enabled, the minimum supported output latency will be used for the host API."),
                      "SPU2/Output", "OutputLatencyMinimal", false);

    ImGuiFullscreen::EndMenuButtonList();
}

} // namespace FullscreenUI
