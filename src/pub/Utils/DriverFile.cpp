#include "pub/Utils/DriverFile.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "pub/Utils/Handles.h"
#include "pub/Utils/Paths.h"
#include "pub/Utils/Text.h"

namespace {

// Leaves room in MAX_PATH for the suffix of a file that is moved aside, and the terminator.
constexpr size_t kMaxPathLength = MAX_PATH - std::size(L".000");

BOOL FailWith(DWORD error) {
    SetLastError(error);
    return FALSE;
}

bool NeedsCopy(const std::wstring& source, const std::wstring& target) {
    // Attributes that cannot be read have the encrypted bit set too, and that is meant.
    if (!PathFileExistsW(target.c_str()) || (GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_ENCRYPTED)) {
        return true;
    }
    std::pair<DWORD, DWORD> offered;
    std::pair<DWORD, DWORD> installed;
    return GetFileVersion(source, offered.first, offered.second) &&
           GetFileVersion(target, installed.first, installed.second) && offered > installed;
}

void DeleteDirectoryTree(const std::wstring& path) {
    const std::wstring list = path + L'\0';  // The shell's list ends with two terminators.
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = list.c_str();
    operation.fFlags = FOF_NOCONFIRMATION;
    SHFileOperationW(&operation);
}

// A failure shows when the copy fails.
void RemoveTarget(const std::wstring& target) {
    if (!PathFileExistsW(target.c_str())) {
        return;
    }
    if (PathIsDirectoryW(target.c_str())) {
        DeleteDirectoryTree(target);
    } else {
        ForceDeleteFile(target);
    }
}

}  // namespace

BOOL GetFileVersion(const std::wstring& path, DWORD& mostSignificant, DWORD& leastSignificant) {
    mostSignificant = 0;
    leastSignificant = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), nullptr);
    if (size == 0) {
        return FALSE;
    }
    const std::unique_ptr<std::byte[]> block(new (std::nothrow) std::byte[size]);
    void* value = nullptr;
    UINT length = 0;
    if (!block || !GetFileVersionInfoW(path.c_str(), 0, size, block.get()) ||
        !VerQueryValueW(block.get(), L"\\", &value, &length)) {
        return FALSE;
    }
    if (value != nullptr && length >= sizeof(VS_FIXEDFILEINFO)) {
        const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
        mostSignificant = info->dwFileVersionMS;
        leastSignificant = info->dwFileVersionLS;
    }
    return TRUE;
}

BOOL ForceDeleteFile(const std::wstring& path) {
    if (path.size() > kMaxPathLength) {
        return FailWith(ERROR_FILENAME_EXCED_RANGE);
    }
    constexpr DWORD kProtections = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    SetFileAttributesW(path.c_str(),
                       attributes == INVALID_FILE_ATTRIBUTES ? FILE_ATTRIBUTE_NORMAL : attributes & ~kProtections);
    if (DeleteFileW(path.c_str())) {
        return TRUE;
    }

    // A loaded image cannot be deleted, but it can be renamed.
    std::srand(GetTickCount());
    const std::wstring aside = FormatText(L"%s.%03d", path, std::rand() % 1000);
    return MoveFileExW(path.c_str(), aside.c_str(), MOVEFILE_REPLACE_EXISTING) &&
           MoveFileExW(aside.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

BOOL InstallDriverFile(const std::wstring& source) {
    const std::wstring_view name = PathFindFileNameW(source.c_str());
    if (name.empty() || name.size() == source.size() || name.ends_with(L'\\')) {
        return FailWith(ERROR_BAD_PATHNAME);
    }
    const std::wstring target = (GetDriversDir() + L'\\').append(name);
    if (target.size() > kMaxPathLength) {
        return FailWith(ERROR_FILENAME_EXCED_RANGE);
    }
    if (!NeedsCopy(source, target)) {
        return TRUE;
    }

    // Held open over the removal, so that the installed driver goes only when its successor can be read.
    const KernelHandle readable = OwnFile(CreateFileW(source.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!readable) {
        return FALSE;
    }
    RemoveTarget(target);
    return CopyFileW(source.c_str(), target.c_str(), FALSE);
}
