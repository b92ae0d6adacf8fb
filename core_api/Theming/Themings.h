#pragma once
// The feature themes of a view, per feature class in ascending priority (the lowest number is
// asked first and wins). Names are kept unique. Lays the theme colours over the objects a view
// is about to draw. Copies share the themes. Used on the host's thread.

#include "core_api/CoreApiExport.h"
#include "core_api/Theming/ThemingItem.h"

#include "YMR_Core/Color.h"
#include "YMR_Core/Enumerate.h"
#include "YMR_Core/ObjectInfo.h"

#include <map>
#include <memory>
#include <vector>

namespace kvo {

class YMR_COREAPI_EXPORT Themings
{
public:
    using ThemePtr = std::shared_ptr<ThemingItem>;

    void clear() { m_themes.clear(); }
    // A priority of 0 becomes the highest so far plus one; a taken name is changed into a free
    // one. Adding a theme twice adds it twice.
    void addTheme(const ThemePtr& theme);
    // Removes every theme of the theme's class with the same unique id; an emptied class goes.
    void removeTheme(const ThemePtr& theme);
    void removeThemeByID(int64_t id);
    void removeThemeByName(const std::wstring& name);
    void swapPriorities(const ThemePtr& a, const ThemePtr& b);
    // Moves a theme whose class changed (true); oldClassId gets the class it was listed under.
    bool updateClass(const ThemePtr& theme, short& oldClassId);

    // Every theme, classes ascending, each in order, until the sink refuses one.
    void getThemes(IEnumerate<ThemePtr>& sink) const;
    // getThemeById of each id, an empty pointer included.
    void getThemesByIds(IEnumerate<ThemePtr>& sink, const std::vector<int64_t>& ids) const;
    ThemePtr getThemeById(int64_t id) const;
    ThemePtr getThemeByName(const std::wstring& name) const;
    // True when no theme is enabled.
    bool isEmpty() const;
    unsigned maxPriority() const;
    // True when the name is free; otherwise false with the name changed into a free one.
    bool ensureUniqueName(std::wstring& name) const;

    // Features of a class (negative: any) or one feature changed: reloads the cached values.
    void onFeaturesChanged(int16_t classId);
    void onFeatureChanged(int16_t classId, int64_t featureId);
    // Lays the first non-empty theme colour of each object over it; true when a colour changed.
    bool updateColors(std::map<ObjectInfo, ymr::Color>& colors) const;

private:
    bool hasActiveItems(int16_t classId) const;
    Database* getDatabase() const;
    static void sortList(std::vector<ThemePtr>& list);

    std::map<int16_t, std::vector<ThemePtr>> m_themes;
};

} // namespace kvo
