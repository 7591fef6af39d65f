#include "gui/Settings.h"

#include "TempDir.h"
#include "gui/GuiTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace padwright {
namespace {

class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { test::clearSettings(); }
    void TearDown() override { test::clearSettings(); }

    Settings settings;
};

TEST_F(SettingsTest, ReadingGivesTheDefaultAndCreatesNothing)
{
    EXPECT_EQ(settings.ReadSetting("Option1", "1"), "1");
    EXPECT_EQ(settings.ReadSetting("Text2", "/home/u/Desktop/"), "/home/u/Desktop/");
    EXPECT_EQ(settings.ReadSetting("LastFolderDot", ""), "");
    EXPECT_TRUE(test::storedSettings().empty());
}

TEST_F(SettingsTest, ValuesLiveUnderKelvraneInSectionPadwright)
{
    settings.WriteSetting("Option7", "True");

    EXPECT_EQ(settings.fileName(), test::settingsFile().toStdString());
    const std::string file = test::readFile(test::settingsFile().toStdString());
    EXPECT_NE(file.find("[Padwright]\nOption7=True\n"), std::string::npos) << file;
    EXPECT_EQ(settings.ReadSetting("Option7", "0"), "True");
}

TEST_F(SettingsTest, ValuesComeBackExactly)
{
    const std::string values[] = {
        " | ",        // blanks around the text
        "\t",         // the tab separator
        ", ",         // comma space
        "a,b",        // would read back as a list if stored unquoted
        "",           // a cleared box
        "@x",         // Qt's marker for typed values
        "\"quoted\"", //
        "#;=[x]",     // comment and section characters of the file
        "C:\\a\\",    //
        "/tmp/\xC3\x85ngstr\xC3\xB6m/",
        "\xFF\x01\x80 bytes that are not UTF-8",
        std::string(32766, 'q'),
    };
    for (const std::string& value : values) {
        SCOPED_TRACE(value.substr(0, 40));
        settings.WriteSetting("Text1", value);
        EXPECT_EQ(settings.ReadSetting("Text1", "default"), value);
        EXPECT_EQ(Settings().ReadSetting("Text1", "default"), value);
    }
}

// An enciphered sample list may hold any byte from 1 to 255, alone, among others, or forming
// UTF-8 text by chance (stored as text then), control characters included.
TEST_F(SettingsTest, EveryByteFrom1To255ComesBackFromTheFile)
{
    std::string all;
    for (int code = 1; code <= 255; ++code) {
        const char byte = static_cast<char>(code);
        all.push_back(byte);
        for (const std::string& value : {std::string(1, byte), std::string("a") + byte + "b",
                                         std::string(2, byte) + " \xC2\x85" + byte}) {
            SCOPED_TRACE(::testing::PrintToString(value));
            settings.WriteSetting("Snapshot", value);
            ASSERT_EQ(Settings().ReadSetting("Snapshot", "default"), value);
        }
    }
    std::string reversed(all.rbegin(), all.rend());
    for (const std::string& value : {all, reversed}) {
        settings.WriteSetting("Snapshot", value);
        EXPECT_EQ(Settings().ReadSetting("Snapshot", "default"), value);
    }
}

TEST_F(SettingsTest, ALaterWriteReplacesTheValue)
{
    settings.WriteSetting("Text1", "a");
    settings.WriteSetting("Text1", "ab");
    EXPECT_EQ(settings.ReadSetting("Text1", ""), "ab");
    EXPECT_EQ(test::storedSettings(), (std::map<std::string, std::string>{{"Text1", "ab"}}));
}

TEST_F(SettingsTest, AStoreThatCannotBeUsedThrows)
{
    test::breakSettings();
    const std::string file = test::settingsFile().toStdString();
    try {
        settings.WriteSetting("Text1", "x");
        ADD_FAILURE() << "the write did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "The settings could not be written to '" + file + "'");
    }
    try {
        static_cast<void>(settings.ReadSetting("Text1", ""));
        ADD_FAILURE() << "the read did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "The settings could not be read from '" + file + "'");
    }
}

TEST(TruthValue, ReadsTrueFalseAndNumbers)
{
    struct Case
    {
        const char* text;
        bool want;
    };
    const Case cases[] = {
        {"True", true}, {"False", false}, {"true", true}, {"FALSE", false}, {"1", true},  {"0", false},
        {"-1", true},   {"2.5", true},    {"0.0", false}, {" 1 ", true},    {"+3", true}, {"1e3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TruthValue(c.text), c.want);
    }
    EXPECT_EQ(TruthText(true), "True");
    EXPECT_EQ(TruthText(false), "False");
}

TEST(TruthValue, RefusesOtherTexts)
{
    for (const char* text : {"", " ", "maybe", "yes", "1x", "Truex", "nan", "inf", "--1", "0x1"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(TruthValue(text), std::invalid_argument);
    }
}

} // namespace
} // namespace padwright
