/*
 * Uses Qt to find the program's folder and the desktop folder, both with native separators. It
 * also loads pointer images, reading the hotspot from a cursor file's header when it has one.
 */
#include "gui/Desktop.h"

#include "base/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPixmap>
#include <QStandardPaths>

#include <stdexcept>

namespace padwright::Desktop {
namespace {

std::string withTrailingSeparator(const QString& folder)
{
    std::string text = QDir::toNativeSeparators(folder).toStdString();
    // A separator is added only when one is missing, so "/home/u" becomes "/home/u/" and
    // "/home/u/" stays as it is.
    if (text.empty() || text.back() != Paths::kSeparator)
        text += Paths::kSeparator;
    return text;
}

unsigned littleEndian16(const QByteArray& bytes, int offset)
{
    // Bytes 0x02, 0x00 give 2; bytes 0x10, 0x01 give 272.
    return static_cast<unsigned char>(bytes[offset]) | static_cast<unsigned char>(bytes[offset + 1]) << 8;
}

} // namespace

std::string programFolder()
{
    return QDir::toNativeSeparators(QCoreApplication::applicationDirPath()).toStdString();
}

std::string desktopFolder()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // When the desktop location is unknown or missing, the home folder is used instead.
    if (!desktop.isEmpty() && QDir(desktop).exists())
        return withTrailingSeparator(desktop);
    return withTrailingSeparator(QDir::homePath());
}

QCursor loadCursorFile(const QString& path)
{
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error("Cannot load the pointer image '" + path.toStdString() +
                                 "': " + reader.errorString().toStdString());

    int hotX = -1; // the centre
    int hotY = -1;
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        // ICONDIR (reserved, type, count) and the first ICONDIRENTRY, whose planes and bit count
        // fields hold the hotspot in a cursor file (type 2).
        const QByteArray header = file.read(6 + 16);
        // The read needs all 22 bytes and type 2. An icon file (type 1), a short file or a file
        // that cannot be opened keeps the centre. Offsets 10 and 12 are the entry's fifth and
        // seventh bytes after the 6-byte header.
        if (header.size() == 22 && littleEndian16(header, 2) == 2) {
            hotX = static_cast<int>(littleEndian16(header, 10));
            hotY = static_cast<int>(littleEndian16(header, 12));
        }
    }
    // The image comes from QImageReader; the file is opened a second time only to read the
    // hotspot.
    return QCursor(QPixmap::fromImage(image), hotX, hotY);
}

} // namespace padwright::Desktop
