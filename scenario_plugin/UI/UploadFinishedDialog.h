#pragma once
// "Upload Finished": confirms a successful upload and shows the scenario's e-mail and browser
// links (ScenarioShareLinks). Not resizable. GUI thread only.

#include "scenario_plugin/ScenarioPluginExport.h"

#include "service_plugin/Common/AccessInfo.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

namespace kvo {

class Ui_UploadFinishedDialog
{
public:
    QLabel* label_2 = nullptr;
    QLabel* tlDisplay = nullptr;
    QLabel* tlLinks = nullptr;
    QPushButton* pbClose = nullptr;

    void setupUi(QDialog* dialog);
    void retranslateUi(QDialog* dialog);
};

class YMR_SCENARIO_EXPORT UploadFinishedDialog : public QDialog
{
    Q_OBJECT
public:
    // isPublic changes nothing: the links are the same for public and private scenarios.
    UploadFinishedDialog(const AccessInfo& access, const QString& name, bool isPublic,
                         QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~UploadFinishedDialog() override;

    const Ui_UploadFinishedDialog& form() const { return *m_ui; }

private:
    std::shared_ptr<Ui_UploadFinishedDialog> m_ui;
};

} // namespace kvo
