/*
 * Shows one error text beside a fixed warning icon by filling the labels of a generated form.
 */
#include "service_plugin/Widgets/ErrorMessageWidget.h"

#include "ui_ErrorMessageWidget.h"

#include <QPixmap>

namespace kvo {

ErrorMessageWidget::ErrorMessageWidget(QWidget* parent)
    : QWidget(parent), m_ui(std::make_shared<Ui_ErrorMessageWidget>())
{
    m_ui->setupUi(this);
    m_ui->iconLabel->setPixmap(QPixmap(QStringLiteral(":/Icons/updates_needed_16.png")));
}

// Delegating first means the form is set up before SetText touches its label.
ErrorMessageWidget::ErrorMessageWidget(QWidget* parent, const QString& text) : ErrorMessageWidget(parent)
{
    if (!text.isEmpty()) {
        SetText(text);
    }
}

ErrorMessageWidget::~ErrorMessageWidget() = default;

void ErrorMessageWidget::SetText(const QString& text)
{
    m_ui->errorLabel->setText(text);
}

void ErrorMessageWidget::SetLabelIndent(int width)
{
    // Equal minimum and maximum pin the label to exactly this width.
    m_ui->iconLabel->setMinimumWidth(width);
    m_ui->iconLabel->setMaximumWidth(width);
}

} // namespace kvo
