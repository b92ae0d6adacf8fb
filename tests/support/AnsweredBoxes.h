#pragma once
// Answers the plug-in's message boxes (kvo::HostMessage) while a test runs: each box is recorded
// as "<title> | <text>" and answered with the next queued button, or, with none queued, with OK
// when offered, else No. Restores real boxes on destruction.

#include "service_plugin/Utils/HostMessage.h"

#include <QList>
#include <QStringList>

namespace ymrtest {

class AnsweredBoxes
{
public:
    AnsweredBoxes()
    {
        kvo::HostMessage::SetResponder([this](const kvo::HostMessage::Box& box) {
            m_shown << box.title + QStringLiteral(" | ") + box.text;
            m_boxes << box;
            if (!m_answers.isEmpty()) {
                return m_answers.takeFirst();
            }
            return int(box.buttons.testFlag(QMessageBox::Ok) ? QMessageBox::Ok : QMessageBox::No);
        });
    }
    ~AnsweredBoxes() { kvo::HostMessage::SetResponder(nullptr); }
    AnsweredBoxes(const AnsweredBoxes&) = delete;
    AnsweredBoxes& operator=(const AnsweredBoxes&) = delete;

    // Queues the answer of the next box.
    AnsweredBoxes& Answer(QMessageBox::StandardButton button)
    {
        m_answers << button;
        return *this;
    }
    const QStringList& Shown() const { return m_shown; }
    const QList<kvo::HostMessage::Box>& Boxes() const { return m_boxes; }
    // The boxes shown so far, then forgets them.
    QStringList Take()
    {
        const QStringList shown = m_shown;
        m_shown.clear();
        m_boxes.clear();
        return shown;
    }

private:
    QStringList m_shown;
    QList<kvo::HostMessage::Box> m_boxes;
    QList<int> m_answers;
};

} // namespace ymrtest
