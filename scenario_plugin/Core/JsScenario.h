#pragma once
// The script classes of scenarios. qvne.Scenario wraps one scenario record, shared with the store
// and other wrappers (a wrapper never deletes a stored record): scripts set its area, tiling,
// level of detail, storyboards and home camera, and publish it or write it to files, the pipeline
// running on a worker thread behind the host's wait. qvne.ScenarioManager is the store of the
// active model's scenarios by name; nothing it does saves by itself (SaveScenarios does). It can
// delete and rename what users keep, so the product's engines do not get it: only tests and
// tools in testing mode install it.
//
// Points cross in the model's coordinates: the record keeps its home camera in the geocentric
// coordinates of the 3D view, converted through the active document's model. Without a document
// or model nothing converts: SetHomePosition stores nothing, CameraPosition and CameraLookAt are
// (0, 0, 0). Missing arguments are logged warnings ("Core\JsScenario"); an unknown level of detail
// is a script error. GUI thread only.

#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/ScenarioPluginExport.h"

#include "YMR_Framework/ScriptGeometry.h"
#include "YMR_Framework/ScriptWrapper.h"

#include <QStringList>
#include <QVector>

#include <memory>

namespace qvne::js {

class YMR_SCENARIO_EXPORT Scenario : public ObjectWrapperWithScriptCtor<Scenario, QObject>
{
    Q_OBJECT
    Q_PROPERTY(qvne::js::FdoGeometry* Boundary READ boundary WRITE setBoundary)
    Q_PROPERTY(double TileSize READ tileSize WRITE setTileSize)
    Q_PROPERTY(int MaxImageSize READ maxImageSize WRITE setMaxImageSize)
    Q_PROPERTY(LevelOfDetail LoD READ lod WRITE setLod)
    Q_PROPERTY(QString Description READ description WRITE setDescription)
    Q_PROPERTY(QVector<int> Storyboards READ storyboards WRITE setStoryboards)
    Q_PROPERTY(int AutoplayStoryboard READ autoplayStoryboard WRITE setAutoplayStoryboard)
    Q_PROPERTY(qvne::js::Vec3d* CameraPosition READ cameraPosition)
    Q_PROPERTY(qvne::js::Vec3d* CameraLookAt READ cameraLookAt)
    // The files the last Publish or Preview left out of its package (outside the model's folders
    // and the resource libraries), and the textures it could not read and packaged as a grey
    // placeholder; each run also tells both as a warning.
    Q_PROPERTY(QStringList ResourcesLeftOut READ resourcesLeftOut)
    Q_PROPERTY(QStringList TexturesReplaced READ texturesReplaced)
public:
    enum LevelOfDetail
    {
        Low = 0,
        Medium = 1,
        High = 2
    };
    Q_ENUM(LevelOfDetail)

    // Shares record; an empty pointer gives a new default record that no store knows.
    explicit Scenario(const std::shared_ptr<kvo::Scenario>& record = nullptr);
    ~Scenario() override;

    const std::shared_ptr<kvo::Scenario>& record() const { return m_scenario; }

    // Sets the constructor qvne.Scenario in the engine.
    static void install(QScriptEngine& engine);

    FdoGeometry* boundary() const;
    void setBoundary(FdoGeometry* geometry);
    double tileSize() const { return m_scenario->getTileSize(); }
    void setTileSize(double size);
    int maxImageSize() const { return static_cast<int>(m_scenario->getMaxImageSize()); }
    void setMaxImageSize(int size);
    LevelOfDetail lod() const { return static_cast<LevelOfDetail>(m_scenario->getLoD()); }
    void setLod(LevelOfDetail lod);
    QString description() const { return QString::fromStdWString(m_scenario->getDescription()); }
    void setDescription(const QString& text) { m_scenario->setDescription(text.toStdWString()); }
    QVector<int> storyboards() const;
    void setStoryboards(const QVector<int>& indexes);
    int autoplayStoryboard() const { return m_scenario->getTimelineAutoPlayStoryboard(); }
    void setAutoplayStoryboard(int index) { m_scenario->setTimelineAutoPlayStoryboard(index); }
    QStringList resourcesLeftOut() const;
    QStringList texturesReplaced() const;
    Vec3d* cameraPosition() const;
    Vec3d* cameraLookAt() const;

public slots:
    void SetHomePosition(qvne::js::Vec3d* camPos, qvne::js::Vec3d* camLookAt);
    // The path of the package, in a new folder of the host's temporary folder (ScenarioWorkFolder)
    // that stays while this process runs and is swept by a publishing run after it has ended; ""
    // when publishing failed.
    QString Publish(const QString& name, const QString& accountId, int groupId, bool makePublic);
    QString Publish(const QString& name, const QString& accountId, int groupId);
    bool Preview(const QString& name, const QString& iOSAbsoluteFilePath, const QString& webDirPath);

private:
    // A record without a home camera gets the default one of the active view, and one without a
    // thumbnail the picture of its home view.
    void prepareHomeView();

    std::shared_ptr<kvo::Scenario> m_scenario;
};

class YMR_SCENARIO_EXPORT ScenarioManager : public ObjectWrapperWithScriptCtor<ScenarioManager, QObject>
{
    Q_OBJECT
public:
    ScenarioManager();
    ~ScenarioManager() override;

    // Sets the object qvne.ScenarioManager (the active model's store) in the engine.
    static void install(QScriptEngine& engine);

public slots:
    QStringList GetScenarios();
    // The stored record, or a new default one outside the store for an unknown name.
    qvne::js::Scenario* GetScenario(const QString& name);
    // Stores the wrapper's record itself: later changes through the wrapper reach the store.
    bool AddScenario(const QString& name, qvne::js::Scenario* scenario);
    bool DeleteScenario(const QString& name);
    bool RenameScenario(const QString& oldName, const QString& newName);
    bool IsScenario(const QString& name);
    bool SaveScenarios();
};

} // namespace qvne::js
