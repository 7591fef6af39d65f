#include "conversion/layout/BlockRecords.h"

#include "MemoryStreams.h"
#include "TempDir.h"
#include "conversion/RecordingObserver.h"
#include "conversion/convert/FileConversion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace padwright {
namespace {

// Per block, a block of the standard CSV reading without quotes or CRs is read the quick way (at
// commas through the classic layout's block writer, at other delimiters through the record
// image's), any other through the parser once: a file with blocks of both kinds, and blocks that
// hold both, whose rows are all as wide, must read as one, keeping the blank after each delimiter,
// on the calling thread and on the workers, from a file and from a pipe.
TEST(BlockRecords, PlainAndQuotedBlocksReadAlike)
{
    struct Kind
    {
        std::string row, written;
    };
    for (char delimiter : {',', ';'}) {
        SCOPED_TRACE(std::string("delimiter ") + delimiter);
        const std::string d(1, delimiter);
        const Kind plain{"ab" + d + " c\n", "ab| c|\r\n"};
        const Kind quoted{"\"a\"\"\"" + d + " c\n", "a\"| c|\r\n"};
        const Kind crLf{"ab" + d + " c\r\n", "ab| c|\r\n"};
        std::string text;
        std::string want;
        for (const Kind* kind : {&plain, &quoted, &plain, &crLf, &plain}) {
            for (int row = 0; row < 10'000; ++row) {
                text += kind->row;
                want += kind->written;
            }
        }
        for (unsigned threads : {1u, 2u}) {
            for (bool seekable : {true, false}) {
                ConversionOptions options{"|"};
                options.reading = Reading::Csv;
                options.delimiter = delimiter;
                options.threads = threads;
                test::MemorySource source(text, seekable, {4096});
                test::StringSink sink;
                test::RecordingObserver observer;
                const Status status = ConvertStream(source, sink, options, observer);
                EXPECT_TRUE(status.ok()) << status.message();
                EXPECT_TRUE(test::sameBytes(sink.text, want))
                    << threads << " threads" << (seekable ? "" : ", from a pipe");
            }
        }
    }
}

} // namespace
} // namespace padwright
