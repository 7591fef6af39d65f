/*
 * Tests encipherText and decipherText, which add or take away a repeating key byte by byte, with
 * sums wrapped into 1 to 255. Both call an event callback once per byte. Both refuse an empty key
 * unless the text is empty too.
 */
#include "samples/Cipher.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace padwright {
namespace {

// A callback that does nothing, for tests that do not count event pumps.
const std::function<void()> kNoEvents = [] {};

std::string bytes(std::initializer_list<int> codes)
{
    std::string text;
    for (int code : codes)
        text.push_back(static_cast<char>(code));
    return text;
}

TEST(Cipher, ShiftsByTheRepeatedKey)
{
    struct Case
    {
        const char* name;
        std::string text, key, want;
    };
    // Sums above 255 lose 255, so 200 + 100 = 300 becomes 45 and 1 + 255 = 256 becomes 1, never 0.
    const Case cases[] = {
        {"no wrap", "abc", "quilmert", bytes({97 + 113, 98 + 117, 99 + 105})},
        {"200 + 100 wraps by 255 to 45", bytes({200}), bytes({100}), bytes({45})},
        {"a sum of exactly 255 stays", bytes({155}), bytes({100}), bytes({255})},
        {"256 wraps to 1, never to 0", bytes({1}), bytes({255}), bytes({1})},
        {"key starts again after its last byte", bytes({1, 1, 1, 1, 1}), bytes({10, 20}),
         bytes({11, 21, 11, 21, 11})},
        {"empty text", "", "quilmert", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(encipherText(c.text, c.key, kNoEvents), c.want);
        // Deciphering the expected output must give the text back, so each case checks both
        // directions.
        EXPECT_EQ(decipherText(c.want, c.key, kNoEvents), c.text);
    }
}

TEST(Cipher, EveryByteFrom1To255StaysInRangeAndComesBack)
{
    for (int code = 1; code <= 255; ++code) {
        for (int keyCode = 0; keyCode <= 255; ++keyCode) {
            const std::string text = bytes({code}), key = bytes({keyCode});
            const std::string enciphered = encipherText(text, key, kNoEvents);
            // The byte is read as unsigned so that bytes above 127 compare as 128 to 255.
            const int got = static_cast<unsigned char>(enciphered[0]);
            ASSERT_GE(got, 1) << code << " + " << keyCode;
            ASSERT_EQ(decipherText(enciphered, key, kNoEvents), text) << code << " + " << keyCode;
        }
    }
}

TEST(Cipher, TextLongerThan32767BytesRoundTripsAndPumpsBeforeEveryByte)
{
    std::string text;
    for (int i = 0; i < 40000; ++i)
        text.push_back(static_cast<char>(1 + i % 255));
    int pumps = 0;
    const std::function<void()> countPumps = [&] { ++pumps; };

    const std::string enciphered = encipherText(text, "quilmert", countPumps);
    EXPECT_EQ(enciphered.size(), text.size());
    // 40000 bytes give 40000 pumps each way, a length above 32767.
    EXPECT_EQ(pumps, 40000);
    EXPECT_EQ(decipherText(enciphered, "quilmert", countPumps), text);
    EXPECT_EQ(pumps, 80000);
}

TEST(Cipher, EmptyKeyFailsForAText)
{
    EXPECT_THROW(encipherText("a", "", kNoEvents), std::invalid_argument);
    EXPECT_THROW(decipherText("a", "", kNoEvents), std::invalid_argument);
    // An empty text needs no key, so no exception is thrown.
    EXPECT_EQ(encipherText("", "", kNoEvents), "");
}

} // namespace
} // namespace padwright
