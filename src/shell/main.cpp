/*
 * Starts the Qt application: builds the dialogs and settings, hands both to the main window, and
 * runs the event loop until it ends.
 */
#include "shell/Form1.h"
#include "shell/QtDialogs.h"
#include "shell/Settings.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    padwright::QtDialogs dialogs;
    padwright::Settings settings;
    padwright::Form1 form(dialogs, settings);
    dialogs.setOwner(&form);
    form.show();
    return application.exec();
}
