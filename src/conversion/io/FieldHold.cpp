/*
 * Holds one field's bytes in memory until they would reach the limit, then moves them, and each
 * later overflow, into an unnamed temporary file that is reused from its start for every field.
 * writeTo copies the file's part and then the memory's tail to the output. The file always holds
 * the field's earlier bytes and m_text its later ones, so writing the file first keeps their
 * order.
 */
#include "conversion/io/FieldHold.h"

#include "conversion/core/PieceSize.h"

#include <algorithm>
#include <system_error>

namespace padwright {

Status FieldHold::append(std::string_view run)
{
    // Strictly less: a field whose held text would reach exactly the limit spills. With limit 4,
    // holding "ab" then "cde" writes all five bytes to the file, and a later "f" stays in memory
    // behind them.
    if (m_text.size() + run.size() < m_limit) {
        m_text.append(run);
        return {};
    }
    // What is held and the run go to the file, the run straight from the caller's bytes, so that
    // memory holds no more than the limit whatever the runs' sizes.
    if (!m_spill.isOpen()) {
        if (std::error_code error = platform::createUnnamedFile(platform::temporaryFolder(), m_spill))
            return failure(error);
    }
    // A new field's first spill starts over at the file's start. The file is not cut, so bytes of
    // a longer earlier field may lie past m_spilled, and they are never read.
    if (m_spilled == 0) {
        if (std::error_code error = m_spill.rewind())
            return failure(error);
    }
    for (std::string_view text : {std::string_view(m_text), run}) {
        if (text.empty())
            continue;
        if (std::error_code error = m_spill.write(text))
            return failure(error);
        m_spilled += text.size();
    }
    m_text.clear();
    return {};
}

Status FieldHold::writeTo(OutputBuffer& out)
{
    // Reads only this field's m_spilled bytes, in pieces of at most kPieceSize, growing out's text
    // in place and letting it flush after each piece.
    for (std::uint64_t at = 0; at < m_spilled;) {
        std::string& text = out.text();
        const std::size_t before = text.size();
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(kPieceSize, m_spilled - at));
        text.resize(before + want);
        std::size_t got = 0;
        const std::error_code error = m_spill.readAt(at, text.data() + before, want, got);
        text.resize(before + got);
        if (error)
            return failure(error);
        if (got == 0)
            return failure(std::make_error_code(std::errc::io_error)); // the file was cut short
        at += got;
        out.maybeFlush();
    }
    m_spilled = 0;
    out.text().append(m_text);
    m_text.clear();
    return {};
}

Status FieldHold::failure(const std::error_code& error) const
{
    const std::string what =
        "cannot hold " + std::string(m_held) + " of '" + m_name + "' until " + std::string(m_until);
    const std::string folder = "'" + platform::temporaryFolder().string() + "'";
    if (platform::isDiskFull(error))
        return Status::error(what + ": the temporary folder " + folder +
                             " is full (TMPDIR may name a folder with more room)");
    return Status::error(what + ": a temporary file in " + folder + " failed: " + error.message());
}

} // namespace padwright
