// Temporary files on Windows: unnamed ones, which are named files marked to go when closed, and
// those that take their final name (TemporaryFile::linkAs) or replace a file (TemporaryFile::replace).

#include "platform/Platform.h"
#include "platform/WindowsCalls.h"
#include "platform/WindowsFileInfo.h"
#include "platform/WindowsFiles.h"
#include "platform/WindowsTemporaryNames.h"

// clang-format off
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// clang-format on

#include <cassert>
#include <cstring>

namespace padwright::platform {
namespace fs = std::filesystem;
using namespace windows;
namespace {

bool isSharingViolation(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_ACCESS_DENIED;
}

} // namespace

std::error_code createUnnamedFile(const fs::path& folder, File& file)
{
    std::wstring path;
    HANDLE handle =
        createNamed(folder, GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, path);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    const int descriptor = descriptorOf(handle, 0);
    if (descriptor < 0)
        return std::make_error_code(std::errc::too_many_files_open);
    file = File(descriptor);
    return {};
}

std::error_code TemporaryFile::create(const fs::path& folder, fs::perms permissions, Naming)
{
    discard();
    m_folder = folder;
    // Written front to back only: every write goes to the end, whatever a read back at an offset
    // did to the position. Hidden and marked to go when closed until it is kept, so that a program
    // ended any way at all leaves nothing.
    std::wstring path;
    HANDLE handle = createNamed(folder, GENERIC_READ | FILE_APPEND_DATA | FILE_WRITE_ATTRIBUTES | DELETE,
                                FILE_SHARE_READ | FILE_SHARE_DELETE, FILE_ATTRIBUTE_HIDDEN, path);
    if (handle == INVALID_HANDLE_VALUE)
        return lastError();
    if (!markToGo(handle, true)) {
        const std::error_code error = lastError();
        ::CloseHandle(handle);
        ::DeleteFileW(path.c_str());
        return error;
    }
    const int descriptor = descriptorOf(handle, 0);
    if (descriptor < 0)
        return std::make_error_code(std::errc::too_many_files_open);
    m_file = File(descriptor);
    m_name = fs::path(path).string();
    (void)setPermissions(permissions);
    return {};
}

std::error_code TemporaryFile::setPermissions(fs::perms permissions)
{
    const bool readOnly =
        (permissions & (fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write)) ==
        fs::perms::none;
    if (!setAttribute(handleOf(m_file.m_descriptor), FILE_ATTRIBUTE_READONLY, readOnly))
        return lastError();
    return {};
}

std::error_code TemporaryFile::linkAs(const fs::path& target)
{
    assert(m_file.isOpen());
    HANDLE handle = handleOf(m_file.m_descriptor);
    if (!setAttribute(handle, FILE_ATTRIBUTE_HIDDEN, false) || !markToGo(handle, false))
        return lastError();
    // Renamed through the handle, never over a file of that name.
    const std::wstring name = systemPath(fs::absolute(target));
    std::string room(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t), '\0');
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(room.data());
    rename->ReplaceIfExists = FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    std::memcpy(rename->FileName, name.data(), name.size() * sizeof(wchar_t));
    if (!::SetFileInformationByHandle(handle, FileRenameInfo, rename, static_cast<DWORD>(room.size()))) {
        const std::error_code error = lastError();
        markToGo(handle, true);
        setAttribute(handle, FILE_ATTRIBUTE_HIDDEN, true);
        return error;
    }
    m_name.clear();
    if (std::error_code error = m_file.close()) {
        ::DeleteFileW(name.c_str());
        return error;
    }
    discard();
    return {};
}

std::error_code TemporaryFile::giveName()
{
    return {}; // named from the start
}

std::error_code TemporaryFile::close()
{
    if (!m_file.isOpen())
        return {};
    // Kept from here on: held, so that Ctrl+C still removes it until replace() names it.
    HANDLE handle = handleOf(m_file.m_descriptor);
    m_held = temporaryNames().hold(systemPath(fs::path(m_name)));
    if (!setAttribute(handle, FILE_ATTRIBUTE_HIDDEN, false) || !markToGo(handle, false))
        return lastError();
    return m_file.close();
}

std::error_code TemporaryFile::replace(const fs::path& target)
{
    assert(!m_name.empty() && !m_file.isOpen());
    // Full paths: ReplaceFileW refuses relative ones in some systems.
    std::error_code ignored;
    const std::wstring from = systemPath(fs::absolute(fs::path(m_name), ignored));
    const std::wstring to = systemPath(fs::absolute(target, ignored));
    // Another program reading the target (a viewer, a virus scanner) holds it for a moment: tried
    // again a few times before the failure is told.
    DWORD error = NO_ERROR;
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (attempt > 0)
            ::Sleep(25u << attempt);
        const bool exists = ::GetFileAttributesW(to.c_str()) != INVALID_FILE_ATTRIBUTES;
        const bool done =
            exists
                ? ::ReplaceFileW(to.c_str(), from.c_str(), nullptr,
                                 REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr,
                                 nullptr)
                : ::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
        if (done) {
            temporaryNames().letGo(m_held);
            m_held = -1;
            m_name.clear();
            return {};
        }
        error = ::GetLastError();
        if (!isSharingViolation(error))
            break;
    }
    return windowsError(error);
}

void TemporaryFile::discard()
{
    (void)m_file.close(); // still marked to go: gone with its name
    if (!m_name.empty()) {
        ::DeleteFileW(systemPath(fs::path(m_name)).c_str());
        m_name.clear();
    }
    temporaryNames().letGo(m_held);
    m_held = -1;
}

} // namespace padwright::platform
