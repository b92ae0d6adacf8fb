/*
 * Gives scripts a Scenario object and a ScenarioManager singleton that wrap the plugin's own
 * classes of the same names. Each script Scenario shares a record with the C++ side, and its
 * properties read and write that record. Camera points are the exception to plain forwarding: the
 * record holds them in the view's geocentric coordinates, so they are transformed on the way in
 * and out. Publish and Preview first complete the home view on the calling thread, then run the
 * record's pipeline on a worker behind a wait. The manager calls go straight to the shared manager
 * instance.
 */
#include "scenario_plugin/Core/JsScenario.h"

#include "scenario_plugin/Core/ActiveDocument.h"
#include "scenario_plugin/Core/GuardedStep.h"
#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/ScenarioManager.h"
#include "scenario_plugin/Core/ScenarioMessage.h"
#include "scenario_plugin/Core/ScenarioWorkFolder.h"
#include "scenario_plugin/Core/WorkerWait.h"

#include "YMR_Core/File.h"
#include "YMR_Core/GlobeTransforms.h"
#include "YMR_Core/Log.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoView.h"

#include <QCoreApplication>

#include <cmath>
#include <exception>
#include <functional>
#include <string>

namespace qvne::js {

namespace {

const kvo::LogSource& jsLog = kvo::scenariolog::JsScenario;

// Between the active model's coordinates and the view's geocentric ones; null (logged) without
// an active document or model.
kvo::ITransformPtr modelTransform(bool toGeocentric)
{
    std::wstring missing;
    const kvo::SRSCoordSysPtr system = kvo::ActiveDocument::coordinateSystem(&missing);
    // Only an absent document or city stops here. A model without a coordinate system leaves the
    // text empty, and its null system goes on to GlobeTransforms, just as it does in upAt.
    if (!missing.empty()) {
        KVO_LOG_WARN(jsLog, missing);
        return nullptr;
    }
    return toGeocentric ? kvo::GlobeTransforms::CreateTransformToGeocentric(system)
                        : kvo::GlobeTransforms::CreateTransformFromGeocentric(system);
}

// The script gets a new point in every case. Without a transform, or when the transform fails, it
// is a default-constructed one, so the value alone does not tell a failure.
Vec3d* modelPoint(const ymr::Vec<3, double>& geocentric)
{
    ymr::Vec<3, double> point;
    if (const kvo::ITransformPtr transform = modelTransform(false)) {
        double xyz[3] = {geocentric[0], geocentric[1], geocentric[2]};
        if (transform->Transform(xyz)) {
            point = ymr::Vec<3, double>{{xyz[0], xyz[1], xyz[2]}};
        }
    }
    return new Vec3d(point);
}

// Where the model's heights grow at a geocentric point: the globe's normal, or z in a model
// without georeference (its view works in the model's own coordinates).
bool upAt(const double geocentric[3], double up[3])
{
    const kvo::SRSCoordSysPtr system = kvo::ActiveDocument::coordinateSystem();
    const kvo::ITransformPtr from = kvo::GlobeTransforms::CreateTransformFromGeocentric(system);
    const kvo::ITransformPtr to = kvo::GlobeTransforms::CreateTransformToGeocentric(system);
    double model[3] = {geocentric[0], geocentric[1], geocentric[2]};
    if (!from || !to || !from->Transform(model)) {
        return false;
    }
    // The direction comes from two points one unit apart in model z, both sent back to geocentric.
    // If the transforms change nothing, a point (5, 5, 10) gives above (5, 5, 11) and base (5, 5,
    // 10), hence up (0, 0, 1). The base makes the round trip too, so both ends of the difference
    // come out of the same transform.
    double above[3] = {model[0], model[1], model[2] + 1.0};
    double base[3] = {model[0], model[1], model[2]};
    if (!to->Transform(above) || !to->Transform(base)) {
        return false;
    }
    const double d[3] = {above[0] - base[0], above[1] - base[1], above[2] - base[2]};
    const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Written as a negation so that a NaN length is refused along with zero; the division below
    // needs a positive length.
    if (!(length > 0)) {
        return false;
    }
    for (int i = 0; i < 3; ++i) {
        up[i] = d[i] / length;
    }
    return true;
}

// A picture of the home view: the active view moves to the home camera for it and back.
std::string captureHomeThumbnail(const kvo::Scenario& record)
{
    kvo::KvoApplication* app = kvo::KvoApplication::Instance();
    kvo::KvoView* view = app ? app->GetActiveView() : nullptr;
    if (!view) {
        return {};
    }
    const ymr::Vec<3, double> position = record.getCameraPosition();
    const ymr::Vec<3, double> lookAt = record.getCameraLookAt();
    const double eye[3] = {position[0], position[1], position[2]};
    const double target[3] = {lookAt[0], lookAt[1], lookAt[2]};
    double up[3];
    // This has to succeed before the camera is touched: on failure the user's view has not moved
    // and the caller gets an empty picture.
    if (!upAt(eye, up)) {
        return {};
    }
    kvo::RGXCamera& camera = view->graphicsContext()->camera();
    // The user's view is read out before setViewPoint replaces it; these three vectors are what
    // puts it back after the capture.
    double oldEye[3], oldTarget[3], oldUp[3];
    camera.getEyePosition(oldEye);
    camera.getLookAt(oldTarget);
    camera.getUp(oldUp);
    camera.setViewPoint(eye, target, up);
    const std::string capture = kvo::Scenario::CreateHomePositionThumbnail(
        kvo::Scenario::ThumbnailWidth, kvo::Scenario::ThumbnailHeight, nullptr);
    camera.setViewPoint(oldEye, oldTarget, oldUp);
    view->refresh();
    // Waiting events are handled inside this call, so other GUI handlers can run before the
    // capture returns to prepareHomeView.
    QCoreApplication::processEvents();
    return capture;
}

// A pipeline step behind the host's wait: one that ends by an exception is a failed run told in a
// box with its reason (a step that returns its failure tells the script by its result).
template <typename Result>
Result runGuarded(const std::function<Result()>& step, Result failed, const QString& waitTitle,
                  const QString& failureTitle)
{
    std::wstring why;
    bool threw = false;
    // The failed value comes back both from an exception and from a step that reports failure
    // itself. Only threw tells the two apart, and why then holds the ERROR lines that the step
    // logged.
    const Result result = kvo::runGuardedStep<Result>(step, failed, jsLog, 16, waitTitle, why, &threw);
    if (threw) {
        kvo::ScenarioMessage::critical(jsLog, nullptr, failureTitle,
                                       QObject::tr("The scenario package could not be created:\n\n%1")
                                           .arg(QString::fromStdWString(why)));
    }
    return result;
}

QScriptValue constructScenario(QScriptContext*, QScriptEngine* engine)
{
    // The null record makes the constructor create a fresh one. With script ownership the engine's
    // garbage collector deletes the wrapper once no script refers to it.
    auto* scenario = new Scenario(nullptr);
    scenario->setEngine(engine);
    return engine->newQObject(scenario, QScriptEngine::ScriptOwnership);
}

} // namespace

// A null record is replaced by a new one, which is why the methods below use m_scenario without a
// check.
Scenario::Scenario(const std::shared_ptr<kvo::Scenario>& record)
    : m_scenario(record ? record : std::make_shared<kvo::Scenario>())
{
}

Scenario::~Scenario() = default;

void Scenario::install(QScriptEngine& engine)
{
    QScriptValue qvne = namespaceObject(engine);
    registerPointerType(engine);
    // Lets the storyboard indexes pass between QVector<int> and script arrays; without it a script
    // would see an opaque value instead of an array.
    qScriptRegisterSequenceMetaType<QVector<int>>(&engine);
    qvne.setProperty(QStringLiteral("Scenario"), classObject(engine, constructScenario),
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
        // There is a context only when a script made the call. A call from C++ has nobody to throw
        // to, so a value out of range is then dropped without a message.
        if (QScriptContext* current = context()) {
            const QString function = QStringLiteral("SetLoD");
            current->throwError(
                QStringLiteral("TypeError: wrong argument type in call to %1; candidates are\n")
                    .arg(function) +
                function + QStringLiteral("(qvne.Scenario.LevelOfDetail)") + QLatin1Char('\n'));
        }
        return;
    }
    // The number is carried over as it is, so LevelOfDetail and kvo::GeneratorLOD must keep equal
    // values for equal levels.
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
        // Negative indexes are not refused but sign-extended: -1 becomes 18446744073709551615,
        // which the narrowing in storyboards() turns back into -1.
        values.push_back(static_cast<uint64_t>(static_cast<int64_t>(index)));
    }
    m_scenario->setTimelineStoryboards(values);
}

