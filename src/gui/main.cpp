#include "conversion/RFTSFSO.h"
#include "gui/Form1.h"
#include "gui/QtDialogs.h"
#include "gui/QtSettings.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // No file of ours may take the number of a closed standard stream; a signal that ends the
    // program removes the output under way.
    padwright::RFTSFSO::OccupyClosedStandardDescriptors();
    padwright::RFTSFSO::RemoveTemporaryFilesOnSignals();
    QApplication application(argc, argv);
    padwright::QtDialogs dialogs;
    padwright::QtSettings settings;
    padwright::Form1 form(dialogs, settings);
    dialogs.setOwner(&form);
    form.show();
    return application.exec();
}
