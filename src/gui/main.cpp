#include "base/SupportFiles.h"
#include "gui/CommandLine.h"
#include "gui/MainWindow.h"
#include "gui/QtDialogs.h"
#include "gui/QtSettings.h"
#include "padwright/Config.h"
#include "platform/Platform.h"

#include <QApplication>
#include <QStringList>

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    using padwright::CommandLine::Parsed;
    // No file of ours may take the number of a closed standard stream; a signal that ends the
    // program removes the output under way.
    padwright::platform::occupyClosedStandardDescriptors();
    padwright::platform::removeTemporaryFilesOnSignals();

    // Help and version need no display: they are answered before Qt is started.
    const Parsed early = padwright::CommandLine::Parse(std::vector<std::string>(argv + 1, argv + argc));
    if (early.action == Parsed::Action::Help) {
        std::cout << padwright::CommandLine::kUsage << std::flush;
        return 0;
    }
    if (early.action == Parsed::Action::Version) {
        std::cout << padwright::CommandLine::VersionText(
                         padwright::SupportFiles::Find(padwright::SupportFiles::RunningProgramFolder(),
                                                       padwright::config::kInstallShareFolder))
                  << std::flush;
        return 0;
    }

    QApplication application(argc, argv);
    // Qt has taken its own options out of the arguments by now.
    std::vector<std::string> args;
    const QStringList arguments = QApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        args.push_back(arguments[i].toStdString());
    const Parsed parsed = padwright::CommandLine::Parse(args);
    if (parsed.action == Parsed::Action::Usage) {
        std::cerr << "padwright: " << parsed.error << "\ntry 'padwright --help'\n";
        return 2;
    }

    padwright::QtDialogs dialogs;
    padwright::QtSettings settings;
    padwright::MainWindow form(dialogs, settings);
    dialogs.setOwner(&form);
    form.show();
    form.addStartupPaths(parsed.paths);
    return application.exec();
}
