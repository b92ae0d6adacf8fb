/*
 * Lays highlight colours over the colours a view hands in, and tells the view what to redraw when
 * the highlights change. The setters store their new state first and notify afterwards, so colours
 * computed in response already reflect the change. Bulk changes go through featuresChanged, which
 * finds the layers to rebuild in a class-to-layers map read from the database; mouse-over and
 * single-object changes are instead coloured here at once and sent as finished colours. Both ways
 * depend on getColors, whose stages each blend over the result of the one before.
 */
#include "core_api/Theming/HighlightingManager.h"

#include "core_api/Data/FeatureSet.h"
#include "core_api/Data/SelectionSet.h"
#include "core_api/LogSources.h"
#include "core_api/Theming/ColorBlend.h"

#include "YMR_Core/Enumerate.h"
#include "YMR_Core/Log.h"
#include "YMR_Data/Layer.h"
#include "YMR_Visualization/RGXGraphicsContext.h"

#include <limits>

namespace kvo {
namespace api {

namespace {

// The entries of the class that starts at it: up to the first object of the next class.
HighlightingManager::ColorMap::iterator groupEnd(HighlightingManager::ColorMap& colors, int16_t classId)
{
    // The largest class id has no successor: 32767 + 1 would wrap to -32768 in an int16_t, and the
    // search would land at the front of the map instead of its end.
    if (classId == std::numeric_limits<int16_t>::max()) {
        return colors.end();
    }
    return colors.lower_bound(ObjectInfo(static_cast<int16_t>(classId + 1), 0));
}

} // namespace

HighlightingManager::HighlightingManager(RGXGraphicsContext* context, Database* database,
                                         const std::shared_ptr<SelectionSet>& selection,
                                         const ymr::Color& selectionColor,
                                         const std::shared_ptr<Themings>& themes)
    : m_context(context), m_database(database), m_selection(selection), m_selectionColor(selectionColor),
      m_themes(themes)
{
    // The layer map must come from the database the selection belongs to, so this replacement has
    // to precede the build.
    if (m_selection) {
        m_database = m_selection->getDatabase();
    }
    if (m_database) {
        buildGenerationLayers();
    }
}

HighlightingManager::HighlightingManager(const HighlightingManager& other) = default;

// Copies the layer map as it stands, without a new query, and shares the selection set and themes
// with the other manager. No view is notified.
HighlightingManager& HighlightingManager::operator=(const HighlightingManager& other)
{
    if (this != &other) {
        m_context = other.m_context;
        m_database = other.m_database;
        m_mouseOver = other.m_mouseOver;
        m_selection = other.m_selection;
        m_selectionColor = other.m_selectionColor;
        m_layersByClass = other.m_layersByClass;
        m_featureHighlights = other.m_featureHighlights;
        m_classHighlights = other.m_classHighlights;
        m_themes = other.m_themes;
    }
    return *this;
}

HighlightingManager::~HighlightingManager() = default;

void HighlightingManager::buildGenerationLayers()
{
    m_layersByClass.clear();
    // Entered before either early return, so that a change of everything (-1) still reaches the
    // view when the layer query fails. It is passed on as the single layer id -1.
    m_layersByClass[-1] = {-1};
    if (!m_database) {
        return;
    }
    Layer layer(m_database);
    if (!layer.querySequential()) {
        return;
    }
    while (layer.readNext()) {
        const int64_t id = layer.getID();
        // A layer is filed under each class it draws: layer 7 with classes 3 and 5 is rebuilt for
        // a change in either one.
        for (int16_t classId : layer.getClassIDs()) {
            m_layersByClass[classId].insert(id);
        }
    }
    layer.endQuery();
}

void HighlightingManager::setDatabase(Database* database)
{
    m_database = database;
    m_layersByClass.clear();
    if (m_database) {
        buildGenerationLayers();
    }
}

// The layer map is a snapshot, so layers added or given other classes later stay unknown to
// featuresChanged until this rebuilds it.
void HighlightingManager::generationLayersChanged()
{
    if (m_database) {
        buildGenerationLayers();
    }
}

void HighlightingManager::setSelectionSet(const std::shared_ptr<SelectionSet>& selection)
{
    m_selection = selection;
    // A null selection keeps the current database and layer map, so that the notification below
    // can still clear the old selection's colours from the view.
    if (m_selection) {
        m_database = m_selection->getDatabase();
        m_layersByClass.clear();
        if (m_database) {
            buildGenerationLayers();
        }
    }
    featuresChanged(-1);
}

void HighlightingManager::setSelectionColor(const ymr::Color& color)
{
    if (color == m_selectionColor) {
        return;
    }
    m_selectionColor = color;
    // Without a selection set the colour affects no object, so a rebuild would be wasted.
    if (m_selection) {
        featuresChanged(-1);
    }
}

void HighlightingManager::setThemings(const std::shared_ptr<Themings>& themes)
{
    m_themes = themes;
    featuresChanged(-1);
}

void HighlightingManager::setMouseOver(const ColorMap& objects)
{
    if (objects == m_mouseOver) {
        return;
    }
    ColorMap old;
    // The new set must be in place before getColors runs, because the mouse-over stage reads the
    // member and not the argument.
    old.swap(m_mouseOver);
    m_mouseOver = objects;
    if (!m_context) {
        return;
    }
    // Objects that left the mouse are recoloured without the mouse-over stage, arrivals with it.
    ColorMap affected;
    // The union of both sets: moving from object A to object B recolours the two of them. It can't
    // be empty, since two equal sets returned above.
    for (const auto& entry : m_mouseOver) {
        affected[entry.first] = ymr::Color{};
    }
    for (const auto& entry : old) {
        affected[entry.first] = ymr::Color{};
    }
    getColors(affected);
    m_context->applyObjectColors(affected);
}

void HighlightingManager::setMouseOver(const ObjectInfo& object, const ymr::Color& color)
{
    setMouseOver(ColorMap{{object, color}});
}

void HighlightingManager::clearMouseOver()
{
    setMouseOver(ColorMap{});
}

void HighlightingManager::addMxHighlighting(int16_t classId, const ymr::Color& color)
{
    const auto it = m_classHighlights.find(classId);
    const ymr::Color current = it == m_classHighlights.end() ? ymr::Color{} : it->second;
    if (it == m_classHighlights.end() || current != color) {
        m_classHighlights[classId] = color;
        if (current != color) {
            featuresChanged(classId);
        }
    }
}

void HighlightingManager::addMxHighlighting(int16_t classId, const std::vector<int64_t>& featureIds,
                                            const ymr::Color& color)
{
    for (int64_t id : featureIds) {
        m_featureHighlights[ObjectInfo(classId, id)] = color;
    }
    // One rebuild after the whole list, not one per feature. An id that was already highlighted
    // just takes the new colour.
    featuresChanged(classId);
}

// Highlights of single features in the class stay; they are stored separately and have their own
// removal.
void HighlightingManager::removeMxHighlighting(int16_t classId)
{
    if (m_classHighlights.erase(classId)) {
        featuresChanged(classId);
    }
}

void HighlightingManager::removeMxHighlighting(int16_t classId, const std::vector<int64_t>& featureIds)
{
    for (int64_t id : featureIds) {
        m_featureHighlights.erase(ObjectInfo(classId, id));
    }
    featuresChanged(classId);
}

void HighlightingManager::clearMxHighlighting()
{
    if (!m_classHighlights.empty() || !m_featureHighlights.empty()) {
        m_classHighlights.clear();
        m_featureHighlights.clear();
        featuresChanged(-1);
    }
}

void HighlightingManager::featureChanged(int16_t classId, int64_t featureId)
{
    if (!m_context) {
        return;
    }
    // The stages start from a default colour here, not from the object's own one in the view.
    ColorMap one{{ObjectInfo(classId, featureId), ymr::Color{}}};
    getColors(one);
    m_context->applyObjectColors(one);
}

void HighlightingManager::featuresChanged(int16_t classId)
{
    if (!m_context) {
        return;
    }
    // A class that no layer draws has no entry, and nothing is rebuilt for it.
    const auto it = m_layersByClass.find(classId);
    if (it == m_layersByClass.end()) {
        return;
    }
    for (int64_t layerId : it->second) {
        m_context->regenerateLayer(layerId);
    }
}

ymr::Color HighlightingManager::CombineColors(const ymr::Color& base, const ymr::Color& over)
{
    return blendColorOver(base, over);
}

bool HighlightingManager::getColors(ColorMap& colors)
{
    if (colors.empty()) {
        KVO_LOG_WARN(logsrc::HighlightingManager,
                     L"don't call HighlightingManager::getColors() with an empty color map");
    }
    // Each stage call stands left of the ||, since otherwise a change in an earlier stage would
    // short-circuit the later ones away.
    bool changed = updateThemingsColors(colors);
    changed = updateMxThematicsColors(colors) || changed;
    changed = updateSelectedColors(colors) || changed;
    changed = updateMouseOverColors(colors) || changed;
    return changed;
}

bool HighlightingManager::isEmpty() const
{
    return m_mouseOver.empty() && m_featureHighlights.empty() && m_classHighlights.empty() &&
           (!m_themes || m_themes->isEmpty()) && (!m_selection || m_selection->queryIsEmpty(-1));
}

bool HighlightingManager::updateThemingsColors(ColorMap& colors) const
{
    return m_themes ? m_themes->updateColors(colors) : false;
}

bool HighlightingManager::updateMxThematicsColors(ColorMap& colors) const
{
    if (m_featureHighlights.empty() && m_classHighlights.empty()) {
        return false;
    }
    bool changed = false;
    for (auto& entry : colors) {
        ymr::Color over;
        // A feature's own highlight replaces that of its class; the two are not blended together.
        const auto feature = m_featureHighlights.find(entry.first);
        if (feature != m_featureHighlights.end()) {
            over = feature->second;
        } else {
            const auto cls = m_classHighlights.find(entry.first.classID());
            if (cls == m_classHighlights.end()) {
                continue;
            }
            over = cls->second;
        }
        const ymr::Color blended = blendColorOver(entry.second, over);
        changed = changed || blended != entry.second;
        entry.second = blended;
    }
    return changed;
}

bool HighlightingManager::updateSelectedColors(ColorMap& colors) const
{
    if (!m_selection || m_selectionColor.a == 0) {
        return false;
    }
    bool changed = false;
    // Relies on the map keeping the objects of a class together, so that each pass handles one
    // class and leaves the iterator at the start of the next.
    auto it = colors.begin();
    while (it != colors.end()) {
        const int16_t classId = it->first.classID();
        const auto end = groupEnd(colors, classId);
        const std::shared_ptr<const FeatureSet> selected = m_selection->getFeatureSet(classId);
        if (!selected) {
            it = end;
            continue;
        }
        // One query per class in view, restricted to the ids in view.
        std::set<int64_t> ids;
        for (auto g = it; g != end; ++g) {
            ids.insert(g->first.featureID());
        }
        FeatureSet inView(m_selection->getDatabase(), classId);
        FeedFromContainer<std::set<int64_t>> feed(ids);
        inView.combineFeatures(FeatureSet::Replace, feed);
        inView.combineSet(FeatureSet::Intersection, *selected);
        // The set is reused for the result. Left uncleared, it would still hold every id in view,
        // and all of them would be coloured as selected.
        ids.clear();
        EnumerateIntoInsertContainer<int64_t> sink(ids);
        inView.queryFeatureIDs(sink, -1);
        for (; it != end; ++it) {
            if (ids.count(it->first.featureID())) {
                // With the default selection colour (255, 0, 0, 127) the base keeps a share of 1 -
                // 127 / 255, about 0.502: a grey of 100, 100, 100 gives green and blue 50, while
                // red reaches 305 and is held at 255.
                const ymr::Color blended = blendColorOver(it->second, m_selectionColor);
                changed = changed || blended != it->second;
                it->second = blended;
            }
        }
    }
    return changed;
}

bool HighlightingManager::updateMouseOverColors(ColorMap& colors) const
{
    if (m_mouseOver.empty()) {
        return false;
    }
    bool changed = false;
    // Walks the objects under the mouse and looks each one up, so those the caller didn't ask
    // about are skipped and never added to its map.
    for (const auto& over : m_mouseOver) {
        const auto it = colors.find(over.first);
        if (it != colors.end()) {
            const ymr::Color blended = blendColorOver(it->second, over.second);
            changed = changed || blended != it->second;
            it->second = blended;
        }
    }
    return changed;
}

} // namespace api
} // namespace kvo
