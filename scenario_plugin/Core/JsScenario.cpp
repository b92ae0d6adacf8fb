#include "scenario_plugin/Core/JsScenario.h"

#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/ScenarioManager.h"
#include "scenario_plugin/Core/WorkerWait.h"

#include "YMR_Core/Log.h"

#include <QDir>
#include <QTemporaryDir>

namespace qvne::js {

namespace {

const kvo::LogSource& jsLog = kvo::scenariolog::JsScenario;

QScriptValue constructScenario(QScriptContext*, QScriptEngine* engine)
{
    auto* scenario = new Scenario(nullptr);
    scenario->setEngine(engine);
    return engine->newQObject(scenario, QScriptEngine::ScriptOwnership);
}

} // namespace

Scenario::Scenario(const std::shared_ptr<kvo::Scenario>& record)
    : m_scenario(record ? record : std::make_shared<kvo::Scenario>())
{
}

Scenario::~Scenario() = default;

void Scenario::install(QScriptEngine& engine)
{
    QScriptValue qvne = namespaceObject(engine);
    registerPointerType(engine);
    qScriptRegisterSequenceMetaType<QVector<int>>(&engine);
    qvne.setProperty(QStringLiteral("Scenario"), classObject(engine, constructScenario),
                     QScriptValue::KeepExistingFlags);
    auto* store = new ScenarioManager;
    store->setParent(&engine);
    store->setEngine(&engine);
    qvne.setProperty(QStringLiteral("ScenarioManager"), engine.newQObject(store, QScriptEngine::QtOwnership),
                     QScriptValue::KeepExistingFlags);
}

FdoGeometry* Scenario::boundary() const
{
    return new FdoGeometry(m_scenario->getRegion());
}

void Scenario::setBoundary(FdoGeometry* geometry)
{
    if (!geometry) {
        KVO_LOG_WARN(jsLog, L"missing argument: boundary");
        return;
    }
    m_scenario->setRegion(geometry->buffer());
}

void Scenario::setTileSize(double size)
{
    if (!m_scenario->setTileSize(size)) {
        KVO_LOG_WARN(jsLog, L"invalid tile size " + std::to_wstring(size) + L": the tile size stays");
    }
}

void Scenario::setMaxImageSize(int size)
{
    // A negative size would widen into an enormous texture edge.
    if (size <= 0 || !m_scenario->setMaxImageSize(static_cast<uint64_t>(size))) {
        KVO_LOG_WARN(jsLog, L"invalid maximum image size " + std::to_wstring(size) + L": the size stays");
    }
}

void Scenario::setLod(LevelOfDetail lod)
{
    const int value = static_cast<int>(lod);
    if (value < Low || value > High) {
        if (QScriptContext* current = context()) {
            const QString function = QStringLiteral("SetLoD");
            current->throwError(
                QStringLiteral("TypeError: wrong argument type in call to %1; candidates are\n")
                    .arg(function) +
                function + QStringLiteral("(qvne.Scenario.LevelOfDetail)") + QLatin1Char('\n'));
        }
        return;
    }
    m_scenario->setLoD(static_cast<kvo::GeneratorLOD>(value));
}

QVector<int> Scenario::storyboards() const
{
    QVector<int> indexes;
    for (uint64_t index : m_scenario->getTimelineStoryboards()) {
        indexes << static_cast<int>(index);
    }
    return indexes;
}

void Scenario::setStoryboards(const QVector<int>& indexes)
{
    std::vector<uint64_t> values;
    for (int index : indexes) {
        values.push_back(static_cast<uint64_t>(static_cast<int64_t>(index)));
    }
    m_scenario->setTimelineStoryboards(values);
}

QString Scenario::Publish(const QString& name, const QString& accountId, int groupId, bool makePublic)
{
    // A fresh folder for every run: a second publish of one name never meets the first's files.
    // The package is the script's to use; its folder is left behind only when there is one.
    QTemporaryDir folder(QDir::temp().filePath(QStringLiteral("ScenarioPublish-XXXXXX")));
    if (!folder.isValid()) {
        KVO_LOG_WARN(jsLog, L"no temporary folder for publishing: " + folder.errorString().toStdWString());
        return QString();
    }
    kvo::Scenario::PublishRequest request;
    request.name = name.toStdWString();
    request.accountId = accountId.toStdWString();
    request.groupId = groupId;
    request.isPublic = makePublic;
    request.workFolder = QDir::toNativeSeparators(folder.path()).toStdWString();
    std::wstring packagePath;
    const std::shared_ptr<kvo::Scenario> record = m_scenario;
    const kvo::Scenario::StatusResult result = kvo::runInWorkerAndWait<kvo::Scenario::StatusResult>(
        [&] { return record->publish(packagePath, request); }, 16, true,
        QObject::tr("Publishing Scenario..."));
    if (result != kvo::Scenario::Succeeded || packagePath.empty()) {
        return QString();
    }
    folder.setAutoRemove(false);
    return QString::fromStdWString(packagePath);
}

QString Scenario::Publish(const QString& name, const QString& accountId, int groupId)
{
    return Publish(name, accountId, groupId, false);
}

bool Scenario::Preview(const QString& name, const QString& iOSAbsoluteFilePath, const QString& webDirPath)
{
    const std::shared_ptr<kvo::Scenario> record = m_scenario;
    const std::wstring wideName = name.toStdWString();
    const std::wstring iOS = iOSAbsoluteFilePath.toStdWString();
    const std::wstring web = webDirPath.toStdWString();
    return kvo::runInWorkerAndWait<bool>([&] { return record->preview(wideName, iOS, web); }, 16, true,
                                         QObject::tr("Exporting Scenario..."));
}

ScenarioManager::ScenarioManager() = default;
ScenarioManager::~ScenarioManager() = default;

QStringList ScenarioManager::GetScenarios()
{
    QStringList names;
    auto sink = kvo::enumerateWith<const wchar_t*>(
        [&names](const wchar_t* name) { names << QString::fromWCharArray(name); });
    kvo::ScenarioManager::Instance()->getScenarios(sink);
    return names;
}

Scenario* ScenarioManager::GetScenario(const QString& name)
{
    return new Scenario(kvo::ScenarioManager::Instance()->getScenario(name.toStdWString()));
}

bool ScenarioManager::AddScenario(const QString& name, Scenario* scenario)
{
    return scenario && kvo::ScenarioManager::Instance()->addScenario(name.toStdWString(), scenario->record());
}

bool ScenarioManager::DeleteScenario(const QString& name)
{
    return kvo::ScenarioManager::Instance()->deleteScenario(name.toStdWString());
}

bool ScenarioManager::RenameScenario(const QString& oldName, const QString& newName)
{
    return kvo::ScenarioManager::Instance()->renameScenario(oldName.toStdWString(), newName.toStdWString());
}

bool ScenarioManager::IsScenario(const QString& name)
{
    return kvo::ScenarioManager::Instance()->isScenario(name.toStdWString());
}

bool ScenarioManager::SaveScenarios()
{
    return kvo::ScenarioManager::Instance()->saveScenarios();
}

} // namespace qvne::js
