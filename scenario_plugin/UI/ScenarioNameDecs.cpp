/*
 * Builds the name and description form, fills it from a scenario and writes the edits back.
 * Loading remembers the name the record was opened under, and applying compares the typed name
 * with it to choose between adding, renaming and leaving the store's key alone. So loadSettings
 * has to run before applySettings. The checks all come before the first change, which lets the
 * same method serve as a dry run when apply is false.
 */
#include "scenario_plugin/UI/ScenarioNameDecs.h"

#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioManager.h"
#include "scenario_plugin/Core/ScenarioName.h"
#include "scenario_plugin/UI/ScenarioEditor.h"
#include "scenario_plugin/UI/ScenarioExplorer.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegExp>
#include <QRegExpValidator>
#include <QTextEdit>
#include <QVBoxLayout>

namespace kvo {

void Ui_ScenarioNameDecs::setupUi(QWidget* page)
{
    page->setObjectName(QStringLiteral("ScenarioNameDecs"));
    page->resize(400, 231);
    verticalLayout = new QVBoxLayout(page);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    const QMargins margins = verticalLayout->contentsMargins();
    // Only the bottom margin of the style is kept, so the form sits flush with the other three
    // edges of its container.
    verticalLayout->setContentsMargins(0, 0, 0, margins.bottom());
    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    label = new QLabel(page);
    label->setObjectName(QStringLiteral("label"));
    gridLayout->addWidget(label, 0, 0);
    leName = new QLineEdit(page);
    leName->setObjectName(QStringLiteral("leName"));
    gridLayout->addWidget(leName, 0, 1, 1, 2);
    label_2 = new QLabel(page);
    label_2->setObjectName(QStringLiteral("label_2"));
    label_2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    gridLayout->addWidget(label_2, 1, 0);
    teDescription = new QTextEdit(page);
    teDescription->setObjectName(QStringLiteral("teDescription"));
    gridLayout->addWidget(teDescription, 1, 1, 1, 2);
    verticalLayout->addLayout(gridLayout);
    QWidget::setTabOrder(leName, teDescription);
    retranslateUi(page);
}

void Ui_ScenarioNameDecs::retranslateUi(QWidget* page)
{
    // The texts are looked up under this literal context, not the class's own tr context, which
    // carries the namespace. Changing the string loses the existing translations.
    auto tr = [](const char* text) { return QCoreApplication::translate("ScenarioNameDecs", text); };
    page->setWindowTitle(tr("Form"));
    label->setText(tr("Name:"));
    label_2->setText(tr("Description:"));
}

ScenarioNameDecs::ScenarioNameDecs(QWidget* parent, Qt::WindowFlags flags, ScenarioExplorer* explorer,
                                   ScenarioEditor* editor)
    : QWidget(parent, flags), m_ui(new Ui_ScenarioNameDecs), m_explorer(explorer), m_editor(editor)
{
    m_ui->setupUi(this);
    // Typing is held to the scenario-name rule; applying checks the rule again for pasted or
    // programmatic text.
    m_ui->leName->setMaxLength(ScenarioName::MaxLength);
    // The closing * lets the field be emptied while editing, so an empty name has to be caught
    // when applying. The hyphen stands last in the brackets to mean itself, not a range. For
    // example, "Tour_1" can be typed but the # of "Tour #1" is refused.
    m_ui->leName->setValidator(
        new QRegExpValidator(QRegExp(QStringLiteral("[A-Za-z0-9!$()%@_ -]*"), Qt::CaseSensitive), this));
}

ScenarioNameDecs::~ScenarioNameDecs()
{
    // Frees just the struct of pointers. The widgets are children of this page and go with the
    // QWidget base.
    delete m_ui;
}

void ScenarioNameDecs::loadSettings(std::shared_ptr<Scenario>& scenario, const QString& name)
{
    // An empty name marks a record that is not in the store yet. The field then shows the default
    // name while m_loadedName stays empty, so applying adds the record instead of renaming one.
    m_loadedName = name;
    if (!scenario) {
        return;
    }
    m_ui->leName->setText(name.isEmpty() ? tr("Scenario") : name);
    m_ui->teDescription->setPlainText(QString::fromStdWString(scenario->getDescription()));
}

bool ScenarioNameDecs::applySettings(std::shared_ptr<Scenario>& scenario, QString& error, bool apply)
{
    if (!scenario) {
        return false;
    }
    const QString name = m_ui->leName->text();
    ScenarioManager* store = ScenarioManager::Instance();
    // Trimming serves this test alone; the later checks and the store get the text as it was
    // typed.
    if (name.trimmed().isEmpty()) {
        error += tr("Please provide a name for the Scenario. Currently only ASCII characters are allowed.\n");
        m_ui->leName->setFocus();
        return false;
    }
    // An unchanged name skips the lookup, since a stored record would otherwise clash with its own
    // entry. Opened as "A", keeping "A" passes, while typing "B" fails if "B" is stored.
    if (name != m_loadedName && store->isScenario(name.toStdWString())) {
        m_ui->leName->selectAll();
        m_ui->leName->setFocus();
        error += tr("The name, '%1', you entered for this Scenario already exists. Please provide a unique "
                    "name.\n")
                     .arg(name);
        return false;
    }
    if (!ScenarioName::isValid(name)) {
        error +=
            tr("The scenario name contains invalid path characters (e.g. *, \", <, >, ?, |, /, \\, :).\n");
        return false;
    }
    // A check-only call ends here, with the store, the record and the other widgets untouched.
    if (!apply) {
        return true;
    }
    if (m_loadedName.isEmpty()) {
        if (!store->addScenario(name.toStdWString(), scenario)) {
            error += tr("A scenario with the name '%1' could not be created.\n").arg(name);
            return false;
        }
    } else if (m_loadedName != name) {
        if (!store->renameScenario(m_loadedName.toStdWString(), name.toStdWString())) {
            error += tr("The scenario '%1' could not be renamed to '%2'.\n").arg(m_loadedName, name);
            return false;
        }
    }
    // A second apply of the same editor must neither add the record again nor rename from the old
    // name.
    m_loadedName = name;
    // The list is refreshed before the selection, as the name may have just been added or changed.
    // Both pointers are QPointers and turn null once their widget is destroyed, hence the tests.
    if (m_explorer) {
        m_explorer->update(true);
        m_explorer->selectScenario(name);
    }
    if (m_editor) {
        m_editor->setScenarioName(name);
    }
    scenario->setDescription(m_ui->teDescription->toPlainText().toStdWString());
    return true;
}

} // namespace kvo
