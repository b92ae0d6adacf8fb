#pragma once
// A city model in the host's script engine. The object holds one share of the model until
// close() or until the engine collects it; the model closes when nothing else holds it.
//
// A getter or setter that fails (a closed wrapper, a model without its City row, a value
// that does not fit) throws a script error and leaves the model as it was.

#include "core_api/Data/CoreCityModelManager.h"

#include "YMR_Core/BBox.h"

#include <QObject>
#include <QScriptValue>
#include <QScriptable>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

namespace kvo::api {
struct DataImportConfig;
}

namespace ymr::host {

class ScriptModel : public QObject, protected QScriptable
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QString uri READ uri)
    Q_PROPERTY(QString dataFolder READ dataFolder)
    Q_PROPERTY(QString unverDataFolder READ unverDataFolder)
    Q_PROPERTY(QString stylesFolder READ stylesFolder)
    Q_PROPERTY(QString skiesFolder READ skiesFolder)
    Q_PROPERTY(QString tempFolder READ tempFolder)
    Q_PROPERTY(double bytesOnDisk READ bytesOnDisk)
    Q_PROPERTY(bool closed READ closed)
    Q_PROPERTY(QString description READ description WRITE setDescription)
    // A coordinate system's code when it has one, else its WKT; "" clears it.
    Q_PROPERTY(QString userCS READ userCS WRITE setUserCS)
    Q_PROPERTY(int unitSystem READ unitSystem WRITE setUnitSystem)
    Q_PROPERTY(int skyType READ skyType WRITE setSkyType)
    Q_PROPERTY(QString skyTexture READ skyTexture WRITE setSkyTexture)
    Q_PROPERTY(double maxTileSize READ maxTileSize WRITE setMaxTileSize)
    Q_PROPERTY(QString defaultTerrainStyle READ defaultTerrainStyle WRITE setDefaultTerrainStyle)
    // ISO 8601 text, "" when the model has none; "" clears it.
    Q_PROPERTY(QString generationTime READ generationTime WRITE setGenerationTime)
    // [minX, minY, maxX, maxY] of the model's own boundary, or null when it has none.
    Q_PROPERTY(QScriptValue boundary READ boundary WRITE setBoundary)

