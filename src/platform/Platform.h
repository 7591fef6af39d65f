#pragma once

// Every call the program makes to the operating system: opening, reading and writing files, their
// identity and times, temporary files and the atomic replace, signals, the standard descriptors,
// the program's own path. Nothing else includes a system header.
//
// Failures are std::error_code values; their message() is the system's text for the reason.
// Descriptors are the system's numbers for open files: 0, 1 and 2 are the standard streams.

#include <chrono>
#include <compare>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace padwright::platform {

inline constexpr int kStandardInput = 0;
inline constexpr int kStandardOutput = 1;
inline constexpr int kStandardError = 2;

enum class FileKind
{
    Regular,
    Directory,
    Pipe,
    Device,
    SymbolicLink,
    Other, // a socket, say
};

// Two names are one file when their ids are equal (hard links, bind mounts).
struct FileId
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    auto operator<=>(const FileId&) const = default;
};

struct FileTime
{
    std::int64_t seconds = 0;
    std::int64_t nanoseconds = 0;
    bool operator==(const FileTime&) const = default;
};

struct FileInfo
{
    FileKind kind = FileKind::Other;
    FileId id;
    std::uint64_t size = 0;
    FileTime modified;
    std::filesystem::perms permissions = std::filesystem::perms::none; // within perms::all
    // Hidden by this system's rule: a name that begins with "." (POSIX, known only from a path),
    // the hidden attribute (Windows).
    bool hidden = false;
    bool system = false; // the system attribute (Windows); never set on POSIX
};

enum class Links
{
    Follow, // a symbolic link is described by the file it names
    Own,    // a symbolic link is described itself
};

std::optional<FileInfo> fileInfo(const std::filesystem::path& path, Links links, std::error_code& error);
std::optional<FileInfo> fileInfo(const std::filesystem::path& path, Links links = Links::Follow);
std::optional<FileInfo> fileInfo(int descriptor, std::error_code& error);
std::optional<FileInfo> fileInfo(int descriptor);

// Whether the user may write to the file at path by the system's own rules (access lists, a
// read-only mount, root), not only by its permission bits.
[[nodiscard]] std::error_code checkWritable(const std::filesystem::path& path);

// What a new file's permissions are: 0666 less the umask, read once before main() runs.
std::filesystem::perms newFilePermissions();

// What a new file made from a file with permissions source gets, as cp gives a copy: those of
// newFilePermissions() that source has too, so that a file only its owner may read gives an output
// only its owner may read. The owner keeps the right to write it, so that the next run may replace
// it. Windows, whose permission bits say no more than read-only, gives newFilePermissions().
std::filesystem::perms copyPermissions(std::filesystem::perms source);

// Whether error says the disk, or the user's share of it, is full.
bool isDiskFull(const std::error_code& error);

bool isTerminal(int descriptor);

// $TMPDIR when it is set and not empty, else /tmp.
std::filesystem::path temporaryFolder();

// The size of the file system that holds path, and the bytes on it that this user may still fill.
struct FileSystemSpace
{
    std::uint64_t capacity = 0;
    std::uint64_t available = 0;
};
// nullopt when the system does not say.
std::optional<FileSystemSpace> fileSystemSpace(const std::filesystem::path& path);

// The program's arguments after its name, in UTF-8 (on Windows read from the wide command line,
// whatever the code page).
std::vector<std::string> programArguments(int argc, char** argv);

// The running program's file; empty when the system does not say.
std::filesystem::path programPath();

// The steady clock to within a few milliseconds, where the system keeps such a reading cheaper
// than the exact one (Linux's coarse clock: a quarter of the cost); the exact reading elsewhere.
// For pacing that looks at the clock hundreds of thousands of times a second.
std::chrono::steady_clock::time_point coarseNow();

// Opens /dev/null on every standard descriptor (0, 1, 2) that is closed, so that no file of ours
// ever takes one of their numbers. Returns which were closed (bit 0 for standard input, ...).
// Call once, early in main(), before anything opens a file.
unsigned occupyClosedStandardDescriptors();

// Removes the named temporary files of TemporaryFile (and those of createUnnamedFile, while they
// have a name) when SIGINT, SIGTERM or SIGHUP ends the program, then ends it as the signal would
// have. A signal that is ignored at the call (nohup) stays ignored. Call once, early in main().
void removeTemporaryFilesOnSignals();

// Removes the temporary files of TemporaryFile in folder whose process has ended without
// removing them (killed outright, say). Names of running processes, and any other names, stay.
void removeAbandonedTemporaryFiles(const std::filesystem::path& folder);

// Writes all of bytes to descriptor, going on after interruptions.
[[nodiscard]] std::error_code writeAll(int descriptor, std::string_view bytes);

