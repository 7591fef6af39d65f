/*
 * Decides, output by output, whether a run's conversion may write a file: an output that would
 * replace its own input, or one already claimed earlier in the run, is refused. entryOf and fileOf
 * turn each name into an Identity: a canonical path key and, where the file exists, its device and
 * inode, plus its folder's device and inode with its name. claim compares these with same. When
 * the output is free, claim records the owner in m_owners and files the owner's index under each
 * known way in the three maps. OutputClaimMessage words the verdicts that refuse.
 */
#include "batch/OutputClaims.h"

#include "conversion/convert/FileConversion.h"
#include "platform/Platform.h"

namespace padwright {
namespace fs = std::filesystem;
namespace {

fs::path absolutePath(const fs::path& path)
{
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    // When the path cannot be made absolute, it is kept as given.
    return error ? path : absolute;
}

// Absolute, with every part that exists resolved (links, "." and ".."); the rest kept as written.
fs::path canonicalKey(const fs::path& absolute)
{
    std::error_code error;
    fs::path key = fs::weakly_canonical(absolute, error);
    // When resolving fails, the path is only tidied lexically, e.g. "/a/b/../c" becomes "/a/c".
    return error ? absolute.lexically_normal() : key;
}

} // namespace

std::optional<OutputClaims::FileId> OutputClaims::idOf(const fs::path& path, bool followLink)
{
    const std::optional<platform::FileInfo> info =
        platform::fileInfo(path, followLink ? platform::Links::Follow : platform::Links::Own);
    if (!info)
        return std::nullopt;
    return FileId{info->id.device, info->id.inode};
}

OutputClaims::Identity OutputClaims::entryOf(const fs::path& path)
{
    const fs::path absolute = absolutePath(path);
    const fs::path name = absolute.filename();
    // A name such as "/", "x/." or "x/.." has no last name to replace, so the whole path is keyed
    // and no folder entry is made.
    if (name.empty() || name == "." || name == "..")
        return {canonicalKey(absolute), idOf(absolute, false), std::nullopt};
    const fs::path folder = absolute.parent_path();
    // Only the folder is resolved, so a symbolic link at the name itself stays in the key. The
    // file id is the link's own inode (followLink false).
    Identity identity{canonicalKey(folder) / name, idOf(absolute, false), std::nullopt};
    if (std::optional<FileId> folderId = idOf(folder, true))
        identity.entry = NameInFolder{*folderId, name};
    return identity;
}

OutputClaims::Identity OutputClaims::fileOf(const fs::path& path)
{
    const fs::path absolute = absolutePath(path);
    return {canonicalKey(absolute), idOf(absolute, true), std::nullopt};
}

bool OutputClaims::same(const Identity& a, const Identity& b)
{
    // Any one of the three ways matching is enough. An id that is missing on either side never
    // matches.
    return a.key == b.key || (a.file && a.file == b.file) || (a.entry && a.entry == b.entry);
}

OutputClaims::Claim OutputClaims::claim(const fs::path& input, const fs::path& output)
{
    const Identity outputEntry = entryOf(output);
    const Identity inputFile = fileOf(input);
    if (same(outputEntry, entryOf(input)) || same(outputEntry, inputFile))
        return {Verdict::ReplacesInput, {}};

    std::optional<std::size_t> earlier;
    // The first map that holds one of the output's ways names the earlier owner. The key is tried
    // before the file id, and the file id before the folder entry.
    if (auto it = m_byKey.find(outputEntry.key); it != m_byKey.end())
        earlier = it->second;
    else if (auto it = outputEntry.file ? m_byFile.find(*outputEntry.file) : m_byFile.end();
             it != m_byFile.end())
        earlier = it->second;
    else if (auto it = outputEntry.entry ? m_byEntry.find(*outputEntry.entry) : m_byEntry.end();
             it != m_byEntry.end())
        earlier = it->second;
    if (earlier) {
        const Owner& owner = m_owners[*earlier];
        // The verdict is SameInput when the earlier owner's input is the same file as this input,
        // else TakenByOther. Both carry the earlier input's path.
        return {same(owner.inputFile, inputFile) ? Verdict::SameInput : Verdict::TakenByOther, owner.input};
    }

    // The maps hold indexes into m_owners, which only grows, so every stored index stays valid.
    const std::size_t index = m_owners.size();
    m_owners.push_back({input, inputFile});
    m_byKey.emplace(outputEntry.key, index);
    if (outputEntry.file)
        m_byFile.emplace(*outputEntry.file, index);
    if (outputEntry.entry)
        m_byEntry.emplace(*outputEntry.entry, index);
    return {};
}

std::string
OutputClaimMessage(const OutputClaims::Claim& claim, const fs::path& input, const fs::path& output)
{
    const std::string notConverted = "'" + input.string() + "' is not converted: ";
    switch (claim.verdict) {
    case OutputClaims::Verdict::Free:
        break;
    case OutputClaims::Verdict::SameInput:
        // This is lexical path equality: the same text listed twice reads "listed more than once",
        // while two different names of one file read "the same file as".
        if (claim.earlierInput == input)
            return notConverted + "it is listed more than once";
        return notConverted + "it is the same file as '" + claim.earlierInput.string() + "'";
    case OutputClaims::Verdict::TakenByOther:
        return notConverted + "its output '" + output.string() + "' is also the output of '" +
               claim.earlierInput.string() + "'";
    case OutputClaims::Verdict::ReplacesInput:
        return notConverted + std::string(kReplacesInputText);
    }
    return {};
}

} // namespace padwright
