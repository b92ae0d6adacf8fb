#pragma once
// The viewers' description of one published scenario, filled step by step by a publishing run
// and written as "scenario.json":
//
//   {"Version": 1, "RevGuid", "CS", "Origin": [x, y, z],
//    "LayerLabels": {prefix: label, ...},
//    "Home": {"Position": [x, y, z], "LookAt": [x, y, z]},
//    "TerrainLock": 0 or 1,
//    "WatermarkVisibilityOverride": bool, "Watermarks": [see Watermark],
//    "Tiling": the tile manager's node, "Reelcast": the Reelcast manager's node}
//
// "Tiling" and "Reelcast" are left out while their nodes are null. Text is UTF-8. Not safe for
// use from several threads at once: a run fills it before and after its parallel steps.

#include "YMR_ViewerCore/JsonNode.h"
#include "YMR_ViewerCore/ViewerTypes.h"
#include "YMR_ViewerCore/Watermark.h"

#include <map>
#include <string>
#include <vector>

namespace ymrv {

class ScenarioInfo
{
public:
    void setRevGuid(const std::string& guid) { m_revGuid = guid; }
    const std::string& revGuid() const { return m_revGuid; }
    // The package's coordinate system code (such as "UTM84-32N").
    void setCS(const std::string& code) { m_cs = code; }
    const std::string& cs() const { return m_cs; }
    // Where package coordinate (0, 0, 0) lies in the coordinate system.
    void setOrigin(const Vec3f& origin) { m_origin = origin; }
    const Vec3f& origin() const { return m_origin; }
    // The display label of a layer, keyed by the layer's name prefix; a second call replaces.
    void setLayerLabel(const std::string& prefix, const std::string& label) { m_layerLabels[prefix] = label; }
    const std::map<std::string, std::string>& layerLabels() const { return m_layerLabels; }
    void setHomePosition(const Vec3f& position, const Vec3f& lookAt);
    const Vec3f& homePosition() const { return m_homePosition; }
    const Vec3f& homeLookAt() const { return m_homeLookAt; }
    // The host's navigation lock: 0 free, 1 above the terrain.
    void setTerrainLock(int lock) { m_terrainLock = lock; }
    int terrainLock() const { return m_terrainLock; }
    void setWatermarkVisibilityOverride(bool value) { m_watermarkOverride = value; }
    bool watermarkVisibilityOverride() const { return m_watermarkOverride; }
    // Adds a watermark, after those set before.
    void setWatermark(const Watermark& watermark) { m_watermarks.push_back(watermark); }
    const std::vector<Watermark>& watermarks() const { return m_watermarks; }

    // The nodes that the tile manager and the Reelcast manager write into.
    JsonNode& getTiling() { return m_tiling; }
    JsonNode& getReelcastInfo() { return m_reelcast; }
    const JsonNode& getTiling() const { return m_tiling; }
    const JsonNode& getReelcastInfo() const { return m_reelcast; }

    JsonNode toNode() const;
    // Writes the file (replacing it as a whole); false when it could not be written.
    bool write(const std::wstring& path) const;

private:
    std::string m_revGuid;
    std::string m_cs;
    Vec3f m_origin;
    std::map<std::string, std::string> m_layerLabels;
    Vec3f m_homePosition;
    Vec3f m_homeLookAt;
    int m_terrainLock = 0;
    bool m_watermarkOverride = false;
    std::vector<Watermark> m_watermarks;
    JsonNode m_tiling;
    JsonNode m_reelcast;
};

} // namespace ymrv
