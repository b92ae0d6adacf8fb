/*
 * Lets scripts open, create, list and delete city models by handing each call on to the
 * application's model manager. Paths and texts are turned into wide strings on the way in, and
 * models go back through wrap, which makes a null pointer a script null. The object keeps nothing
 * but the reference to the manager. engine() and context() come from QScriptable and are there
 * while a script is calling, so the methods that use them are meant for calls from a script.
 */
#include "host/ScriptModelManager.h"

#include "host/ScriptModel.h"

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Data/NewCityModelConfig.h"

#include "YMR_Core/StringUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QScriptContext>
#include <QScriptEngine>

#include <vector>

namespace ymr::host {

ScriptModelManager::ScriptModelManager(kvo::api::CoreCityModelManager& manager, QObject* parent)
    : QObject(parent), m_manager(manager)
{
}

ScriptModelManager::~ScriptModelManager() = default;

// Each call makes a new ScriptModel, so two calls for one model give two distinct script objects.
// The engine deletes a wrapper when it collects it as garbage.
QScriptValue ScriptModelManager::wrap(QScriptEngine* engine, const kvo::api::CoreCityModelPtr& model)
{
    if (!model) {
        return engine->nullValue();
    }
    return engine->newQObject(new ScriptModel(model), QScriptEngine::ScriptOwnership);
}

QScriptValue ScriptModelManager::open(const QString& path)
{
    const std::wstring p = kvo::fromQ(path);
    return wrap(engine(), m_manager.openCityModel(p.c_str(), nullptr));
}

QScriptValue ScriptModelManager::create(const QScriptValue& config, const QString& path)
{
    if (!config.isObject()) {
        return context()->throwError(QScriptContext::TypeError,
                                     QStringLiteral("create needs a configuration object"));
    }
    // A member that is missing, undefined or null counts as not given.
    auto given = [](const QScriptValue& v) { return v.isValid() && !v.isUndefined() && !v.isNull(); };
    // A member that is not given reads as an empty string. Other types go through the script's own
    // conversion, so a name of 5 becomes "5".
    auto text = [&](const char* name) {
        const QScriptValue v = config.property(QLatin1String(name));
        return given(v) ? kvo::fromQ(v.toString()) : std::wstring();
    };
    kvo::api::NewCityModelConfig cfg;
    cfg.name = text("name");
    // An empty name falls back as well as a missing one. Only the last suffix is cut off:
    // "models/town.v2.sqlite" gives "town.v2".
    if (cfg.name.empty()) {
        cfg.name = kvo::fromQ(QFileInfo(path).completeBaseName());
    }
    cfg.description = text("description");
    cfg.modelCSCode = text("modelCS");
    cfg.userCSCode = text("userCS");
    const QScriptValue boundary = config.property(QStringLiteral("boundary"));
    // Checked before the folder is made, so a refused configuration leaves nothing on the disk.
    // Without a boundary, cfg keeps the one it starts with.
    if (given(boundary) && !ScriptModel::boxFromScript(boundary, cfg.boundary)) {
        return context()->throwError(QScriptContext::TypeError,
                                     QStringLiteral("a boundary is [minX, minY, maxX, maxY]"));
    }
    // Scripts have no file functions of their own, so the model's folder is made here.
    const QFileInfo info(path);
    // mkpath makes the missing parent folders too. A relative path counts from the process's
    // current folder.
    if (!path.isEmpty() && !info.absoluteDir().exists()) {
        QDir().mkpath(info.absolutePath());
    }
    const std::wstring p = kvo::fromQ(path);
    return wrap(engine(), m_manager.newCityModel(cfg, p.c_str()));
}

bool ScriptModelManager::isOpen(const QString& path) const
{
    const std::wstring p = kvo::fromQ(path);
    return m_manager.isOpenCityModel(p.c_str());
}

QScriptValue ScriptModelManager::openModels()
{
    std::vector<kvo::api::CoreCityModelPtr> models;
    // Adapts the vector to the enumeration the manager fills: what it hands over is pushed to the
    // back of models.
    kvo::EnumerateIntoPushBackContainer<std::vector<kvo::api::CoreCityModelPtr>> into(models);
    m_manager.getOpenCityModels(into);
    QScriptValue array = engine()->newArray(quint32(models.size()));
    for (quint32 i = 0; i < models.size(); ++i) {
        // The array is a snapshot with wrappers of its own; models opened later do not appear in
        // it.
        array.setProperty(i, wrap(engine(), models[i]));
    }
    return array;
}

bool ScriptModelManager::remove(const QString& path)
{
    const std::wstring p = kvo::fromQ(path);
    return m_manager.deleteCityModel(p.c_str());
}

} // namespace ymr::host