QStringList Scenario::resourcesLeftOut() const
{
    QStringList files;
    for (const std::wstring& file : m_scenario->resourcesLeftOut()) {
        files << QString::fromStdWString(file);
    }
    return files;
}

QStringList Scenario::texturesReplaced() const
{
    QStringList files;
    for (const std::wstring& file : m_scenario->texturesReplaced()) {
        files << QString::fromStdWString(file);
    }
    return files;
}

Vec3d* Scenario::cameraPosition() const
{
    return modelPoint(m_scenario->getCameraPosition());
}

Vec3d* Scenario::cameraLookAt() const
{
    return modelPoint(m_scenario->getCameraLookAt());
}

void Scenario::SetHomePosition(Vec3d* camPos, Vec3d* camLookAt)
{
    // Both arguments are tested before the return, so a call that lacks both logs two warnings.
    if (!camPos) {
        KVO_LOG_WARN(jsLog, L"missing argument: camPos");
    }
    if (!camLookAt) {
        KVO_LOG_WARN(jsLog, L"missing argument: camLookAt");
    }
    if (!camPos || !camLookAt) {
        return;
    }
    const kvo::ITransformPtr transform = modelTransform(true);
    if (!transform) {
        return;
    }
    double position[3] = {camPos->x(), camPos->y(), camPos->z()};
    double lookAt[3] = {camLookAt->x(), camLookAt->y(), camLookAt->z()};
    // Transform works in place, hence the local copies. Both points must convert before the record
    // is written, so a failure leaves the previous home position whole.
    if (!transform->Transform(position) || !transform->Transform(lookAt)) {
        KVO_LOG_WARN(jsLog, L"the home position does not transform into the view's coordinates");
        return;
    }
    m_scenario->setHomePosition(ymr::Vec<3, double>{{position[0], position[1], position[2]}},
                                ymr::Vec<3, double>{{lookAt[0], lookAt[1], lookAt[2]}});
}

