#include "host/Camera/StoryboardWidget.h"

#include "VireoYMR/Core/Storyboard/Storyboard.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QToolTip>

namespace ymr::host {

namespace {

// The panel's tooltips carry shot and storyboard names, which other members may have written:
// QToolTip would take one that looks like markup for rich text. Escaped rich text shows any text
// as written and as every tooltip looks; pre-wrap keeps runs of blanks and line breaks.
QString asWritten(const QString& text)
{
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

StoryboardWidget::StoryboardWidget(Vireo::Storyboard* panel, QWidget* parent)
    : QWidget(parent), m_panel(panel)
{
    setMouseTracking(true); // hover follows the pointer without a button held
    setFocusPolicy(Qt::StrongFocus);
}

int StoryboardWidget::KeyCode(int qtKey)
{
    switch (qtKey) {
    case Qt::Key_Control:
    case Qt::Key_Shift:
        return Vireo::Storyboard::KeyModifier;
    case Qt::Key_Delete:
        return Vireo::Storyboard::KeyDelete;
    case Qt::Key_Escape:
    case Qt::Key_Backspace:
        return Vireo::Storyboard::KeyStop;
    case Qt::Key_Space:
        return Vireo::Storyboard::KeyPlayPause;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Vireo::Storyboard::KeyFinish;
    default:
        return 0;
    }
}

void StoryboardWidget::frame()
{
    if (m_panel) {
        m_panel->Update(true);
    }
    update();
}

bool StoryboardWidget::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && m_panel) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = QString::fromStdWString(m_panel->GetToolTip());
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), asWritten(text), this);
        }
        return true;
    }
    return QWidget::event(event);
}

void StoryboardWidget::mouseMoveEvent(QMouseEvent* event)
{
    m_pointer = event->pos();
    if (!m_panel || !m_panel->OnMouseMove(event->x(), event->y())) {
        event->ignore();
    }
}

void StoryboardWidget::mousePressEvent(QMouseEvent* event)
{
    if (!m_panel) {
        event->ignore();
        return;
    }
    // The panel decides from its hover what a press hits; bring it to where the press is.
    if (event->pos() != m_pointer) {
        m_pointer = event->pos();
        m_panel->OnMouseMove(event->x(), event->y());
    }
    bool taken = false;
    if (event->button() == Qt::LeftButton) {
        taken = m_panel->OnLeftButtonDown(event->x(), event->y());
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        taken = m_panel->OnDragButtonDown(event->x(), event->y());
    }
    if (!taken) {
        event->ignore();
    }
}

void StoryboardWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_panel) {
        event->ignore();
        return;
    }
    m_pointer = event->pos();
    bool taken = false;
    if (event->button() == Qt::LeftButton) {
        taken = m_panel->OnLeftButtonUp(event->x(), event->y());
    } else if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        taken = m_panel->OnDragButtonUp(event->x(), event->y());
    }
    if (!taken) {
        event->ignore();
    }
}

void StoryboardWidget::keyPressEvent(QKeyEvent* event)
{
    const int code = KeyCode(event->key());
    if (!m_panel || code == 0 || event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    m_panel->OnKeyDown(code);
}

void StoryboardWidget::keyReleaseEvent(QKeyEvent* event)
{
    const int code = KeyCode(event->key());
    if (!m_panel || code == 0 || event->isAutoRepeat()) {
        event->ignore();
        return;
    }
    m_panel->OnKeyUp(code);
}

void StoryboardWidget::resizeEvent(QResizeEvent* event)
{
    if (m_panel) {
        m_panel->SetViewportSize(event->size().width(), event->size().height());
    }
    QWidget::resizeEvent(event);
}

} // namespace ymr::host
