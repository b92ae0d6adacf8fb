#pragma once
// A plain-text editor for descriptions and messages with a length limit (4000 characters; 8000
// when its parent is a user table) and select-all on focus. A change that crosses the limit is
// undone whole (a paste included) and the user is told the limit. Focus selects all text while
// the select-all text is empty or equals the text (a placeholder such as "<none>" is then replaced
// by typing). Emits OnFocusOut when it loses the focus. GUI thread only.

#include "service_plugin/ServicePluginExport.h"

#include <QPlainTextEdit>
#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT PlainTextEditWithSelectBehavior : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit PlainTextEditWithSelectBehavior(QWidget* parent);
    ~PlainTextEditWithSelectBehavior() override;

    int GetMaximumLength() const { return m_maximumLength; }
    const QString& GetSelectAllText() const { return m_selectAllText; }
    void SetSelectAllText(const QString& text) { m_selectAllText = text; }

signals:
    void OnFocusOut();

protected slots:
    void OnTextChanged();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_maximumLength;
    QString m_limitTitle;
    QString m_limitText;
    bool m_reselectOnRelease = false;
    QString m_selectAllText;
};

} // namespace kvo
