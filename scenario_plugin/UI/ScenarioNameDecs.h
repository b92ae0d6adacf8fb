#pragma once
// The editor's name and description page. The name is the record's key in the scenario store, so
// this is the page that adds a new record to the store and renames a stored one, when the editor
// applies its pages; the store is not saved here. Only names the one scenario-name rule accepts
// can be typed (ScenarioName). GUI thread only.

#include "scenario_plugin/ScenarioPluginExport.h"
#include "scenario_plugin/UI/ScenarioSettingsBase.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;
class QLineEdit;
class QTextEdit;
class QVBoxLayout;

namespace kvo {

class ScenarioEditor;
class ScenarioExplorer;

class Ui_ScenarioNameDecs
{
public:
    QVBoxLayout* verticalLayout = nullptr;
    QGridLayout* gridLayout = nullptr;
    QLabel* label = nullptr;
    QLineEdit* leName = nullptr;
    QLabel* label_2 = nullptr;
    QTextEdit* teDescription = nullptr;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

class YMR_SCENARIO_EXPORT ScenarioNameDecs : public QWidget, public ScenarioSettingsBase
{
    Q_OBJECT
    Q_INTERFACES(kvo::ScenarioSettingsBase)
public:
    // explorer and editor: may be null; both are only watched, never owned.
    ScenarioNameDecs(QWidget* parent, Qt::WindowFlags flags, ScenarioExplorer* explorer,
                     ScenarioEditor* editor);
    ~ScenarioNameDecs() override;

    void loadSettings(std::shared_ptr<Scenario>& scenario, const QString& name) override;
    bool applySettings(std::shared_ptr<Scenario>& scenario, QString& error, bool apply) override;

    const Ui_ScenarioNameDecs& form() const { return *m_ui; }

private:
    Ui_ScenarioNameDecs* m_ui;
    QString m_loadedName;
    QPointer<ScenarioExplorer> m_explorer;
    QPointer<ScenarioEditor> m_editor;
};

} // namespace kvo
