#pragma once
// A model document of the host as plug-ins see it: the city model's name and file, the reload
// after its file changed underneath (a synchronisation), saving, and the proposal handler. The
// host makes one per open model and sets the functions that do the work; a function that is not
// set fails (Reload and Save return false). Owns its city model, once loaded, its 3D view, its
// watermarks and its timeline. GUI thread only.

#include "YMR_Framework/KvoView.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Framework/ProposalHandler.h"
#include "YMR_Framework/Watermarks.h"
#include "YMR_Timeliner/TimelineModel.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

namespace kvo {

class KvoDocument : public QObject
{
    Q_OBJECT
public:
    using Action = std::function<bool()>;

    KvoDocument(const QString& modelName, const QString& filePath, QObject* parent = nullptr);
    ~KvoDocument() override;

    const QString& GetModelName() const { return m_modelName; }
    const QString& GetFilePath() const { return m_filePath; }

    void SetReloadAction(Action action) { m_reload = std::move(action); }
    void SetSaveAction(Action action) { m_save = std::move(action); }

    // Reopens the model from its file; false when it could not.
    bool Reload();
    bool Save();

    ProposalHandler& GetProposalHandler() { return m_proposals; }

    // The document's city model; null while none is loaded.
    ModelCity* GetCityModel() const { return m_model.get(); }
    void SetCityModel(std::unique_ptr<ModelCity> model) { m_model = std::move(model); }

    // The document's 3D view; null while the host has made none.
    KvoView* GetView() const { return m_view.get(); }
    void SetView(std::unique_ptr<KvoView> view) { m_view = std::move(view); }

    Watermarks* GetWatermarks() { return &m_watermarks; }
    TimelineModel* GetTimeline() { return &m_timeline; }

signals:
    void Reloaded();

private:
    QString m_modelName;
    QString m_filePath;
    Action m_reload;
    Action m_save;
    ProposalHandler m_proposals;
    std::unique_ptr<ModelCity> m_model;
    // Declared after the model: the view goes first, while the model it shows still lives.
    std::unique_ptr<KvoView> m_view;
    Watermarks m_watermarks;
    TimelineModel m_timeline;
};

} // namespace kvo
