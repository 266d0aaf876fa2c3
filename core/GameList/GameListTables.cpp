/*
 * Turns the game list's enum values and region numbers into display text, and parses region text
 * back to a number. A region number is an index into both the name and the flag table, and the
 * prefix table stores those same indices, so the three must change together. Functions with a
 * translate flag hand the table text to Host::TranslateCStr when it is set.
 */
#include "core/GameList/GameList.h"

#include "common/Host.h"

#include <array>

namespace GameList {
namespace {

constexpr std::array<const char*, 4> kTypeNames = {"PS2 Disc", "PS1 Disc", "ELF", "Invalid"};
constexpr std::array<const char*, kRegionCount> kRegionNames = {
    "NTSC-B", "NTSC-C", "NTSC-HK", "NTSC-J", "NTSC-K", "NTSC-T", "NTSC-U", "Other", "PAL-A", "PAL-AF",
    "PAL-AU", "PAL-BE", "PAL-E", "PAL-F", "PAL-FI", "PAL-G", "PAL-GR", "PAL-I", "PAL-IN", "PAL-M",
    "PAL-NL", "PAL-NO", "PAL-P", "PAL-PL", "PAL-R", "PAL-S", "PAL-SC", "PAL-SW", "PAL-SWI", "PAL-UK"};
// Same order as kRegionNames: index 12 is PAL-E there and eu here.
constexpr std::array<const char*, kRegionCount> kRegionFlags = {
    "br", "cn", "hk", "jp", "kr", "tw", "us", "Other", "au", "za", "at", "be", "eu", "fr", "fi",
    "de", "gr", "it", "in", "eu", "nl", "no", "pt", "pl", "ru", "es", "scn", "se", "ch", "gb"};
constexpr std::array<const char*, 7> kRatingNames = {"Unknown", "Nothing", "Intro", "Menu", "In-Game", "Playable", "Perfect"};

// Longer names before the shorter ones they start with.
constexpr std::array<std::pair<const char*, u32>, 29> kRegionPrefixes = {{
    {"NTSC-B", 0},   {"NTSC-C", 1},  {"NTSC-HK", 2}, {"NTSC-J", 3},  {"NTSC-K", 4},  {"NTSC-T", 5},
    {"NTSC-U", 6},   {"PAL-AF", 9},  {"PAL-AU", 10}, {"PAL-A", 8},   {"PAL-BE", 11}, {"PAL-E", 12},
    {"PAL-FI", 14},  {"PAL-F", 13},  {"PAL-GR", 16}, {"PAL-G", 15},  {"PAL-IN", 18}, {"PAL-I", 17},
    {"PAL-M", 19},   {"PAL-NL", 20}, {"PAL-NO", 21}, {"PAL-PL", 23}, {"PAL-P", 22},  {"PAL-R", 24},
    {"PAL-SC", 26},  {"PAL-SWI", 28}, {"PAL-SW", 27}, {"PAL-S", 25}, {"PAL-UK", 29},
}};

const char* maybe_translate(const char* text, bool translate) {
    return translate ? Host::TranslateCStr("GameList", text) : text;
}

} // namespace

// A value past the four names makes .at() throw std::out_of_range instead of reading beyond the
// table.
const char* EntryTypeToString(EntryType type, bool translate) {
    return maybe_translate(kTypeNames.at(static_cast<size_t>(type)), translate);
}

const char* RegionToString(u32 region, bool translate) { return maybe_translate(kRegionNames.at(region), translate); }
const char* RegionToFlagName(u32 region) { return kRegionFlags.at(region); }

// A rating past the table gives an empty string instead of throwing.
const char* CompatibilityRatingToString(CompatibilityRating rating, bool translate) {
    const size_t i = static_cast<size_t>(rating);
    return i < kRatingNames.size() ? maybe_translate(kRatingNames[i], translate) : "";
}

// The first matching prefix wins and the rest of the text is ignored: "PAL-SWI" gives 28, though
// it also starts with PAL-SW and PAL-S. The match is case-sensitive.
u32 ParseRegion(std::string_view region) {
    for (const auto& [name, index] : kRegionPrefixes)
        if (region.starts_with(name)) return index;
    return kRegionOther;
}

} // namespace GameList
