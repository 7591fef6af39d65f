#pragma once

// Facts about the machine the window runs on: its folders and its pointer images.

#include <QCursor>
#include <QString>

#include <string>

namespace padwright::Desktop {

// The folder that holds the running program, without a trailing separator (the root keeps its).
std::string programFolder();

// The user's desktop folder with one trailing separator; the home folder where the user has no
// desktop folder.
std::string desktopFolder();

// A pointer from a Windows .cur or .ico file. A .cur names its hotspot in its header, which Qt's
// image reader ignores, so it is read here; an .ico has none and points with its centre.
// Throws std::runtime_error when the file cannot be read as an image.
QCursor loadCursorFile(const QString& path);

} // namespace padwright::Desktop
