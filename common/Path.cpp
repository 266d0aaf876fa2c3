#include "common/Path.h"

#include "common/Assertions.h"
#include "common/StringUtil.h"

#include <cctype>

namespace Path {

namespace {

bool IsSeparator(Style style, char c) {
    return c == '/' || (style == Style::Windows && c == '\\');
}

char Separator(Style style) {
    return style == Style::Windows ? '\\' : '/';
}

bool HasUncPrefix(Style style, std::string_view path) {
    return style == Style::Windows && path.size() > 2 && path[0] == '\\' && path[1] == '\\';
}

size_t FindLastSeparator(Style style, std::string_view path) {
    for (size_t i = path.size(); i > 0; i--) {
        if (IsSeparator(style, path[i - 1])) return i - 1;
    }
    return std::string_view::npos;
}

void TrimTrailingSeparators(Style style, std::string& s, size_t keep = 0) {
    while (s.size() > keep && s.back() == Separator(style))
        s.pop_back();
}

} // namespace

Style NativeStyle() {
#ifdef _WIN32
    return Style::Windows;
#else
    return Style::Posix;
#endif
}

char NativeSeparator() {
    return Separator(NativeStyle());
}

bool IsAbsolutePath(Style style, std::string_view path) {
    if (style == Style::Posix) return !path.empty() && path[0] == '/';
    if (path.size() <= 2) return false;
    const bool drive = std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                       (path[2] == '/' || path[2] == '\\');
    return drive || (path[0] == '\\' && path[1] == '\\');
}

void AppendNativePath(Style style, std::string& dest, std::string_view path) {
    const char sep = Separator(style);
    bool last_was_separator = !dest.empty() && dest.back() == sep;
    size_t i = 0;
    if (dest.empty() && style == Style::Windows && path.size() >= 3 && path[0] == '\\' && path[1] == '\\' &&
        path[2] != '\\') {
        dest.append("\\\\");
        i = 2;
        last_was_separator = false;
    }
    for (; i < path.size(); i++) {
        if (IsSeparator(style, path[i])) {
            if (!last_was_separator) dest.push_back(sep);
            last_was_separator = true;
        } else {
            dest.push_back(path[i]);
            last_was_separator = false;
        }
    }
}

std::string ToNativePath(Style style, std::string_view path) {
    std::string result;
    AppendNativePath(style, result, path);
    TrimTrailingSeparators(style, result, 1);
    return result;
}

std::string CombinePath(Style style, std::string_view a, std::string_view b) {
    std::string result;
    result.reserve(a.size() + b.size() + 1);
    AppendNativePath(style, result, a);
    TrimTrailingSeparators(style, result);
    result.push_back(Separator(style));
    AppendNativePath(style, result, b);
    TrimTrailingSeparators(style, result);
    return result;
}

std::vector<std::string_view> SplitPathComponents(Style style, std::string_view path) {
    std::vector<std::string_view> components;
    size_t start = 0;
    size_t i = 0;
    if (HasUncPrefix(style, path)) i = 2;
    for (; i <= path.size(); i++) {
        if (i == path.size() || IsSeparator(style, path[i])) {
            if (i > start) {
                const bool only_separators = (start == 0 && i == 2 && HasUncPrefix(style, path));
                if (!only_separators) components.push_back(path.substr(start, i - start));
            }
            start = i + 1;
        }
    }
    return components;
}

std::string JoinPathComponents(Style style, const std::vector<std::string_view>& components) {
    std::string result;
    for (size_t i = 0; i < components.size(); i++) {
        if (i > 0) result.push_back(Separator(style));
        result.append(components[i]);
    }
    return result;
}

std::string CollapsePathComponents(Style style, std::string_view path) {
    const std::vector<std::string_view> components = SplitPathComponents(style, path);
    // A POSIX root cannot be left: ".." above it is dropped and the result stays rooted.
    const bool posix_rooted = style == Style::Posix && IsAbsolutePath(style, path);
    std::vector<std::string_view> kept;
    for (const std::string_view c : components) {
        if (c == "..") {
            if (!kept.empty())
                kept.pop_back();
            else if (!posix_rooted)
                kept.push_back(c);
        } else if (c == ".") {
            if (components.size() == 1 && !posix_rooted) kept.push_back(c);
        } else {
            kept.push_back(c);
        }
    }
    if (posix_rooted) return std::string("/") + JoinPathComponents(style, kept);
    return JoinPathComponents(style, kept);
}

std::string MakeRelativePath(Style style, std::string_view path, std::string_view base) {
    const std::vector<std::string_view> pc = SplitPathComponents(style, path);
    if (!IsAbsolutePath(style, path) || !IsAbsolutePath(style, base)) return JoinPathComponents(style, pc);
    const std::vector<std::string_view> bc = SplitPathComponents(style, base);
    size_t common = 0;
    while (common < pc.size() && common < bc.size() && pc[common] == bc[common])
        common++;
    // Every POSIX absolute path shares the root, so it never lacks a common part.
    if (common == 0 && style == Style::Windows) return JoinPathComponents(style, pc);
    std::vector<std::string_view> rel;
    for (size_t i = common; i < bc.size(); i++)
        rel.push_back("..");
    for (size_t i = common; i < pc.size(); i++)
        rel.push_back(pc[i]);
    return JoinPathComponents(style, rel);
}

std::string_view GetPathExtension(std::string_view path) {
    const size_t pos = path.rfind('.');
    if (pos == std::string_view::npos) return {};
    return path.substr(pos + 1);
}

std::string ReplacePathExtension(std::string_view path, std::string_view new_extension) {
    const size_t pos = path.rfind('.');
    if (pos == std::string_view::npos) return std::string(path);
    std::string result(path.substr(0, pos + 1));
    result.append(new_extension);
    return result;
}

std::string_view GetPathDirectory(Style style, std::string_view path) {
    const size_t pos = FindLastSeparator(style, path);
    if (pos == std::string_view::npos) return {};
    return path.substr(0, pos);
}

std::string_view GetPathFileName(Style style, std::string_view path) {
    const size_t pos = FindLastSeparator(style, path);
    if (pos == std::string_view::npos) return path;
    return path.substr(pos + 1);
}

std::string_view GetPathFileTitle(Style style, std::string_view path) {
    const std::string_view name = GetPathFileName(style, path);
    const size_t pos = name.rfind('.');
    if (pos == std::string_view::npos) return name;
    return name.substr(0, pos);
}

std::string ReplacePathFileName(Style style, std::string_view path, std::string_view new_name) {
    const size_t pos = FindLastSeparator(style, path);
    if (pos == std::string_view::npos) return std::string(new_name);
    std::string result(path.substr(0, pos + 1));
    result.append(new_name);
    return result;
}

std::string InsertPathDirectory(Style style, std::string_view path, std::string_view directory) {
    const char sep = Separator(style);
    if (directory.empty()) return ToNativePath(style, path);
    const size_t pos = FindLastSeparator(style, path);
    std::string result;
    if (pos == std::string_view::npos) {
        AppendNativePath(style, result, directory);
        if (!path.empty()) {
            result.push_back(sep);
            AppendNativePath(style, result, path);
        }
        return result;
    }
    AppendNativePath(style, result, path.substr(0, pos + 1));
    TrimTrailingSeparators(style, result);
    if (!result.empty()) result.push_back(sep);
    AppendNativePath(style, result, directory);
    const std::string_view file = path.substr(pos + 1);
    if (!file.empty()) {
        result.push_back(sep);
        AppendNativePath(style, result, file);
    }
    return result;
}

namespace {

bool IsForbiddenCodePoint(u32 cp, bool replace_slashes) {
    if (cp < 32) return true;
    switch (cp) {
    case '"':
    case '*':
    case ':':
    case '<':
    case '>':
    case '?':
    case '|':
        return true;
    case '/':
    case '\\':
        return replace_slashes;
    default:
        return false;
    }
}

} // namespace

std::string SanitizeFileName(std::string_view name, bool replace_slashes) {
    std::string result;
    result.reserve(name.size());
    for (size_t i = 0; i < name.size();) {
        u32 cp;
        i += StringUtil::DecodeUtf8(name, i, &cp);
        if (cp == 0xFFFFFFFFu) cp = 0xFFFD;
        if (IsForbiddenCodePoint(cp, replace_slashes)) cp = '_';
        StringUtil::AppendUtf8CodePoint(result, cp);
    }
    if (!result.empty() && result.back() == '.') result.back() = '_';
    return result;
}

void SanitizeFileNameInPlace(std::string& name, bool replace_slashes) {
    name = SanitizeFileName(name, replace_slashes);
}

bool IsValidFileName(std::string_view name, bool allow_slashes) {
    if (name.empty()) return true;
    for (size_t i = 0; i < name.size();) {
        u32 cp;
        i += StringUtil::DecodeUtf8(name, i, &cp);
        if (cp != 0xFFFFFFFFu && IsForbiddenCodePoint(cp, !allow_slashes)) return false;
    }
    return name.back() != '.';
}

std::string EncodeURL(std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string result;
    result.reserve(text.size() + ((text.size() + 3) / 4) * 3);
    for (const char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '!' || c == '\'' || c == '(' || c == ')' || c == '*' || c == '-' ||
            c == '.' || c == '_' || c == '~') {
            result.push_back(ch);
        } else {
            result.push_back('%');
            result.push_back(hex[c >> 4]);
            result.push_back(hex[c & 0xF]);
        }
    }
    return result;
}