// An open file, closed when it dies. Reads and writes go on after interruptions.
class File
{
public:
    File() = default;
    explicit File(int descriptor);
    ~File();
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    bool isOpen() const { return m_descriptor >= 0; }
    std::optional<FileInfo> info(std::error_code& error) const;

    // got is 0 at the end.
    [[nodiscard]] std::error_code read(char* buffer, std::size_t size, std::size_t& got);
    // Leaves the position where it is; may run on other threads beside read() and each other.
    [[nodiscard]] std::error_code
    readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got);
    [[nodiscard]] std::error_code rewind();
    // Whether the position is at the file's start (a regular file not read from yet).
    bool atStart() const;
    // For a regular file opened with Opening::NeverWait: reads wait for their bytes as usual, and the
    // system reads ahead, the file being read front to back.
    void readFrontToBack();

    [[nodiscard]] std::error_code write(std::string_view bytes) { return writeAll(m_descriptor, bytes); }
    // Flushes the file's bytes to the disk.
    [[nodiscard]] std::error_code sync();
    // Closed afterwards even when it fails; closing a closed file does nothing.
    [[nodiscard]] std::error_code close();

private:
    friend class TemporaryFile; // names the file through its descriptor
    int m_descriptor = -1;
    // Windows: a second handle of a file on a disk, whose position nothing uses: reads at an offset
    // go through it, so that they never move the position read() goes on from, whatever thread
    // reads; -1 when there is none.
    std::intptr_t m_reader = -1;
};

enum class Opening
{
    WaitForWriter, // a pipe: wait until some program opens it for writing, as reading by name does
    NeverWait,     // return at once, whatever the file; see File::readFrontToBack
};

[[nodiscard]] std::error_code openForReading(const std::filesystem::path& path, Opening opening, File& file);

// A copy of descriptor (standard input, say) under a number above the standard ones, sharing its
// position.
[[nodiscard]] std::error_code duplicate(int descriptor, File& copy);

// A new, empty file for reading and writing in folder, for the user alone, that has no name and is
// gone when closed. Where the file system has no unnamed files, it is created under a temporary
// name, which is removed at once.
[[nodiscard]] std::error_code createUnnamedFile(const std::filesystem::path& folder, File& file);

// A new file that takes its final name in one step, and only once it is complete (linkAs() or
// replace()). Until then it has no name, or a short temporary one that a signal ending the program
// removes (see removeTemporaryFilesOnSignals). When it dies unreplaced, it is gone. A temporary
// name says which process it belongs to (".padwright-", the process's id and start, six letters or
// digits), so that one left by a process that was killed can be told apart and removed
// (removeAbandonedTemporaryFiles).
class TemporaryFile
{
public:
    enum class Naming
    {
        Unnamed, // where the file system offers it, else Named
        Named,
    };

    TemporaryFile() = default;
    ~TemporaryFile() { discard(); }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    // A new file in folder for writing, with exactly permissions, whatever the umask.
    [[nodiscard]] std::error_code
    create(const std::filesystem::path& folder, std::filesystem::perms permissions, Naming naming);
    [[nodiscard]] std::error_code write(std::string_view bytes) { return m_file.write(bytes); }
    // What was written, read back (a check of it before it takes its name).
    [[nodiscard]] std::error_code
    readAt(std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
    {
        return m_file.readAt(offset, buffer, size, got);
    }
    [[nodiscard]] std::error_code sync() { return m_file.sync(); }
    // Sets the file's permission bits to exactly these.
    [[nodiscard]] std::error_code setPermissions(std::filesystem::perms permissions);
    // Gives the file the name target, which no file may have (std::errc::file_exists when one
    // does), then closes it and flushes the folder. A killed program leaves the file complete
    // under target, or no file. On failure the file stays open as it was.
    // REQUIRES: still open.
    [[nodiscard]] std::error_code linkAs(const std::filesystem::path& target);
    // Gives an unnamed file a temporary name in its folder; a named one keeps its name.
    // REQUIRES: still open.
    [[nodiscard]] std::error_code giveName();
    // Keeps the file once closed (on Windows it is marked to go when closed until then).
    [[nodiscard]] std::error_code close();
    // Renames the file to target, replacing any file of that name at once, then flushes the folder
    // so that the new name is on the disk too. On failure the file keeps its temporary name.
    // REQUIRES: giveName() and close() succeeded.
    [[nodiscard]] std::error_code replace(const std::filesystem::path& target);
    // Closes the file and removes its temporary name, if it still has one.
    void discard();

private:
    File m_file;
    std::filesystem::path m_folder;
    std::string m_name; // the temporary name on disk, while there is one
    int m_held = -1;    // where the signal handlers find m_name
};

} // namespace padwright::platform
