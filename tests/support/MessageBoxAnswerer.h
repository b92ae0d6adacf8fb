#pragma once
// Answers the modal message boxes that code under test shows: each box seen is recorded as
// "<title>|<text>" and closed with the button the answer function picks (the box's default or
// escape button when it gives NoButton). Busy windows and other modal widgets are left alone.

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace ymrtest {

class MessageBoxAnswerer
{
public:
    using Answer = std::function<QMessageBox::StandardButton(const QMessageBox&)>;

    explicit MessageBoxAnswerer(Answer answer = nullptr) : m_answer(std::move(answer))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    const QStringList& seen() const { return m_seen; }
    void clear() { m_seen.clear(); }
    void setAnswer(Answer answer) { m_answer = std::move(answer); }

private:
    void poll()
    {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box->property("answered").toBool()) {
            return;
        }
        box->setProperty("answered", true);
        m_seen << box->windowTitle() + QLatin1Char('|') + box->text();
        const QMessageBox::StandardButton choice = m_answer ? m_answer(*box) : QMessageBox::NoButton;
        QAbstractButton* button = choice != QMessageBox::NoButton ? box->button(choice) : nullptr;
        if (!button) {
            button = box->defaultButton() ? static_cast<QAbstractButton*>(box->defaultButton())
                                          : box->escapeButton();
        }
        if (button) {
            button->click();
        } else {
            box->reject();
        }
    }

    Answer m_answer;
    QStringList m_seen;
    QTimer m_timer;
};

} // namespace ymrtest
