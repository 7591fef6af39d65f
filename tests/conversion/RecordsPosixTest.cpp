// Right-aligned fields under a limit on the size of the files this process writes.
#include "MemoryStreams.h"
#include "TempDir.h"
#include "conversion/RecordingObserver.h"
#include "conversion/convert/FileConversion.h"
#include "conversion/layout/Records.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>

namespace padwright {
namespace {

using test::sameBytes;

struct Result
{
    Status status;
    std::string output;
};

Result convert(const std::string& text, const ConversionOptions& options)
{
    test::MemorySource source(text, true);
    test::StringSink sink;
    test::RecordingObserver observer;
    Status status = ConvertStream(source, sink, options, observer);
    EXPECT_TRUE(observer.failures.empty());
    return {std::move(status), std::move(sink.text)};
}

ConversionOptions csv()
{
    ConversionOptions options;
    options.separator = "|";
    options.reading = Reading::Csv;
    return options;
}

// Limits every file this process writes to size bytes while it lives: a write beyond fails
// instead of raising SIGXFSZ.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t size)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_saved), 0);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = size;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    }
    ~FileSizeLimit()
    {
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &m_saved), 0);
        std::signal(SIGXFSZ, m_signal);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved{};
    void (*m_signal)(int) = SIG_DFL;
};

// Right-aligned fields of over 1 MiB wait in one temporary file, one field at a time: fields of
// 1.5 MiB pass where no file may grow past 2 MiB. A failure says what the file was for.
TEST(Records, RightAlignedFieldsReuseOneTemporaryFile)
{
    constexpr std::size_t kField = std::size_t{3} << 19;
    std::string text;
    std::string want;
    for (char letter : {'a', 'b', 'c', 'd', 'e'}) {
        text += std::string(kField, letter) + ",x\n";
        want += " " + std::string(kField, letter) + "|x|\r\n";
    }
    ConversionOptions options = csv();
    options.widths = {kField + 1, 1};
    options.rightAligned = {0};
    Result result;
    {
        FileSizeLimit limit(std::size_t{2} << 20);
        result = convert(text, options);
    }
    ASSERT_TRUE(result.status.ok()) << result.status.message();
    EXPECT_TRUE(sameBytes(result.output, want));
    {
        FileSizeLimit limit(std::size_t{1} << 19);
        result = convert(text, options);
    }
    EXPECT_NE(result.status.message().find("a right-aligned field of 'in.csv'"), std::string::npos)
        << result.status.message();
}

} // namespace
} // namespace padwright
