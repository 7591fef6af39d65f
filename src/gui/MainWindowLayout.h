#pragma once

// The window's measures: it is designed in twips, 15 to a pixel (MainWindow::createControls).

#include <QRect>

namespace padwright::layout {

// twips in pixels, rounded to the nearest.
int px(int twips);
QRect twipRect(int left, int top, int width, int height);

} // namespace padwright::layout
