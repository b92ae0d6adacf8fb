/*
 * Registers a factory under one fixed name with the host's screenshots; each call builds a fresh
 * editor on its own sample record, without an explorer, so Publish and Create File appear
 * disabled.
 */
#include "scenario_plugin/UI/ScenarioEditorScreenshot.h"

#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/UI/ScenarioEditor.h"

#include "YMR_Framework/WidgetScreenshots.h"

#include <memory>

namespace kvo {

namespace {

const char* const EditorPicture = "ScenarioEditor";

QWidget* sampleEditor()
{
    // The editor refers to the caller's record: it lives beside the editor and goes with it.
    auto* record = new std::shared_ptr<Scenario>(std::make_shared<Scenario>());
    (*record)->setDescription(L"The harbour front from the ferry terminal to the old customs house.");
    (*record)->setTerrainLock(Scenario::AboveTerrain);
    auto* editor = new ScenarioEditor(*record, QString(), nullptr);
    // destroyed is emitted from the QObject destructor, after ~ScenarioEditor has run, so the
    // reference the editor holds stays valid for its whole life.
    QObject::connect(editor, &QObject::destroyed, [record] { delete record; });
    editor->setWindowTitle(ScenarioEditor::tr("Create Scenario"));
    return editor;
}

} // namespace

void ScenarioEditorScreenshot::registerPicture()
{
    WidgetScreenshots::Register(QString::fromLatin1(EditorPicture), sampleEditor);
}

void ScenarioEditorScreenshot::unregisterPicture()
{
    WidgetScreenshots::Unregister(QString::fromLatin1(EditorPicture));
}

} // namespace kvo
