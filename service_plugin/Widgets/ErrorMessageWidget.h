#pragma once
// The error line of the management dialogs: a warning icon beside a word-wrapped text ("Unknown
// Error" until a text is given). Owned by its parent widget. Exported: the scenario plug-in makes
// one in its own dialog. GUI thread only.

#include "service_plugin/ServicePluginExport.h"

#include <QString>
#include <QWidget>

#include <memory>

class Ui_ErrorMessageWidget;

namespace kvo {

class YMR_SERVICE_EXPORT ErrorMessageWidget : public QWidget
{
    Q_OBJECT
public:
    explicit ErrorMessageWidget(QWidget* parent);
    // An empty text keeps "Unknown Error".
    ErrorMessageWidget(QWidget* parent, const QString& text);
    ~ErrorMessageWidget() override;

    void SetText(const QString& text);
    // Fixes the icon column's width.
    void SetLabelIndent(int width);

private:
    std::shared_ptr<Ui_ErrorMessageWidget> m_ui;
};

} // namespace kvo
