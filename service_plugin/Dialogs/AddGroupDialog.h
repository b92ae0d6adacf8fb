#pragma once
// "Add Group": asks for the name and description of a new account group. OK with a name of blanks
// only warns and stays open; otherwise name and description are kept trimmed. The caller reads
// them after exec() returned Accepted; whether the name exists already is the table's check.
// GUI thread only.

#include "service_plugin/ServicePluginExport.h"

#include <QDialog>
#include <QString>

#include <memory>

class Ui_AddGroupDialog;

namespace kvo {

class YMR_SERVICE_EXPORT AddGroupDialog : public QDialog
{
    Q_OBJECT
public:
    AddGroupDialog(QWidget* parent, const QString& name, const QString& description);
    ~AddGroupDialog() override;

    const QString& GetName() const { return m_name; }
    const QString& GetDescription() const { return m_description; }

public slots:
    void accept() override;

private:
    std::shared_ptr<Ui_AddGroupDialog> m_ui;
    QString m_name;
    QString m_description;
};

} // namespace kvo
