#pragma once

#include <QProgressBar>
#include <QString>

namespace padwright {

// A progress bar that shows its text exactly as set. QProgressBar reads its text as a format in
// which "%p", "%v" and "%m" stand for numbers, and has no escape for a literal "%": a file name
// such as "50%p.csv" would be shown as "5050.csv".
class ProgressBar final : public QProgressBar
{
public:
    explicit ProgressBar(QWidget* parent = nullptr)
        : QProgressBar(parent)
    {
    }

    void setText(const QString& text)
    {
        m_text = text;
        update();
    }
    QString text() const override { return m_text; }

private:
    QString m_text;
};

} // namespace padwright
