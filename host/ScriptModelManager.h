#pragma once
// The host's model manager in its script engine (host.models). Models come back as
// ScriptModel objects owned by the engine, or null when the manager refuses (it logs why).
// Paths are passed to the manager as they are: two spellings of one file are two models.

#include "core_api/Data/CoreCityModelManager.h"

#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>

class QScriptEngine;

namespace ymr::host {

class ScriptModelManager : public QObject, protected QScriptable
{
    Q_OBJECT

public:
    // manager must outlive this object.
    explicit ScriptModelManager(kvo::api::CoreCityModelManager& manager, QObject* parent = nullptr);
    ~ScriptModelManager() override;

    // The model of the path, opened when it is not open yet; null on failure.
    Q_INVOKABLE QScriptValue open(const QString& path);
    // Creates a model database at path from {name, description, modelCS, userCS,
    // boundary: [minX, minY, maxX, maxY]} (all optional; name defaults to the file's base
    // name) and makes the path's folder when missing; null on failure. A config that is not an
    // object or a malformed boundary is a script error.
    Q_INVOKABLE QScriptValue create(const QScriptValue& config, const QString& path);
    Q_INVOKABLE bool isOpen(const QString& path) const;
    // The open models in path order.
    Q_INVOKABLE QScriptValue openModels();
    // Deletes a closed model's database and files folder; false for an open model.
    Q_INVOKABLE bool remove(const QString& path);

    // A new ScriptModel for model, owned by engine; null for an empty pointer.
    static QScriptValue wrap(QScriptEngine* engine, const kvo::api::CoreCityModelPtr& model);

private:
    kvo::api::CoreCityModelManager& m_manager;
};

} // namespace ymr::host
