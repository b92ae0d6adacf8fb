/*
 * Checks a publish request and hands it to a publisher function that other code installs through
 * setPublisher, so this code needs no knowledge of the pipeline behind it. Both sides reach the
 * one process-wide publisher through a mutex.
 */
#include "scenario_plugin/Core/LogSources.h"
#include "scenario_plugin/Core/Scenario.h"
#include "scenario_plugin/Core/ScenarioName.h"

#include "YMR_Core/Log.h"

#include <mutex>

namespace kvo {

namespace {

std::mutex& publisherMutex()
{
    static std::mutex mutex;
    return mutex;
}

Scenario::Publisher& installedPublisher()
{
    static Scenario::Publisher publisher;
    return publisher;
}

} // namespace

void Scenario::setPublisher(Publisher publisher)
{
    std::lock_guard<std::mutex> lock(publisherMutex());
    installedPublisher() = std::move(publisher);
}

Scenario::StatusResult Scenario::publish(std::wstring& packagePath, const PublishRequest& request) const
{
    // Cleared before the checks, so a refused request never leaves the caller with an old path.
    packagePath.clear();
    const std::wstring problem = ScenarioName::problem(request.name);
    if (!problem.empty()) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"The scenario '" + request.name + L"' cannot be published: " + problem);
        return Failed;
    }
    if (!isValidTileSize(m_tileSize) || !isValidMaxImageSize(m_maxImageSize)) {
        KVO_LOG_ERROR(scenariolog::Scenario, L"The scenario '" + request.name +
                                                 L"' cannot be published: its tile size and texture size "
                                                 L"must be above 0.");
        return Failed;
    }
    // The publisher is copied under the lock and called after its release: a long publish does not
    // block setPublisher, and replacing the publisher meanwhile does not destroy the copy that is
    // running.
    Publisher publisher;
    {
        std::lock_guard<std::mutex> lock(publisherMutex());
        publisher = installedPublisher();
    }
    if (!publisher) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"The scenario '" + request.name +
                          L"' cannot be published: this build has no publishing pipeline.");
        return Failed;
    }
    return publisher(*this, request, packagePath);
}

} // namespace kvo
