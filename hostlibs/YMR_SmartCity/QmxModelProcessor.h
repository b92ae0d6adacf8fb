#pragma once
// A model processor that writes generated features into a model exchange file and keeps the
// ground of its pass as a TIN surface under its surface name.
//
// Features go into the feature table of their class type (water areas, coverages, trees,
// points, roads, railways, buildings, pipes, and structures with the pipe connectors), each
// once per file; features of a type without a table (city furniture) are counted in the
// configuration's leftOut. A feature is written with name, description, external
// id, geometry, the columns of the table that the class has too (by name, case aside) and the
// class's extra columns of the configuration. A feature's own ".sff" model is stored once in
// MODELS and named with its placement. Without a connection nothing is written.
//
// The surface file is removed when the processor goes.

#include "YMR_SmartCity/IModelProcessor.h"
#include "YMR_SmartCity/QmxExportConfig.h"

#include <string>

namespace kvo {

class QmxModelProcessor : public IModelProcessor
{
public:
    QmxModelProcessor(QmxExportConfig& config, const std::wstring& surfaceName);
    ~QmxModelProcessor() override;
    QmxModelProcessor(const QmxModelProcessor&) = delete;
    QmxModelProcessor& operator=(const QmxModelProcessor&) = delete;

    bool processFeature(const GeneratedFeature& feature) override;
    bool processTerrain(const TinSurfacePtr& ground) override;

    // The ground of the pass; empty when it had none.
    const TinSurfacePtr& GetSurface() const { return m_surface; }
    const std::wstring& surfaceName() const { return m_name; }
    // Writes the visible triangles of the surface into the file's TIN storage and a row of
    // SURFACES naming it, with its outline. True without writing when the surface has no
    // visible triangle; false (logged) when the file refuses.
    bool WriteSurfaceToQmx();
    // Rows written by this processor.
    int64_t featureCount() const { return m_features; }
    // The feature table of the file for a class type; null when the file has none for it.
    static const wchar_t* ExchangeTable(ClassType type);

private:
    bool storeModel(const GeneratedFeature& feature, std::wstring& name);

    QmxExportConfig& m_config;
    std::wstring m_name;
    TinSurfacePtr m_surface;
    int64_t m_features = 0;
};

} // namespace kvo
