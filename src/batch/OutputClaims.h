#pragma once

// The outputs that the files of one run will write, so that no two of them write the same file and
// no file is replaced by its own output. Shared by the window's run and the command line.

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace padwright {

class OutputClaims
{
public:
    enum class Verdict
    {
        Free,          // recorded: no earlier output of the run is this output
        SameInput,     // the same input file has already claimed this output (a file listed twice)
        TakenByOther,  // another input has already claimed this output
        ReplacesInput, // the output would replace the input itself, or the file that it reads
    };
    struct Claim
    {
        Verdict verdict = Verdict::Free;
        std::filesystem::path earlierInput; // SameInput and TakenByOther: the input that claimed it
    };

    // Records output for input when it is free; a claim that is not Free records nothing.
    //
    // Two names are the same file when they are equal once made absolute and canonical as far as
    // they exist, or name the same device and inode (hard links, bind mounts). An output is taken
    // as the directory entry that writing it replaces (a symbolic link at its name is replaced,
    // never written through): its folder's canonical path or device and inode, plus its name. An
    // input is taken both as its own entry and as the file that it reads through any link.
    // Cost: a few stat calls and map look-ups per claim.
    Claim claim(const std::filesystem::path& input, const std::filesystem::path& output);

private:
    struct FileId
    {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        auto operator<=>(const FileId&) const = default;
    };
    struct NameInFolder
    {
        FileId folder;
        std::filesystem::path name;
        auto operator<=>(const NameInFolder&) const = default;
    };
    // The ways one name may be recognised; nullopt where the file or folder does not exist.
    struct Identity
    {
        std::filesystem::path key;
        std::optional<FileId> file;
        std::optional<NameInFolder> entry;
    };
    static std::optional<FileId> idOf(const std::filesystem::path& path, bool followLink);
    static Identity entryOf(const std::filesystem::path& path);
    static Identity fileOf(const std::filesystem::path& path);
    static bool same(const Identity& a, const Identity& b);

    struct Owner
    {
        std::filesystem::path input;
        Identity inputFile;
    };
    std::vector<Owner> m_owners;
    std::map<std::filesystem::path, std::size_t> m_byKey;
    std::map<FileId, std::size_t> m_byFile;
    std::map<NameInFolder, std::size_t> m_byEntry;
};

// The message for a claim that is not Free: "'INPUT' is not converted: " and why.
std::string OutputClaimMessage(const OutputClaims::Claim& claim,
                               const std::filesystem::path& input,
                               const std::filesystem::path& output);

} // namespace padwright
