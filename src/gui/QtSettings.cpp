#include "gui/Settings.h"

#include <QSettings>
#include <QString>

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace padwright {
namespace {

constexpr const char* kApplication = "Kelvrane";
constexpr const char* kSection = "Padwright";

QString toQString(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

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

bool equalsIgnoringCase(std::string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
        const char b = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
        if (a != b)
            return false;
    }
    return true;
}

} // namespace

std::string Settings::ReadSetting(std::string_view key, std::string_view defaultValue) const
{
    Store store;
    const QVariant value = store->value(toQString(key));
    store.check("read from");
    if (!value.isValid())
        return std::string(defaultValue);
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray().toStdString();
    return value.toString().toStdString();
}

void Settings::WriteSetting(std::string_view key, std::string_view value)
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

std::string Settings::fileName() const
{
    Store store;
    return store->fileName().toStdString();
}

std::string_view TruthText(bool value)
{
    return value ? "True" : "False";
}

bool TruthValue(std::string_view text)
{
    std::string_view trimmed = text;
    while (!trimmed.empty() && trimmed.front() == ' ')
        trimmed.remove_prefix(1);
    while (!trimmed.empty() && trimmed.back() == ' ')
        trimmed.remove_suffix(1);

    if (equalsIgnoringCase(trimmed, "true"))
        return true;
    if (equalsIgnoringCase(trimmed, "false"))
        return false;

    std::string_view digits = trimmed;
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    double number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
        std::isfinite(number))
        return number != 0;
    throw std::invalid_argument("Type mismatch: \"" + std::string(text) +
                                "\" is not True, False or a number");
}

} // namespace padwright
