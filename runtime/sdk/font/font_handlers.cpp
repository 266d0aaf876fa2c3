// The SDK names of the font library's functions.
#include "runtime/sdk/font/font_library.h"
#include "runtime/sdk/frame/sdk_groups.h"

namespace {

constexpr NamedHandler kHandlers[] = {
    {"sceeFontInit", ps2_stubs::sceeFontInit},
    {"sceeFontLoadFont", ps2_stubs::sceeFontLoadFont},
    {"sceeFontGenerateString", ps2_stubs::sceeFontGenerateString},
    {"sceeFontPrintfAt", ps2_stubs::sceeFontPrintfAt},
    {"sceeFontPrintfAt2", ps2_stubs::sceeFontPrintfAt2},
    {"sceeFontClose", ps2_stubs::sceeFontClose},
    {"sceeFontSetColour", ps2_stubs::sceeFontSetColour},
    {"sceeFontSetMode", ps2_stubs::sceeFontSetMode},
    {"sceeFontSetFont", ps2_stubs::sceeFontSetFont},
    {"sceeFontSetScale", ps2_stubs::sceeFontSetScale},
};

} // namespace

// The table has static storage, so the span stays valid after the return.
std::span<const NamedHandler> font_handlers() {
    return kHandlers;
}
