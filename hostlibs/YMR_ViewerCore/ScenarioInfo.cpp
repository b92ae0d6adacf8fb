/*
 * Gathers the collected settings into one JSON tree and saves it as text. write() calls toNode()
 * and sends the result through a QSaveFile, so the target path changes only at the commit. Fields
 * that were not set beforehand are written with the values they hold by default.
 */
#include "YMR_ViewerCore/ScenarioInfo.h"

#include <QSaveFile>
#include <QString>

namespace ymrv {

namespace {

JsonNode infoTriple(const Vec3f& v)
{
    JsonNode node = JsonNode::array();
    for (int i = 0; i < 3; ++i) {
        node.append() = v[i];
    }
    return node;
}

} // namespace

void ScenarioInfo::setHomePosition(const Vec3f& position, const Vec3f& lookAt)
{
    m_homePosition = position;
    m_homeLookAt = lookAt;
}

JsonNode ScenarioInfo::toNode() const
{
    JsonNode node = JsonNode::object();
    node["Version"] = 1;
    node["RevGuid"] = m_revGuid;
    node["CS"] = m_cs;
    node["Origin"] = infoTriple(m_origin);
    JsonNode& labels = node["LayerLabels"];
    // Assigned before the loop so that a scenario without labels still gets the key, with an empty
    // object.
    labels = JsonNode::object();
    for (const auto& entry : m_layerLabels) {
        labels[entry.first] = entry.second;
    }
    JsonNode& home = node["Home"];
    home["Position"] = infoTriple(m_homePosition);
    home["LookAt"] = infoTriple(m_homeLookAt);
    node["TerrainLock"] = m_terrainLock;
    node["WatermarkVisibilityOverride"] = m_watermarkOverride;
    JsonNode& watermarks = node["Watermarks"];
    watermarks = JsonNode::array();
    for (const Watermark& watermark : m_watermarks) {
        watermark.writeToNode(watermarks.append());
    }
    if (!m_tiling.isNull()) {
        node["Tiling"] = m_tiling;
    }
    if (!m_reelcast.isNull()) {
        node["Reelcast"] = m_reelcast;
    }
    return node;
}

bool ScenarioInfo::write(const std::wstring& path) const
{
    const std::string text = toNode().toString();
    QSaveFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    // A short write counts as a failure; after cancelWriting() a file already at the path stays as
    // it was.
    if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size())) {
        file.cancelWriting();
        return false;
    }
    // The temporary file takes the target's name only here, so the result of this step decides
    // success.
    return file.commit();
}

} // namespace ymrv
