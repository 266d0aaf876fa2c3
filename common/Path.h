#pragma once

#include <string>
#include <string_view>
#include <vector>

// Paths are UTF-8 byte strings. The functions below split, join, test and rewrite them without
// touching the disk, except ResolveRealPath, GetWorkingDirectory and GetRootDirectoryList.
namespace Path {

// The separator and root rules of one platform: Windows paths have drive letters, UNC prefixes and
// take both '\' and '/', POSIX paths are rooted at '/' and take '/' alone.
enum class Style {
    Windows,
    Posix,
};

Style NativeStyle();
char NativeSeparator();

bool IsAbsolutePath(std::string_view path);
void AppendNativePath(std::string& dest, std::string_view path);
std::string ToNativePath(std::string_view path);
std::string CombinePath(std::string_view a, std::string_view b);
std::vector<std::string_view> SplitPathComponents(std::string_view path);
std::string JoinPathComponents(const std::vector<std::string_view>& components);
std::string CollapsePathComponents(std::string_view path);
std::string MakeRelativePath(std::string_view path, std::string_view base);
std::string ResolveRealPath(std::string_view path);
std::string GetWorkingDirectory();
std::vector<std::string> GetRootDirectoryList();

std::string_view GetPathExtension(std::string_view path);
std::string ReplacePathExtension(std::string_view path, std::string_view new_extension);
std::string_view GetPathDirectory(std::string_view path);
std::string_view GetPathFileName(std::string_view path);
std::string_view GetPathFileTitle(std::string_view path);
std::string ReplacePathFileName(std::string_view path, std::string_view new_name);
std::string InsertPathDirectory(std::string_view path, std::string_view directory);

std::string SanitizeFileName(std::string_view name, bool replace_slashes = true);
void SanitizeFileNameInPlace(std::string& name, bool replace_slashes = true);
bool IsValidFileName(std::string_view name, bool allow_slashes = false);

std::string EncodeURL(std::string_view text);
std::string DecodeURL(std::string_view text);
std::string CreateFileURL(std::string_view path);

// The same operations under an explicit platform's rules.
bool IsAbsolutePath(Style style, std::string_view path);
void AppendNativePath(Style style, std::string& dest, std::string_view path);
std::string ToNativePath(Style style, std::string_view path);
std::string CombinePath(Style style, std::string_view a, std::string_view b);
std::vector<std::string_view> SplitPathComponents(Style style, std::string_view path);
std::string JoinPathComponents(Style style, const std::vector<std::string_view>& components);
std::string CollapsePathComponents(Style style, std::string_view path);
std::string MakeRelativePath(Style style, std::string_view path, std::string_view base);
std::string_view GetPathDirectory(Style style, std::string_view path);
std::string_view GetPathFileName(Style style, std::string_view path);
std::string_view GetPathFileTitle(Style style, std::string_view path);
std::string ReplacePathFileName(Style style, std::string_view path, std::string_view new_name);
std::string InsertPathDirectory(Style style, std::string_view path, std::string_view directory);
std::string CreateFileURL(Style style, std::string_view path);

} // namespace Path
