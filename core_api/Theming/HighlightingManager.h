#pragma once
// The display colours of city objects in a 3D view: over the base colour of each object the
// view is about to draw it lays, in this order, the feature themes, highlights of whole classes
// or single features, the selection and the objects under the mouse. Changes of highlights are
// sent to the view's graphics context (layers to rebuild, objects to recolour).
//
// No threads, no lock: the host's thread only. Nothing given is owned but the shared pointers.

#include "core_api/CoreApiExport.h"
#include "core_api/Theming/IHighlighting.h"
#include "core_api/Theming/Themings.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace kvo {

class Database;
class RGXGraphicsContext;

namespace api {

class SelectionSet;

class YMR_COREAPI_EXPORT HighlightingManager : public IHighlighting
{
public:
    using ColorMap = std::map<ObjectInfo, ymr::Color>;

    // With a selection set, its database is the manager's whatever was passed.
    explicit HighlightingManager(RGXGraphicsContext* context = nullptr, Database* database = nullptr,
                                 const std::shared_ptr<SelectionSet>& selection = nullptr,
                                 const ymr::Color& selectionColor = {255, 0, 0, 127},
                                 const std::shared_ptr<Themings>& themes = nullptr);
    HighlightingManager(const HighlightingManager& other);
    HighlightingManager& operator=(const HighlightingManager& other);
    virtual ~HighlightingManager();

    RGXGraphicsContext* getGraphicsContext() const { return m_context; }
    void setGraphicsContext(RGXGraphicsContext* context) { m_context = context; }
    Database* getDatabase() const { return m_database; }
    // Rebuilds the map of generation layers per class; no notification.
    void setDatabase(Database* database);
    void generationLayersChanged();
    const std::shared_ptr<SelectionSet>& getSelectionSet() const { return m_selection; }
    void setSelectionSet(const std::shared_ptr<SelectionSet>& selection);
    ymr::Color getSelectionColor() const { return m_selectionColor; }
    // An alpha of 0 switches the selection stage off.
    void setSelectionColor(const ymr::Color& color);
    std::shared_ptr<Themings> getThemings() const { return m_themes; }
    void setThemings(const std::shared_ptr<Themings>& themes);

    const ColorMap& getMouseOver() const { return m_mouseOver; }
    void setMouseOver(const ColorMap& objects);
    void setMouseOver(const ObjectInfo& object, const ymr::Color& color);
    void clearMouseOver();

    void addMxHighlighting(int16_t classId, const ymr::Color& color);
    void addMxHighlighting(int16_t classId, const std::vector<int64_t>& featureIds, const ymr::Color& color);
    void removeMxHighlighting(int16_t classId);
    void removeMxHighlighting(int16_t classId, const std::vector<int64_t>& featureIds);
    void clearMxHighlighting();

    // Recolours one object in the view.
    void featureChanged(int16_t classId, int64_t featureId);
    // Asks the view to rebuild the generation layers of a class (-1: all).
    void featuresChanged(int16_t classId);

    static ymr::Color CombineColors(const ymr::Color& base, const ymr::Color& over);

private:
    bool getColors(ColorMap& colors) override;
    bool isEmpty() const override;
    bool updateThemingsColors(ColorMap& colors) const;
    bool updateMxThematicsColors(ColorMap& colors) const;
    bool updateSelectedColors(ColorMap& colors) const;
    bool updateMouseOverColors(ColorMap& colors) const;
    void buildGenerationLayers();

    RGXGraphicsContext* m_context;
    Database* m_database;
    ColorMap m_mouseOver;
    std::shared_ptr<SelectionSet> m_selection;
    ymr::Color m_selectionColor;
    std::map<int16_t, std::set<int64_t>> m_layersByClass;
    ColorMap m_featureHighlights;
    std::map<int16_t, ymr::Color> m_classHighlights;
    std::shared_ptr<Themings> m_themes;
};

} // namespace api
} // namespace kvo
