#pragma once

// The blocks of a writer that lays each block out on its own: on a worker where it can (see
// Pipeline::LayOutPieces), else on the calling thread, which also tells bad input with the file's
// own line numbers. Writer derives from HeldBlocks<Writer> and gives
//   bool layOutHeld(std::string_view text, Pipeline::Piece& piece, OutputBuffer& out,
//                   std::uint64_t room) const   // on a worker: false leaves the block to the caller
//   Status layOutBlock(std::string_view text, bool final)   // on the calling thread
// A block's transliterated characters count once, from the reading whose output is written: the
// worker's (Piece::transliterated) when it holds the block, else the calling thread's.

#include "conversion/blocks/Pipeline.h"
#include "conversion/classic/ClassicLayout.h"
#include "conversion/core/ConversionObserver.h"
#include "conversion/core/OutputBuffer.h"
#include "conversion/core/Status.h"

#include <cstdint>
#include <string_view>

namespace padwright::Records {

template <class Writer> class HeldBlocks : public Pipeline::WritingVisitor
{
public:
    Status block(std::string_view text, bool final) override
    {
        if (Status status = writer().layOutBlock(text, final); !status.ok())
            return status;
        return done(text.size());
    }

    // On a worker.
    void work(Pipeline::BlockSlot& slot) const
    {
        Pipeline::LayOutPieces(
            slot, [&](std::string_view text, Pipeline::Piece& piece, ConversionObserver&, OutputBuffer& out,
                      std::uint64_t room) { return writer().layOutHeld(text, piece, out, room); });
    }

    Status finish(Pipeline::BlockSlot& slot)
    {
        Status failed;
        return Pipeline::FinishPieces(
            slot, m_observer, m_out, ClassicLayout::kJoinStep,
            [&](std::string_view text, const Pipeline::Piece& piece) {
                failed = writer().layOutBlock(text, piece.final);
            },
            [&](std::size_t size, const Pipeline::Piece& piece) {
                if (!failed.ok())
                    return failed;
                if (piece.held) {
                    m_line += piece.lines;
                    m_transliterated += piece.transliterated;
                }
                return done(size);
            });
    }

    // The characters that the reading transliterated in the blocks written.
    std::uint64_t transliterated() const { return m_transliterated; }

protected:
    // line: the first record's.
    HeldBlocks(OutputBuffer& out, FailureWatch& observer, std::uint64_t line)
        : WritingVisitor(out, observer)
        , m_line(line)
    {
    }

    std::uint64_t m_line;               // the next block's first
    std::uint64_t m_transliterated = 0; // characters of the blocks written so far

private:
    Writer& writer() { return static_cast<Writer&>(*this); }
    const Writer& writer() const { return static_cast<const Writer&>(*this); }
};

} // namespace padwright::Records
