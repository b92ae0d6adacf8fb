#pragma once
// "Add Users": asks for e-mail addresses of new account users, separated by commas or semicolons
// (empty parts skipped). OK warns once per address that is not valid and stays open; otherwise the
// caller reads the addresses (as split, not trimmed one by one) after exec() returned Accepted.
// GUI thread only.

#include "service_plugin/ServicePluginExport.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class Ui_AddUserDialog;

namespace kvo {

class YMR_SERVICE_EXPORT AddUserDialog : public QDialog
{
    Q_OBJECT
public:
    explicit AddUserDialog(QWidget* parent);
    ~AddUserDialog() override;

    const QStringList& GetEmails() const { return m_emails; }

public slots:
    void accept() override;

private:
    std::shared_ptr<Ui_AddUserDialog> m_ui;
    QStringList m_emails;
};

} // namespace kvo
