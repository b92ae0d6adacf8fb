/*
 * Keeps the text within a limit by undoing the change that exceeds it, and selects all text when
 * the focus arrives. The limit is enforced in the textChanged slot, which relies on the undo
 * history holding no more than the latest change. Focus-in and mouse release work together through
 * a flag, because a click would otherwise drop the selection.
 */
#include "service_plugin/Widgets/PlainTextEditWithSelectBehavior.h"

#include "service_plugin/Utils/HostMessage.h"
#include "service_plugin/Utils/LogSources.h"

#include <QFocusEvent>

namespace kvo {

PlainTextEditWithSelectBehavior::PlainTextEditWithSelectBehavior(QWidget* parent) : QPlainTextEdit(parent)
{
    // Decided once from the parent's class name; a later change of parent does not alter the limit
    // or its texts.
    if (parent && parent->inherits("kvo::UserTableWidget")) {
        m_maximumLength = 8000;
        m_limitTitle = tr("Maximum Message Length Exceeded");
        m_limitText = tr("The message must be less than or equal to %1 characters.").arg(m_maximumLength);
    } else {
        m_maximumLength = 4000;
        m_limitTitle = tr("Maximum Description Length Exceeded");
        m_limitText = tr("The description must be less than or equal to %1 characters.").arg(m_maximumLength);
    }
    connect(this, &QPlainTextEdit::textChanged, this, &PlainTextEditWithSelectBehavior::OnTextChanged);
    setUndoRedoEnabled(true);
}

PlainTextEditWithSelectBehavior::~PlainTextEditWithSelectBehavior() = default;

void PlainTextEditWithSelectBehavior::OnTextChanged()
{
    // Length counts UTF-16 units, so many emoji count as two.
    if (toPlainText().length() <= m_maximumLength) {
        // An empty history after each accepted change makes the undo below remove exactly the
        // change that crossed the limit.
        setUndoRedoEnabled(false);
        setUndoRedoEnabled(true);
        return;
    }
    // With a limit of 4000, pasting 20 characters into 3990 gives 4010 and is taken back to 3990.
    // The undo fires textChanged again, and that nested call clears the history, so redo cannot
    // bring the paste back.
    undo();
    HostMessage::Information(logsrc::PlainTextEditWithSelectBehavior, this, m_limitTitle, m_limitText);
}

void PlainTextEditWithSelectBehavior::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    // Returning from another window keeps the cursor and selection as they were.
    if (event->reason() == Qt::ActiveWindowFocusReason) {
        return;
    }
    if (m_selectAllText.isEmpty() || m_selectAllText == toPlainText()) {
        selectAll();
        if (event->reason() == Qt::MouseFocusReason) {
            // The mouse press that gave the focus goes on to place the cursor, which clears this
            // selection; the release selects again.
            m_reselectOnRelease = true;
        }
    }
}

void PlainTextEditWithSelectBehavior::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    if (m_reselectOnRelease) {
        // Cleared at once so that later clicks can place the cursor normally.
        m_reselectOnRelease = false;
        selectAll();
    }
}

void PlainTextEditWithSelectBehavior::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    emit OnFocusOut();
}

} // namespace kvo
