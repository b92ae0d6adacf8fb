#pragma once
// The process-wide theme factory: turns a theme configuration into a configured terrain or
// feature theme, and owns the value cache that all feature themes share.

#include "core_api/CoreApiExport.h"
#include "core_api/Theming/ATheme.h"
#include "core_api/Theming/ThemingCache.h"
#include "core_api/Theming/ThemingConfig.h"

#include <memory>

namespace kvo {

class Database;

class YMR_COREAPI_EXPORT ThemingFactory
{
public:
    // Made on the first call, once also under concurrent first calls; lives until unload.
    static ThemingFactory& Instance();

    ThemingFactory(const ThemingFactory&) = default;
    ThemingFactory& operator=(const ThemingFactory&) = default;
    ~ThemingFactory();

    std::shared_ptr<ThemingCache> GetCache() const { return m_cache; }
    // A feature theme when the configuration names a class, else a terrain theme (the database
    // is then not used); configured, not refreshed. Empty when configure refuses.
    std::shared_ptr<ATheme> Create(Database* database, const ThemingConfig& config);
    // A terrain theme with the default configuration and the distribution.
    std::shared_ptr<ATheme> Create(Database* database, ThemingDistributionType distribution);

private:
    ThemingFactory();
    static void Initialize();

    std::shared_ptr<ThemingCache> m_cache;
};

} // namespace kvo
