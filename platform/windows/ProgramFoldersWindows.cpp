// The user's rights on a folder and this program's folders in the user's application data,
// from Win32.
#include "core/system/ProgramFolders.h"

#include "platform/windows/WinText.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

#include <string>

namespace tavrine {
namespace {

// "Tavrine" in one of the user's known folders; empty when Windows cannot tell where it is.
std::string tavrineFolderIn(REFKNOWNFOLDERID known) {
    PWSTR path = nullptr;
    std::string folder;
    if (SUCCEEDED(SHGetKnownFolderPath(known, KF_FLAG_DEFAULT, nullptr, &path)) && *path != L'\0')
        folder = win::narrow(std::wstring(path) + L"\\Tavrine");
    CoTaskMemFree(path);
    return folder;
}

} // namespace

bool userMayCreateFilesIn(const std::string& folder) {
    // Access lists decide on Windows, and only trying tells what they allow this user. The
    // probe goes away by itself when its handle closes.
    const DWORD attributes = GetFileAttributesW(win::widen(folder).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    const std::wstring probe =
        win::widen(folder) + L"\\.tavrine-write-probe-" + std::to_wstring(GetCurrentProcessId());
    HANDLE h = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

UserFolders userFolders() {
    // Settings roam with the user's profile; logs belong to this machine.
    return {tavrineFolderIn(FOLDERID_RoamingAppData), tavrineFolderIn(FOLDERID_LocalAppData), '\\'};
}

const SystemPlaces& systemPlaces() {
    // The machine's, not a user's: the same for the service and every user. Windows always knows
    // where ProgramData is; the fall-back is its default place.
    static const SystemPlaces places = [] {
        std::string folder = tavrineFolderIn(FOLDERID_ProgramData);
        if (folder.empty()) folder = "C:\\ProgramData\\Tavrine";
        return SystemPlaces{folder + "\\tavrine.ini", folder + "\\logs", "\\\\.\\pipe\\tavrined"};
    }();
    return places;
}

} // namespace tavrine