public:
    explicit ScriptModel(kvo::api::CoreCityModelPtr model, QObject* parent = nullptr);
    ~ScriptModel() override;

    // The model held, empty after close().
    const kvo::api::CoreCityModelPtr& model() const { return m_model; }

    // Releases this object's share of the model.
    Q_INVOKABLE void close();
    // The model JSON (model, coordinate systems, boundary, data sources) as indented text.
    Q_INVOKABLE QString toJson() const;
    // Imports the data sources of a model JSON text into this model; false when the text is no
    // JSON or a data source could not be imported. A script gives no consent: sources beyond
    // local files, and mapping scripts from another model's document, are recorded, not imported.
    Q_INVOKABLE bool importFromJson(const QString& json);
    // Imports a local file (by its extension's provider) into the target class ("" keeps the
    // class the provider chose): every feature class of a vector file, every raster, becomes one
    // data source. Gives {sources (imported), inserted, updated, removed, messages (the
    // provider's, and why each failed import failed), results (one {name, sourceCoordSys, ok,
    // inserted, updated, removed, error, extent} per data source; extent: [minX, minY, maxX,
    // maxY] of its objects in the model's coordinates, or null)}; throws a script error when no
    // provider takes the file.
    // mappings (optional): target column -> source expression text, or -> {expression, uom}
    // with uom a unit abbreviation ("ft", "m", ...) of the source values.
    // options (optional): {sourceCoordSys, posCoordSys, position: [x, y, z]} for sources whose
    // file states no coordinate system, or that are placed by a position; {upAxis: 'Z' or 'Y'}
    // for a 3D model whose file does not state it (FBX and glTF files do); {provider: name} to
    // read the file with that provider of its extension. An empty targetClass keeps the class
    // each source's provider chose; each result also gives its targetClass.
    Q_INVOKABLE QScriptValue importFile(const QString& file, const QString& targetClass,
                                        const QScriptValue& mappings = QScriptValue(),
                                        const QScriptValue& options = QScriptValue());
    // Imports every data source of the model again from its source; the result as importFile,
    // whose messages also name the data-source rows that could not be read, and why.
    Q_INVOKABLE QScriptValue reimport();
    // {class name: number of features} of the feature classes that hold any.
    Q_INVOKABLE QScriptValue featureCounts() const;
    // The tiles of a terrain class ("TerrainSurfaces" or "TerrainTextures"), in row order: {uri,
    // file (absolute path), cellsX, cellsY, and for height tiles minZ and maxZ}. Throws a script
    // error for another class.
    Q_INVOKABLE QScriptValue terrainTiles(const QString& className);

    // Exports the features of a class (every feature class when className is empty) inside box
    // ([minX, minY, maxX, maxY] in model coordinates; the model's extent when not given) into an
    // FBX file, in the box's UTM zone moved by the box's centre, Z up. Gives what the file's side
    // file says: {file, sideFile, offset: [x, y, z] (add it to the file's coordinates to place
    // them), upAxis, coordinateSystem: {code, definition}, leftOut: [one line per class of
    // features the file does not hold, and why]}; false when it failed (the log says why); no
    // file is left then.
    Q_INVOKABLE QScriptValue exportFbx(const QString& file, const QScriptValue& box = QScriptValue(),
                                       const QString& className = QString());
    // Exports every feature class and the ground inside box (as exportFbx) into a model exchange
    // file in the box's UTM zone. Gives {file, leftOut: [one line per class of features the file
    // has no table for]}; false when it failed (the log says why).
    Q_INVOKABLE QScriptValue exportQmx(const QString& file, const QScriptValue& box = QScriptValue());
    // Adds a layer: a name and the class names it shows, separated by ';' (a layer named
    // "Ground..." names the ground classes of the take-off), and the prefix of its tile files in
    // exports such as scenarios (a plain name: no "/", "\\" or ".."). Gives its id; a script
    // error when a class does not exist or the prefix is not a plain name.
    Q_INVOKABLE double addLayer(const QString& name, const QString& classNames,
                                const QString& namePrefix = QString());
    // Quantity take-off of the proposed against the existing ground (the first "Ground..."
    // layer's classes) inside region: a box [minX, minY, maxX, maxY] or a polygon as WKT text, in
    // model coordinates. Gives {net, cut, fill, area} in cubic and square metres, computed in the
    // model's plane (the region's UTM zone for a geographic model), with uncovered (the share of
    // the region that the two ground surfaces do not both cover, 0 to 1) and notes (what that
    // means, empty when all is covered); a script error (with the reason the log gives) when it
    // cannot be computed.
    Q_INVOKABLE QScriptValue computeQTO(const QScriptValue& region);
    // What the model reader reads of a 3D model file: {triangles, min: [x, y, z], max: [x, y, z],
    // upAxis ("Z", "Y", or null when the file does not say), georeference (the properties of the
    // file's Georeference node: OffsetX, OffsetY, OffsetZ, CoordinateSystem; null when none)};
    // the box is in the reader's axes (Z up). Null when it cannot read the file.
    Q_INVOKABLE QScriptValue readModelFile(const QString& file) const;

    // A box from a script array [minX, minY, maxX, maxY] of four finite numbers; false (box
    // untouched) for anything else.
    static bool boxFromScript(const QScriptValue& value, ymr::BBox2d& box);

    QString name() const;
    QString uri() const;
    QString dataFolder() const;
    QString unverDataFolder() const;
    QString stylesFolder() const;
    QString skiesFolder() const;
    QString tempFolder() const;
    double bytesOnDisk() const;
    bool closed() const { return !m_model; }

    QString description() const;
    void setDescription(const QString& description);
    QString userCS() const;
    void setUserCS(const QString& codeOrWkt);
    int unitSystem() const;
    void setUnitSystem(int unit);
    int skyType() const;
    void setSkyType(int type);
    QString skyTexture() const;
    void setSkyTexture(const QString& path);
    double maxTileSize() const;
    void setMaxTileSize(double size);
    QString defaultTerrainStyle() const;
    void setDefaultTerrainStyle(const QString& style);
    QString generationTime() const;
    void setGenerationTime(const QString& isoText);
    QScriptValue boundary() const;
    void setBoundary(const QScriptValue& box);

private:
    // Messages for the data-source rows of the model that are not among read, with the reason.
    QStringList leftOut(const std::vector<std::shared_ptr<kvo::api::DataImportConfig>>& read) const;
    QScriptValue runImports(const std::vector<std::shared_ptr<kvo::api::DataImportConfig>>& configs,
                            QStringList texts);
    // Runs call on the model; a closed wrapper or a C++ exception becomes a script error and
    // gives fallback.
    template <typename T>
    T read(const std::function<T(const kvo::api::CoreCityModel&)>& call, T fallback = T()) const;
    void write(const std::function<void(kvo::api::CoreCityModel&)>& call);
    void throwScriptError(const QString& message) const;

    kvo::api::CoreCityModelPtr m_model;
};

} // namespace ymr::host
