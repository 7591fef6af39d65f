#pragma once

// For programs that start the real window in tests and benchmarks: no display unless one is asked
// for, and Qt's own files in a folder of their own, never the user's.

#include <QTemporaryDir>
#include <QtGlobal>

namespace padwright::test {

// Points Qt at config for its files; returns false when config could not be made. Call before the
// QApplication exists, and keep config until it is gone.
inline bool UseOwnDesktop(const QTemporaryDir& config)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!config.isValid())
        return false;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        qputenv("XDG_RUNTIME_DIR", config.path().toUtf8());
    return true;
}

} // namespace padwright::test
