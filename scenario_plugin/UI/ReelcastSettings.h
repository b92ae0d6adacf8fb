#pragma once
// The editor's page of the storyboards a scenario carries into its packages: the non-empty
// storyboards of the active document's timeline, each with a check box, the checked ones kept at
// the top in timeline order, and the autoplay choice among the checked ones (or "<None>").
// Checking changes only the page; applying writes the record's storyboard set (ascending) and
// its autoplay storyboard. Never refuses its input, also not for a null record.

#include "scenario_plugin/ScenarioPluginExport.h"
#include "scenario_plugin/UI/ScenarioSettingsBase.h"

#include <QWidget>

class QComboBox;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QVBoxLayout;

namespace kvo {

class Ui_ReelcastSettings
{
public:
    QVBoxLayout* verticalLayout_2 = nullptr;
    QGroupBox* gbReelcast = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    QListWidget* lwSequences = nullptr;
    QHBoxLayout* lytAutoPlay = nullptr;
    QLabel* lblAutoPlay = nullptr;
    QComboBox* cmbAutoPlay = nullptr;

    void setupUi(QWidget* page);
    void retranslateUi(QWidget* page);
};

class YMR_SCENARIO_EXPORT ReelcastSettings : public QWidget, public ScenarioSettingsBase
{
    Q_OBJECT
    Q_INTERFACES(kvo::ScenarioSettingsBase)
public:
    // Items carry the storyboard's timeline index plus this offset; lower values belong to
    // camera sequences, which this page never lists.
    static constexpr unsigned int StoryboardDataOffset = 100000;

    explicit ReelcastSettings(QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~ReelcastSettings() override;

    void loadSettings(std::shared_ptr<Scenario>& scenario, const QString& name) override;
    bool applySettings(std::shared_ptr<Scenario>& scenario, QString& error, bool apply) override;

    const Ui_ReelcastSettings& form() const;

public slots:
    void onSequenceItemChanged(QListWidgetItem* item);

private:
    class ReelcastSettingsPrivate;
    ReelcastSettingsPrivate* d;
};

} // namespace kvo
