#pragma once

// The window's measures: it is designed in twips, 15 to a pixel (MainWindow::createControls).

#include <QFont>
#include <QRect>

class QGroupBox;
class QLineEdit;
class QObject;
class QPushButton;
class QRadioButton;
class QWidget;

namespace padwright::layout {

// twips in pixels, rounded to the nearest.
int px(int twips);
QRect twipRect(int left, int top, int width, int height);

// Makes the window's controls with their objectNames, captions and places. Buttons and frames get
// the button font and tell the window of the pointer over them (its event filter).
class ControlMaker
{
public:
    ControlMaker(QObject* window, QFont buttonFont);

    QPushButton* button(QWidget* parent, const char* name, const char* caption, QRect geometry) const;
    QGroupBox* frame(QWidget* parent, const char* name, const char* caption, QRect geometry) const;
    static QRadioButton* option(QWidget* parent, const char* name, const char* caption, QRect geometry);
    static QLineEdit* textBox(QWidget* parent, const char* name, QRect geometry);

private:
    QObject* m_window;
    QFont m_buttonFont;
};

} // namespace padwright::layout
