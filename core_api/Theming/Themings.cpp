/*
 * Keeps feature themes in one list per class id, each sorted by ascending priority, and blends
 * their colours into the objects to draw. addTheme settles priority and name before filing a
 * theme; maxPriority and updateColors then rely on the sorted order. Only addTheme and
 * swapPriorities sort, and only updateClass refiles, so a priority or class changed on the theme
 * itself does not move it in the lists. Change notices go to the factory's shared cache, with the
 * database taken from the listed themes.
 */
#include "core_api/Theming/Themings.h"

#include "core_api/Theming/ColorBlend.h"
#include "core_api/Theming/ThemingFactory.h"

#include <algorithm>
#include <limits>
#include <set>

namespace kvo {

namespace {

// The host's name rule: a taken name gets the first free " (n)" suffix from 2 on.
bool isNameUnique(const std::set<std::wstring>& names, std::wstring& name)
{
    if (!names.count(name)) {
        return true;
    }
    for (int n = 2;; ++n) {
        // The suffix is appended to the whole name, even one that already has a suffix: a taken
        // "Roads (2)" becomes "Roads (2) (2)" if that is free.
        std::wstring candidate = name + L" (" + std::to_wstring(n) + L")";
        if (!names.count(candidate)) {
            name = candidate;
            return false;
        }
    }
}

} // namespace

void Themings::sortList(std::vector<ThemePtr>& list)
{
    // The stable sort keeps themes of equal priority in their existing order, so the one listed
    // earlier is still asked first.
    std::stable_sort(list.begin(), list.end(),
                     [](const ThemePtr& a, const ThemePtr& b) { return a->priority() < b->priority(); });
}

void Themings::addTheme(const ThemePtr& theme)
{
    if (!theme) {
        return;
    }
    if (theme->priority() == 0) {
        // The maximum runs over all classes, so an unplaced theme goes behind every listed one:
        // after a highest priority of 7 it gets 8.
        theme->setPriority(maxPriority() + 1);
    }
    std::wstring name = theme->name();
    if (!ensureUniqueName(name)) {
        theme->setName(name);
    }
    std::vector<ThemePtr>& list = m_themes[theme->classID()];
    list.push_back(theme);
    sortList(list);
}

void Themings::removeTheme(const ThemePtr& theme)
{
    if (!theme) {
        return;
    }
    // Searches only under the theme's present class. A theme whose class has changed must go
    // through updateClass first, or it is not found.
    const auto cls = m_themes.find(theme->classID());
    if (cls == m_themes.end()) {
        return;
    }
    // Read before the erase, because theme may refer to an element of this very list, which
    // remove_if can overwrite.
    const int64_t id = theme->uniqueID();
    auto& list = cls->second;
    list.erase(
        std::remove_if(list.begin(), list.end(), [id](const ThemePtr& t) { return t->uniqueID() == id; }),
        list.end());
    if (list.empty()) {
        m_themes.erase(cls);
    }
}

void Themings::removeThemeByID(int64_t id)
{
    // The local pointer keeps the theme alive while its list entry is erased.
    if (ThemePtr t = getThemeById(id)) {
        removeTheme(t);
    }
}

void Themings::removeThemeByName(const std::wstring& name)
{
    if (ThemePtr t = getThemeByName(name)) {
        removeTheme(t);
    }
}

void Themings::swapPriorities(const ThemePtr& a, const ThemePtr& b)
{
    if (!a || !b) {
        return;
    }
    const unsigned pa = a->priority();
    a->setPriority(b->priority());
    b->setPriority(pa);
    // The themes may belong to different classes, so both lists are sorted; for a shared class the
    // second pass changes nothing.
    for (const ThemePtr& t : {a, b}) {
        const auto cls = m_themes.find(t->classID());
        if (cls != m_themes.end()) {
            sortList(cls->second);
        }
    }
}

bool Themings::updateClass(const ThemePtr& theme, short& oldClassId)
{
    for (auto& [classId, list] : m_themes) {
        // Compares pointers, not unique ids, so only this very object is found.
        const auto it = std::find(list.begin(), list.end(), theme);
        if (it == list.end()) {
            continue;
        }
        // Filled in for any listed theme, also when the result is false because the class is
        // unchanged; for an unlisted theme it is left alone.
        oldClassId = classId;
        if (classId != theme->classID()) {
            // The old entry must go first. Otherwise addTheme would meet the theme's own name in
            // the lists and give it a suffix.
            list.erase(it);
            addTheme(theme);
            return true;
        }
    }
    return false;
}

void Themings::getThemes(IEnumerate<ThemePtr>& sink) const
{
    for (const auto& cls : m_themes) {
        for (const ThemePtr& t : cls.second) {
            if (!sink(t)) {
                return;
            }
        }
    }
}

void Themings::getThemesByIds(IEnumerate<ThemePtr>& sink, const std::vector<int64_t>& ids) const
{
    for (int64_t id : ids) {
        // The sink's answer is not used, so each id leads to one call, in the order given and with
        // repeats.
        sink(getThemeById(id));
    }
}

Themings::ThemePtr Themings::getThemeById(int64_t id) const
{
    for (const auto& cls : m_themes) {
        for (const ThemePtr& t : cls.second) {
            if (t->uniqueID() == id) {
                return t;
            }
        }
    }
    return nullptr;
}

Themings::ThemePtr Themings::getThemeByName(const std::wstring& name) const
{
    for (const auto& cls : m_themes) {
        for (const ThemePtr& t : cls.second) {
            if (t->name() == name) {
                return t;
            }
        }
    }
    return nullptr;
}

bool Themings::isEmpty() const
{
    for (const auto& cls : m_themes) {
        if (hasActiveItems(cls.first)) {
            return false;
        }
    }
    return true;
}

unsigned Themings::maxPriority() const
{
    unsigned max = 0;
    for (const auto& cls : m_themes) {
        if (!cls.second.empty()) {
            // The last element has the highest priority of its class because the lists are sorted.
            // The check for an empty list is needed since updateClass can leave one behind.
            // Without themes the result is 0, so the first theme placed gets 1.
            max = std::max(max, cls.second.back()->priority());
        }
    }
    return max;
}

bool Themings::ensureUniqueName(std::wstring& name) const
{
    std::set<std::wstring> names;
    // Names are gathered across all classes, so two themes may not share a name even in different
    // classes.
    for (const auto& cls : m_themes) {
        for (const ThemePtr& t : cls.second) {
            names.insert(t->name());
        }
    }
    return isNameUnique(names, name);
}

void Themings::onFeaturesChanged(int16_t classId)
{
    const std::shared_ptr<ThemingCache> cache = ThemingFactory::Instance().GetCache();
    // Without a theme that has a database there is nothing to reload from, and the notice is
    // dropped.
    if (Database* db = getDatabase(); cache && db) {
        cache->reloadClass(db, classId);
    }
}

void Themings::onFeatureChanged(int16_t classId, int64_t featureId)
{
    const std::shared_ptr<ThemingCache> cache = ThemingFactory::Instance().GetCache();
    if (Database* db = getDatabase(); cache && db) {
        cache->reloadFeature(db, classId, featureId);
    }
}

bool Themings::updateColors(std::map<ObjectInfo, ymr::Color>& colors) const
{
    bool changed = false;
    auto it = colors.begin();
    while (it != colors.end()) {
        const int16_t classId = it->first.classID();
        // The end of the run of objects of this class, which works because the map orders objects
        // by class first. With objects (3, 10), (3, 12) and (5, 1), the search for (4, 0) stops at
        // (5, 1). The highest class id has no successor in int16_t, so its run ends with the map.
        const auto groupEnd = classId == std::numeric_limits<int16_t>::max()
                                  ? colors.end()
                                  : colors.lower_bound(ObjectInfo(static_cast<int16_t>(classId + 1), 0));
        const auto cls = m_themes.find(classId);
        if (cls == m_themes.end() || !hasActiveItems(classId)) {
            // Skips the whole run at once, without asking any theme about its objects.
            it = groupEnd;
            continue;
        }
        for (; it != groupEnd; ++it) {
            for (const ThemePtr& t : cls->second) {
                if (!t->enabled()) {
                    continue;
                }
                const ymr::Color c = t->getColor(it->first);
                // An all-zero colour means that this theme has nothing for the object, so the next
                // one in priority order gets its turn.
                if (c == ymr::Color{}) {
                    continue;
                }
                const ymr::Color blended = blendColorOver(it->second, c);
                // Compared after blending, so a theme colour that leaves the object as it was does
                // not count as a change.
                changed = changed || blended != it->second;
                it->second = blended;
                break;
            }
        }
    }
    return changed;
}

bool Themings::hasActiveItems(int16_t classId) const
{
    const auto cls = m_themes.find(classId);
    if (cls == m_themes.end()) {
        return false;
    }
    return std::any_of(cls->second.begin(), cls->second.end(),
                       [](const ThemePtr& t) { return t->enabled(); });
}

Database* Themings::getDatabase() const
{
    for (const auto& cls : m_themes) {
        for (const ThemePtr& t : cls.second) {
            // The first database found serves for all, so the listed themes are taken to share
            // one.
            if (t->getDatabase()) {
                return t->getDatabase();
            }
        }
    }
    return nullptr;
}

} // namespace kvo
