#include "TempDir.h"
#include "gui/QtSettings.h"

#include <QSettings>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

namespace padwright {
namespace {

// Where the program must keep its settings: application "Kelvrane", section "Padwright". The
// tests run with an XDG_CONFIG_HOME of their own (GuiTestMain.cpp), so the file is theirs alone.
QString settingsFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Kelvrane/Kelvrane.conf");
}

std::map<std::string, std::string> storedSettings()
{
    QSettings file(settingsFile(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Padwright"));
    std::map<std::string, std::string> values;
    for (const QString& key : file.allKeys())
        values[key.toStdString()] = file.value(key).toString().toStdString();
    return values;
}

// Empties the store, also when a test has put a folder in the settings file's place.
void clearSettings()
{
    std::error_code ignored;
    if (std::filesystem::is_directory(settingsFile().toStdString(), ignored))
        std::filesystem::remove_all(settingsFile().toStdString(), ignored);
    QSettings file(settingsFile(), QSettings::IniFormat);
    file.clear();
    file.sync();
}

// Makes every later read and write of the store fail: a folder stands where the file belongs.
void breakSettings()
{
    clearSettings();
    std::filesystem::remove(settingsFile().toStdString());
    std::filesystem::create_directories(settingsFile().toStdString());
}

class QtSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { clearSettings(); }
    void TearDown() override { clearSettings(); }

    QtSettings settings;
};

TEST_F(QtSettingsTest, ReadingGivesTheDefaultAndCreatesNothing)
{
    EXPECT_EQ(settings.readSetting("Option1", "1"), "1");
    EXPECT_EQ(settings.readSetting("Text2", "/home/u/Desktop/"), "/home/u/Desktop/");
    EXPECT_EQ(settings.readSetting("LastFolderDot", ""), "");
    EXPECT_TRUE(storedSettings().empty());
}

TEST_F(QtSettingsTest, ValuesLiveUnderKelvraneInSectionPadwright)
{
    settings.writeSetting("Option7", "True");

    EXPECT_EQ(settings.fileName(), settingsFile().toStdString());
    const std::string file = test::readFile(settingsFile().toStdString());
    EXPECT_NE(file.find("[Padwright]\nOption7=True\n"), std::string::npos) << file;
    EXPECT_EQ(settings.readSetting("Option7", "0"), "True");
}

TEST_F(QtSettingsTest, ValuesComeBackExactly)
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
        settings.writeSetting("Text1", value);
        EXPECT_EQ(settings.readSetting("Text1", "default"), value);
        EXPECT_EQ(QtSettings().readSetting("Text1", "default"), value);
    }
}

// An enciphered sample list may hold any byte from 1 to 255, alone, among others, or forming
// UTF-8 text by chance (stored as text then), control characters included.
TEST_F(QtSettingsTest, EveryByteFrom1To255ComesBackFromTheFile)
{
    std::string all;
    for (int code = 1; code <= 255; ++code) {
        const char byte = static_cast<char>(code);
        all.push_back(byte);
        for (const std::string& value : {std::string(1, byte), std::string("a") + byte + "b",
                                         std::string(2, byte) + " \xC2\x85" + byte}) {
            SCOPED_TRACE(::testing::PrintToString(value));
            settings.writeSetting("Snapshot", value);
            ASSERT_EQ(QtSettings().readSetting("Snapshot", "default"), value);
        }
    }
    std::string reversed(all.rbegin(), all.rend());
    for (const std::string& value : {all, reversed}) {
        settings.writeSetting("Snapshot", value);
        EXPECT_EQ(QtSettings().readSetting("Snapshot", "default"), value);
    }
}

// A list typed into the settings file by hand, unquoted, as the README shows it: the store reads it
// as three values; the program reads the text that was typed.
TEST_F(QtSettingsTest, AListWrittenByHandIsReadAsItsText)
{
    {
        std::filesystem::create_directories(
            std::filesystem::path(settingsFile().toStdString()).parent_path());
        std::ofstream file(settingsFile().toStdString(), std::ios::trunc);
        file << "[Padwright]\nLayoutGivenWidths=10,30,12\nLayoutWidths=Given\n";
    }
    EXPECT_EQ(settings.readSetting("LayoutGivenWidths", ""), "10,30,12");
    EXPECT_EQ(settings.readSetting("LayoutWidths", ""), "Given");
}

TEST_F(QtSettingsTest, ALaterWriteReplacesTheValue)
{
    settings.writeSetting("Text1", "a");
    settings.writeSetting("Text1", "ab");
    EXPECT_EQ(settings.readSetting("Text1", ""), "ab");
    EXPECT_EQ(storedSettings(), (std::map<std::string, std::string>{{"Text1", "ab"}}));
}

TEST_F(QtSettingsTest, AStoreThatCannotBeUsedThrows)
{
    breakSettings();
    const std::string file = settingsFile().toStdString();
    try {
        settings.writeSetting("Text1", "x");
        ADD_FAILURE() << "the write did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "The settings could not be written to '" + file + "'");
    }
    try {
        static_cast<void>(settings.readSetting("Text1", ""));
        ADD_FAILURE() << "the read did not fail";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "The settings could not be read from '" + file + "'");
    }
}

} // namespace
} // namespace padwright
