// Times the preview of the "Layout Options" dialog following a change of its options: the dialog
// opens on FILE (offscreen unless QT_QPA_PLATFORM says otherwise), and the width unit is switched
// back and forth; each update is timed from the change until the preview shows it.
//
//   padwright_bench_preview FILE [UPDATES]
//
// Prints each update's time and "preview: median N.N ms of UPDATES updates".

#include "batch/LayoutOptions.h"
#include "fakes/ScriptedDialogs.h"
#include "gui/LayoutOptionsForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTextEdit>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: padwright_bench_preview FILE [UPDATES]\n");
        return 2;
    }
    const int updates = argc > 2 ? std::atoi(argv[2]) : 20;
    QApplication application(argc, argv);
    padwright::test::ScriptedDialogs dialogs;
    padwright::LayoutChoice choice;
    choice.csv = true;
    choice.widths = padwright::LayoutChoice::Widths::WholeFile;
    padwright::LayoutOptionsForm form(choice, padwright::LayoutOptions::Check, argv[1], dialogs, nullptr);
    form.show();
    QApplication::processEvents();
    auto* unit = form.findChild<QComboBox*>("widthUnit");
    auto* text = form.findChild<QTextEdit*>("previewText");
    std::vector<double> times;
    for (int i = 0; i < updates; ++i) {
        const auto start = std::chrono::steady_clock::now();
        unit->setCurrentIndex((unit->currentIndex() + 1) % unit->count());
        form.updatePreview(); // what the settled change runs
        QApplication::processEvents();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        if (text->toPlainText().isEmpty()) {
            std::fprintf(stderr, "padwright_bench_preview: the preview is empty\n");
            return 1;
        }
        times.push_back(ms);
        std::printf("update: %.1f ms\n", ms);
    }
    std::sort(times.begin(), times.end());
    std::printf("preview: median %.1f ms of %d updates\n", times[times.size() / 2], updates);
    return 0;
}
