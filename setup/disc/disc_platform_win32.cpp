/*
 * Answers the platform questions through the Win32 and shell APIs, passing paths in their native
 * wide form so that no name goes through a code page.
 */
#include "setup/disc/disc_platform.h"

#include <windows.h>

#include <knownfolders.h>
#include <share.h>
#include <shlobj.h>

namespace qor_setup {
namespace fs = std::filesystem;

fs::path known_folder(KnownFolder which) {
    const KNOWNFOLDERID& id = which == KnownFolder::Documents   ? FOLDERID_Documents
                              : which == KnownFolder::Downloads ? FOLDERID_Downloads
                                                                : FOLDERID_Desktop;
    PWSTR text = nullptr;
    fs::path result;
    if (SUCCEEDED(SHGetKnownFolderPath(id, 0, nullptr, &text)) && text) result = text;
    // The shell allocates the text and the caller frees it, after a failed call too; CoTaskMemFree
    // accepts null.
    CoTaskMemFree(text);
    return result;
}

bool is_remote_drive(const fs::path& absolute) {
    const std::wstring text = absolute.native();
    if (text.size() < 2 || text[1] != L':' || !iswalpha(text[0])) return false;
    // GetDriveTypeW wants the root with its trailing backslash, so "Z:\games\a.iso" is asked about
    // as "Z:\".
    const wchar_t root[] = {text[0], L':', L'\\', 0};
    return GetDriveTypeW(root) == DRIVE_REMOTE;
}

bool is_link_or_junction(const fs::path& path) {
    WIN32_FIND_DATAW data{};
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    HANDLE find = FindFirstFileW(path.c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    // For a reparse point FindFirstFileW puts the tag in dwReserved0. Other tags give false, so
    // not every reparse point counts as a link.
    return data.dwReserved0 == IO_REPARSE_TAG_SYMLINK || data.dwReserved0 == IO_REPARSE_TAG_MOUNT_POINT;
}

std::FILE* open_file(const fs::path& path, const char* mode) {
    // Seven characters at most are copied, which leaves the last element as the terminating zero.
    wchar_t wide_mode[8] = {};
    for (int i = 0; i < 7 && mode[i]; i++)
        wide_mode[i] = wchar_t(mode[i]);
    return _wfsopen(path.c_str(), wide_mode, _SH_DENYNO);
}

} // namespace qor_setup
