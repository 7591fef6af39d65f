#pragma once

// Shared by the window's tests: direct access to the settings file, and answering a real modal
// dialog from inside the test.

#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace padwright::test {

// Where the program must keep its settings: application "Kelvrane", section "Padwright".
inline QString settingsFile()
{
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/Kelvrane/Kelvrane.conf");
}

inline std::map<std::string, std::string> storedSettings()
{
    QSettings file(settingsFile(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Padwright"));
    std::map<std::string, std::string> values;
    for (const QString& key : file.allKeys())
        values[key.toStdString()] = file.value(key).toString().toStdString();
    return values;
}

inline void storeSettings(const std::map<std::string, std::string>& values)
{
    QSettings file(settingsFile(), QSettings::IniFormat);
    file.beginGroup(QStringLiteral("Padwright"));
    for (const auto& [key, value] : values)
        file.setValue(QString::fromStdString(key), QString::fromStdString(value));
    file.sync();
    ASSERT_EQ(file.status(), QSettings::NoError);
}

// Empties the store, also when a test has put a folder in the settings file's place.
inline void clearSettings()
{
    std::error_code ignored;
    if (std::filesystem::is_directory(settingsFile().toStdString(), ignored))
        std::filesystem::remove_all(settingsFile().toStdString(), ignored);
    QSettings file(settingsFile(), QSettings::IniFormat);
    file.clear();
    file.sync();
}

// Makes every later read and write of the store fail: a folder stands where the file belongs.
inline void breakSettings()
{
    clearSettings();
    std::filesystem::remove(settingsFile().toStdString());
    std::filesystem::create_directories(settingsFile().toStdString());
}

// Runs action, which opens one modal dialog, and hands that dialog to answer, which must close
// it. A dialog still open after a few seconds is rejected and fails the test, so nothing hangs.
inline void answerModal(const std::function<void()>& action, const std::function<void(QWidget*)>& answer)
{
    QWidget* answered = nullptr;
    int waited = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != answered && !answered) {
            answered = modal;
            answer(modal);
        } else if (modal && ++waited > 500) {
            ADD_FAILURE() << "the dialog was not closed by the test";
            QMetaObject::invokeMethod(modal, "reject");
        }
    });
    timer.start();
    action();
    timer.stop();
    EXPECT_NE(answered, nullptr) << "no modal dialog opened";
}

} // namespace padwright::test
