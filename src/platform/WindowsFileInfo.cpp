// Files' kinds, identities, times, permissions and attributes on Windows, and the space left on
// their volumes.

#include "platform/WindowsFileInfo.h"

#include "platform/Platform.h"
#include "platform/WindowsCalls.h"
#include "platform/WindowsFiles.h"

// clang-format off
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// clang-format on

#include <cstring>

namespace padwright::platform {
namespace fs = std::filesystem;
using namespace windows;
namespace {

// ticks: 100-nanosecond ticks since 1601, as the system keeps file times.
FileTime timeOf(std::int64_t ticks)
{
    // The Unix epoch is 11644473600 seconds after 1601.
    const std::int64_t sinceEpoch = ticks - 116444736000000000LL;
    std::int64_t seconds = sinceEpoch / 10000000;
    std::int64_t rest = sinceEpoch % 10000000;
    if (rest < 0) {
        rest += 10000000;
        --seconds;
    }
    return {seconds, rest * 100};
}

std::optional<FileInfo> infoOf(HANDLE handle, bool ownLinks, std::error_code& error)
{
    FileInfo info;
    const DWORD type = ::GetFileType(handle);
    if (type != FILE_TYPE_DISK) {
        if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR) {
            error = lastError();
            return std::nullopt;
        }
        info.kind = type == FILE_TYPE_PIPE   ? FileKind::Pipe
                    : type == FILE_TYPE_CHAR ? FileKind::Device
                                             : FileKind::Other;
        // No file id: each open pipe or device is a file of its own.
        info.id = {~std::uint64_t{0}, reinterpret_cast<std::uint64_t>(handle)};
        info.permissions = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                           fs::perms::group_write | fs::perms::others_read | fs::perms::others_write;
        error.clear();
        return info;
    }
    // Each fact asked for on its own: wine answers GetFileInformationByHandle with "invalid handle"
    // for a file it was handed as standard input, whose name it does not know.
    FILE_BASIC_INFO basic{};
    FILE_STANDARD_INFO standard{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) ||
        !::GetFileInformationByHandleEx(handle, FileStandardInfo, &standard, sizeof standard)) {
        error = lastError();
        return std::nullopt;
    }
    // The volume's serial number and the file's id; the 128-bit id of ReFS folded into 64 bits.
    FILE_ID_INFO id{};
    BY_HANDLE_FILE_INFORMATION facts{};
    if (::GetFileInformationByHandleEx(handle, FileIdInfo, &id, sizeof id)) {
        std::uint64_t low = 0;
        std::uint64_t high = 0;
        std::memcpy(&low, id.FileId.Identifier, 8);
        std::memcpy(&high, id.FileId.Identifier + 8, 8);
        info.id = {id.VolumeSerialNumber, low ^ high};
    } else if (::GetFileInformationByHandle(handle, &facts)) { // file systems without 128-bit ids
        info.id = {facts.dwVolumeSerialNumber,
                   (std::uint64_t{facts.nFileIndexHigh} << 32) | facts.nFileIndexLow};
    } else {
        error = lastError();
        return std::nullopt;
    }
    const DWORD attributes = basic.FileAttributes;
    info.kind = standard.Directory || (attributes & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory
                                                                              : FileKind::Regular;
    if (ownLinks && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
            (tag.ReparseTag == IO_REPARSE_TAG_SYMLINK || tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT))
            info.kind = FileKind::SymbolicLink;
    }
    info.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    info.modified = timeOf(basic.LastWriteTime.QuadPart);
    const fs::perms readable = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    const fs::perms writable = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    const fs::perms runnable = fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec;
    info.permissions = readable;
    if (!(attributes & FILE_ATTRIBUTE_READONLY) || info.kind == FileKind::Directory)
        info.permissions |= writable; // a folder's read-only attribute keeps nothing from being written in it
    if (info.kind == FileKind::Directory)
        info.permissions |= runnable;
    info.hidden = attributes & FILE_ATTRIBUTE_HIDDEN;
    info.system = attributes & FILE_ATTRIBUTE_SYSTEM;
    error.clear();
    return info;
}

} // namespace

namespace windows {

bool setAttribute(HANDLE handle, DWORD attribute, bool set)
{
    FILE_BASIC_INFO basic{};
    if (!::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic))
        return false;
    const DWORD before = basic.FileAttributes;
    basic.FileAttributes = set ? before | attribute : before & ~attribute;
    if (basic.FileAttributes == 0)
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    return basic.FileAttributes == before ||
           ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic);
}

} // namespace windows

std::optional<FileInfo> fileInfo(const fs::path& path, Links links, std::error_code& error)
{
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (links == Links::Own ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    HANDLE handle = ::CreateFileW(systemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                  OPEN_EXISTING, flags, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        error = lastError();
        return std::nullopt;
    }
    std::optional<FileInfo> info = infoOf(handle, links == Links::Own, error);
    ::CloseHandle(handle);
    return info;
}

std::optional<FileInfo> fileInfo(const fs::path& path, Links links)
{
    std::error_code ignored;
    return fileInfo(path, links, ignored);
}

std::optional<FileInfo> fileInfo(int descriptor, std::error_code& error)
{
    HANDLE handle = handleOf(descriptor);
    if (handle == INVALID_HANDLE_VALUE) {
        error = windowsError(ERROR_INVALID_HANDLE);
        return std::nullopt;
    }
    return infoOf(handle, false, error);
}

std::optional<FileInfo> fileInfo(int descriptor)
{
    std::error_code ignored;
    return fileInfo(descriptor, ignored);
}

std::error_code checkWritable(const fs::path& path)
{
    const DWORD attributes = ::GetFileAttributesW(systemPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    if ((attributes & FILE_ATTRIBUTE_READONLY) && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return windowsError(ERROR_ACCESS_DENIED);
    return {};
}

fs::perms newFilePermissions()
{
    return fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::group_write |
           fs::perms::others_read | fs::perms::others_write;
}

// A read-only input must not make a read-only output, which the next run could not replace; who
// may read the output is the folder's access list's to say.
fs::perms copyPermissions(fs::perms)
{
    return newFilePermissions();
}

std::optional<FileSystemSpace> fileSystemSpace(const fs::path& path)
{
    ULARGE_INTEGER available{};
    ULARGE_INTEGER capacity{};
    fs::path folder = path;
    for (int tries = 0; tries < 2; ++tries) {
        if (::GetDiskFreeSpaceExW(systemPath(folder).c_str(), &available, &capacity, nullptr))
            return FileSystemSpace{capacity.QuadPart, available.QuadPart};
        folder = folder.parent_path(); // a file: its folder's
        if (folder.empty())
            folder = L".";
    }
    return std::nullopt;
}

} // namespace padwright::platform
