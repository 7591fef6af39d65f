#pragma once

// A fixture for tests that work the real window: started from the program's folder with the
// scripted dialogs and settings in memory, found by its controls' names.

#include "TempDir.h"
#include "fakes/MemorySettings.h"
#include "fakes/ScriptedDialogs.h"
#include "gui/MainWindow.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace padwright::test {

class WindowTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        form.reset();
        EXPECT_TRUE(dialogs.boxAnswers.empty()) << "a scripted box did not open";
        EXPECT_TRUE(dialogs.fileAnswers.empty()) << "a scripted file dialog did not open";
        EXPECT_TRUE(dialogs.folderAnswers.empty()) << "a scripted folder picker did not open";
    }

    // Starts the window with these settings stored, as the program does.
    MainWindow& start(const std::map<std::string, std::string>& stored = {})
    {
        settings.values = {stored.begin(), stored.end()};
        return open();
    }

    // Starts the window (again) on the settings as they are; the support files are those in
    // supportFolder, by default the ones beside the tests.
    MainWindow& open(const std::string& supportFolder = QCoreApplication::applicationDirPath().toStdString())
    {
        form.reset();
        form = std::make_unique<MainWindow>(dialogs, settings, supportFolder);
        form->show();
        return *form;
    }

    template <class Widget> Widget* control(const char* name)
    {
        Widget* widget = form->findChild<Widget*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }

    QTreeWidget* list() { return control<QTreeWidget>("fileList"); }

    QStringList rows()
    {
        QStringList texts;
        for (int row = 0; row < list()->topLevelItemCount(); ++row)
            texts << list()->topLevelItem(row)->text(0);
        return texts;
    }

    void addRows(const QStringList& texts)
    {
        for (const QString& text : texts)
            form->appendRow(text.toStdString());
    }

    // Every point at which the window may process events does so: the clock moves on by more than
    // the pacing interval at every look.
    void processEventsAtEveryPoint()
    {
        form->setClock([now = PumpThrottle::Clock::time_point{}]() mutable {
            return now += std::chrono::milliseconds(20);
        });
    }

    ScriptedDialogs dialogs;
    MemorySettings settings;
    std::unique_ptr<MainWindow> form;
};

// Runs probe whenever the window processes its events, from creation to destruction.
class WhileProcessingEvents
{
public:
    explicit WhileProcessingEvents(std::function<void()> probe)
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(probe));
        m_timer.start();
    }

private:
    QTimer m_timer;
};

} // namespace padwright::test