// The order matters: the capture reads the camera from the record, so a default home position has
// to be there first. A thumbnail already present is kept. A failed capture leaves it empty without
// stopping the run, and the next run tries again.
void Scenario::prepareHomeView()
{
    if (!m_scenario->isHomePositionInitialized()) {
        m_scenario->initDefaultHomePosition();
    }
    if (m_scenario->getHomeThumbnail().empty()) {
        const std::string capture = captureHomeThumbnail(*m_scenario);
        if (!capture.empty()) {
            m_scenario->setHomeThumbnail(capture);
        }
    }
}

QString Scenario::Publish(const QString& name, const QString& accountId, int groupId, bool makePublic)
{
    // Done before the worker starts, because the capture moves the active view and reads
    // ActiveDocument, which belongs to the GUI thread.
    prepareHomeView();
    // A fresh folder for every run, so a second publish of one name never meets the first's files.
    const std::wstring folder = kvo::ScenarioWorkFolder::create();
    if (folder.empty()) {
        return QString();
    }
    kvo::Scenario::PublishRequest request;
    request.name = name.toStdWString();
    request.accountId = accountId.toStdWString();
    request.groupId = groupId;
    request.isPublic = makePublic;
    request.workFolder = folder;
    std::wstring packagePath;
    // A local reference to the record keeps it alive during the wait, even if this wrapper goes
    // away meanwhile. The step captures locals by reference, which holds because runGuarded
    // returns only with the step's result.
    const std::shared_ptr<kvo::Scenario> record = m_scenario;
    const kvo::Scenario::StatusResult result = runGuarded<kvo::Scenario::StatusResult>(
        [&] { return record->publish(packagePath, request); }, kvo::Scenario::Failed,
        QObject::tr("Publishing Scenario..."), QObject::tr("Publish Scenario Failed"));
    // After a success the folder holds the package for the script, until a run after this process
    // has ended sweeps it.
    if (result != kvo::Scenario::Succeeded || packagePath.empty()) {
        // A success without a package path counts as a failure too. The script gets an empty
        // string and no path to the folder, so the folder is removed here.
        kvo::File::DeleteFolder(folder, true);
        return QString();
    }
    kvo::ScenarioMessage::resourcesLeftOut(jsLog, nullptr, record->resourcesLeftOut(),
                                           record->texturesReplaced());
    return QString::fromStdWString(packagePath);
}

