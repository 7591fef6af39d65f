#pragma once

#include <QProgressBar>
#include <QString>

#include <optional>
#include <utility>

namespace padwright {

// A progress bar that shows its text exactly as set, and can take a new value without drawing it
// at once.
class ProgressBar final : public QProgressBar
{
public:
    explicit ProgressBar(QWidget* parent = nullptr)
        : QProgressBar(parent)
    {
    }

    // Keeps the value until showValue() hands it to the bar. The conversion moves the value about a
    // hundred times per block, and every QProgressBar::setValue() costs some thousand instructions
    // (it tells the accessibility layer, reads the format, and would draw the change at once), a
    // good share of the time it takes to convert the lines between two values. The bar is drawn
    // only when the window processes its events, so no value kept in between could be seen.
    void setValueLater(int value) { m_later = value; }

    // Hands the kept value to the bar, which draws it when the window next processes its events.
    // The window calls this before it processes events or opens a box, and at the end of a
    // handler, so the bar's value() is never an old one where anyone can look.
    void showValue()
    {
        if (!m_later)
            return;
        const int value = *std::exchange(m_later, std::nullopt);
        if (value == this->value())
            return;
        setUpdatesEnabled(false);
        setValue(value);
        setUpdatesEnabled(true); // asks for the drawing, to be done with the next events
    }

    // QProgressBar reads its text as a format in which "%p", "%v" and "%m" stand for numbers, and
    // has no escape for a literal "%": a file name such as "50%p.csv" would show as "5050.csv".
    void setText(const QString& text)
    {
        m_text = text;
        update();
    }
    QString text() const override { return m_text; }

private:
    QString m_text;
    std::optional<int> m_later;
};

} // namespace padwright
