/*
 * Declares free functions for text that keep no state between calls. Those that return or fill a
 * string_view refer to the caller's characters, while those that return a std::string hand over a
 * copy. Lengths and offsets count bytes or wide characters, not what a reader sees as one
 * character.
 */
#pragma once

#include "common/Types.h"

#include <cstdarg>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace StringUtil {

std::string FormatString(const char* format, ...);
std::string FormatStringV(const char* format, va_list ap);

// '*' stands for any run of bytes, also an empty one, and '?' for exactly one. Case is ignored
// unless the caller passes false.
bool WildcardMatch(const char* text, const char* pattern, bool ignore_case = true);

// dest_size includes room for the terminator.
size_t CopyStringTruncated(char* dest, const char* src, size_t dest_size);
size_t CopyStringViewTruncated(char* dest, std::string_view src, size_t dest_size);

std::optional<std::vector<u8>> DecodeHex(std::string_view text);
std::string ToLowerString(std::string_view text);
bool EqualNoCase(std::string_view a, std::string_view b);

std::string_view StripWhitespace(std::string_view text);
void StripWhitespaceInPlace(std::string& text);
// The pieces become invalid when text's storage goes away, so do not keep them from a temporary
// string.
std::vector<std::string_view> SplitString(std::string_view text, char delimiter, bool skip_empty = true);
void ReplaceAll(std::string& subject, std::string_view search, std::string_view replacement);
bool ParseAssignmentString(std::string_view text, std::string_view* key, std::string_view* value);

void AppendUtf8CodeUnit(std::string& out, u16 code);
void AppendUtf8CodePoint(std::string& out, u32 code_point);
// Returns the bytes consumed; the code point is 0xFFFFFFFF for an invalid or cut-off sequence.
size_t DecodeUtf8(const void* bytes, size_t length, u32* code_point);
size_t DecodeUtf8(std::string_view text, size_t offset, u32* code_point);

std::string Ellipsise(std::string_view text, u32 max_length, const char* ellipsis = "...");

std::wstring Utf8ToWideString(std::string_view text);
std::string WideStringToUtf8(std::wstring_view text);
// Replaces the contents of dest; nothing is appended to what it held.
bool Utf8ToWideStringInto(std::wstring& dest, std::string_view text);
bool WideStringToUtf8Into(std::string& dest, std::wstring_view text);

std::string U128ToHexString(const u32 words[4]);

// Decimal only; a value out of range gives an empty optional and is not clamped.
std::optional<s32> ParseInt32(std::string_view text);
std::optional<u32> ParseUInt32(std::string_view text);
std::optional<float> ParseFloat(std::string_view text);
std::optional<double> ParseDouble(std::string_view text);
std::optional<bool> ParseBool(std::string_view text);

// The shortest text that reads back as the same value, as the ini store writes floats.
std::string FloatToShortestString(float value);
std::string DoubleToShortestString(double value);

} // namespace StringUtil