QString Scenario::Publish(const QString& name, const QString& accountId, int groupId)
{
    // Without the last argument a scenario is published with isPublic false.
    return Publish(name, accountId, groupId, false);
}

// Unlike Publish, this makes no work folder: the output paths are the caller's, and nothing is
// deleted here after a failure.
bool Scenario::Preview(const QString& name, const QString& iOSAbsoluteFilePath, const QString& webDirPath)
{
    prepareHomeView();
    const std::shared_ptr<kvo::Scenario> record = m_scenario;
    const std::wstring wideName = name.toStdWString();
    const std::wstring iOS = iOSAbsoluteFilePath.toStdWString();
    const std::wstring web = webDirPath.toStdWString();
    const bool written =
        runGuarded<bool>([&] { return record->preview(wideName, iOS, web); }, false,
                         QObject::tr("Exporting Scenario..."), QObject::tr("Export Scenario Failed"));
    if (written) {
        kvo::ScenarioMessage::resourcesLeftOut(jsLog, nullptr, record->resourcesLeftOut(),
                                               record->texturesReplaced());
    }
    return written;
}

ScenarioManager::ScenarioManager() = default;
ScenarioManager::~ScenarioManager() = default;

void ScenarioManager::install(QScriptEngine& engine)
{
    QScriptValue qvne = namespaceObject(engine);
    auto* store = new ScenarioManager;
    // The engine as parent deletes the manager object when it is destroyed itself; Qt ownership
    // keeps the script's garbage collector away from it before that.
    store->setParent(&engine);
    store->setEngine(&engine);
    qvne.setProperty(QStringLiteral("ScenarioManager"), engine.newQObject(store, QScriptEngine::QtOwnership),
                     QScriptValue::KeepExistingFlags);
}

QStringList ScenarioManager::GetScenarios()
{
    QStringList names;
    // The callback copies each name into a QString, so the pointer it receives need not outlive
    // the call.
    auto sink = kvo::enumerateWith<const wchar_t*>(
        [&names](const wchar_t* name) { names << QString::fromWCharArray(name); });
    kvo::ScenarioManager::Instance()->getScenarios(sink);
    return names;
}

Scenario* ScenarioManager::GetScenario(const QString& name)
{
    // If the manager returns null for a name, the constructor wraps a fresh record, so the script
    // gets an empty scenario rather than null. IsScenario is the call to test a name with.
    return new Scenario(kvo::ScenarioManager::Instance()->getScenario(name.toStdWString()));
}

bool ScenarioManager::AddScenario(const QString& name, Scenario* scenario)
{
    // A null scenario gives false before the manager is asked.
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
    // The add, delete and rename calls above do not lead here; this layer saves only when the
    // script asks for it.
    return kvo::ScenarioManager::Instance()->saveScenarios();
}

} // namespace qvne::js
