#include "gui/QtSettings.h"

#include "gui/QtText.h"

#include <QSettings>

#include <stdexcept>

namespace padwright {
namespace {

constexpr const char* kApplication = "Kelvrane";
constexpr const char* kSection = "Padwright";

// A fresh view of the store for every call, so no value outlives the call in memory.
class Store
{
public:
    Store()
        : m_settings(QSettings::NativeFormat, QSettings::UserScope, kApplication, kApplication)
    {
        m_settings.beginGroup(kSection);
    }

    QSettings& operator*() { return m_settings; }
    QSettings* operator->() { return &m_settings; }

    void check(const char* what)
    {
        if (m_settings.status() != QSettings::NoError)
            throw std::runtime_error(std::string("The settings could not be ") + what + " '" +
                                     m_settings.fileName().toStdString() + "'");
    }

private:
    QSettings m_settings;
};

} // namespace

std::string QtSettings::readSetting(std::string_view key, std::string_view defaultValue) const
{
    Store store;
    const QVariant value = store->value(toQString(key));
    store.check("read from");
    if (!value.isValid())
        return std::string(defaultValue);
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().toStdString();
    // A value written by hand with commas and no quotes (LayoutGivenWidths=10,30,12) is read by
    // the store as a list: it was the text.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).toStdString();
    return value.toString().toStdString();
}

void QtSettings::writeSetting(std::string_view key, std::string_view value)
{
    Store store;
    // Text is stored as text; bytes that are not UTF-8 (an enciphered value) as bytes, which
    // reading gives back unchanged.
    const QString text = toQString(value);
    const QByteArray bytes(value.data(), static_cast<qsizetype>(value.size()));
    if (text.toUtf8() == bytes)
        store->setValue(toQString(key), text);
    else
        store->setValue(toQString(key), bytes);
    store->sync();
    store.check("written to");
}

std::string QtSettings::fileName() const
{
    Store store;
    return store->fileName().toStdString();
}

} // namespace padwright
