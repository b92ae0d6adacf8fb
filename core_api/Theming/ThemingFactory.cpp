/*
 * Hands out themes through one lazily made factory. Create picks the theme class from the
 * configuration alone, gives feature themes the factory's one cache, so that they share loaded
 * values, and returns a theme only after its configure has accepted the configuration.
 */
#include "core_api/Theming/ThemingFactory.h"

#include "core_api/Theming/TerrainShading.h"
#include "core_api/Theming/ThemingItem.h"

#include <boost/thread/once.hpp>

namespace kvo {

namespace {

std::shared_ptr<ThemingFactory> g_instance;
boost::once_flag g_once = BOOST_ONCE_INIT;

} // namespace

ThemingFactory::ThemingFactory() : m_cache(std::make_shared<ThemingCache>()) {}

ThemingFactory::~ThemingFactory() = default;

void ThemingFactory::Initialize()
{
    // The constructor is private, so std::make_shared could not reach it; hence the plain new.
    g_instance.reset(new ThemingFactory());
}

ThemingFactory& ThemingFactory::Instance()
{
    boost::call_once(g_once, &ThemingFactory::Initialize);
    return *g_instance;
}

std::shared_ptr<ATheme> ThemingFactory::Create(Database* database, const ThemingConfig& config)
{
    std::shared_ptr<ATheme> theme;
    if (!config.ClassName.empty()) {
        theme = std::make_shared<ThemingItem>(database, m_cache);
    } else {
        theme = std::make_shared<TerrainShading>();
    }
    return theme->configure(config) ? theme : nullptr;
}

std::shared_ptr<ATheme> ThemingFactory::Create(Database* database, ThemingDistributionType distribution)
{
    ThemingConfig config;
    config.Type = distribution;
    // ClassName is still empty here, which leads the other overload to the terrain branch.
    return Create(database, config);
}

} // namespace kvo