static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

std::string DecodeURL(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '%') {
            if (i + 2 >= text.size()) break;
            result.push_back(static_cast<char>((HexValue(text[i + 1]) << 4) | HexValue(text[i + 2])));
            i += 2;
        } else {
            result.push_back(text[i]);
        }
    }
    return result;
}

std::string CreateFileURL(Style style, std::string_view path) {
    if (path.empty()) {
        ReportAssertionFailure("common/Path", __LINE__, "CreateFileURL",
                               "Trying to create a URL from an empty path.");
        return {};
    }
    std::string url = "file://";
    const std::vector<std::string_view> components = SplitPathComponents(style, path);
    for (size_t i = 0; i < components.size(); i++) {
        const std::string_view c = components[i];
        if (i == 0 && style == Style::Windows) {
            // The drive ("C:") or the server name of a UNC path stands as it is.
            if (c.size() >= 2 && c[0] == '\\' && c[1] == '\\') {
                url.append(c.substr(2));
            } else {
                url.push_back('/');
                url.append(c);
            }
            continue;
        }
        url.push_back('/');
        url.append(EncodeURL(c));
    }
    return url;
}

bool IsAbsolutePath(std::string_view path) {
    return IsAbsolutePath(NativeStyle(), path);
}
void AppendNativePath(std::string& dest, std::string_view path) {
    AppendNativePath(NativeStyle(), dest, path);
}
std::string ToNativePath(std::string_view path) {
    return ToNativePath(NativeStyle(), path);
}
std::string CombinePath(std::string_view a, std::string_view b) {
    return CombinePath(NativeStyle(), a, b);
}
std::vector<std::string_view> SplitPathComponents(std::string_view path) {
    return SplitPathComponents(NativeStyle(), path);
}
std::string JoinPathComponents(const std::vector<std::string_view>& components) {
    return JoinPathComponents(NativeStyle(), components);
}
std::string CollapsePathComponents(std::string_view path) {
    return CollapsePathComponents(NativeStyle(), path);
}
std::string MakeRelativePath(std::string_view path, std::string_view base) {
    return MakeRelativePath(NativeStyle(), path, base);
}
std::string_view GetPathDirectory(std::string_view path) {
    return GetPathDirectory(NativeStyle(), path);
}
std::string_view GetPathFileName(std::string_view path) {
    return GetPathFileName(NativeStyle(), path);
}
std::string_view GetPathFileTitle(std::string_view path) {
    return GetPathFileTitle(NativeStyle(), path);
}
std::string ReplacePathFileName(std::string_view path, std::string_view new_name) {
    return ReplacePathFileName(NativeStyle(), path, new_name);
}
std::string InsertPathDirectory(std::string_view path, std::string_view directory) {
    return InsertPathDirectory(NativeStyle(), path, directory);
}
std::string CreateFileURL(std::string_view path) {
    return CreateFileURL(NativeStyle(), path);
}

} // namespace Path
