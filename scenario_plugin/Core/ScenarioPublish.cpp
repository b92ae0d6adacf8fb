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

Scenario::Previewer& installedPreviewer()
{
    static Scenario::Previewer previewer;
    return previewer;
}

} // namespace

void Scenario::setPreviewer(Previewer previewer)
{
    std::lock_guard<std::mutex> lock(publisherMutex());
    installedPreviewer() = std::move(previewer);
}

bool Scenario::preview(const std::wstring& name, const std::wstring& iOSPath,
                       const std::wstring& webFolder) const
{
    const std::wstring problem = ScenarioName::problem(name);
    if (!problem.empty() || !isValidTileSize(m_tileSize) || !isValidMaxImageSize(m_maxImageSize)) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"The scenario '" + name + L"' cannot be exported: " +
                          (problem.empty() ? std::wstring(L"its tile size and texture size must be above 0.")
                                           : problem));
        return false;
    }
    Previewer previewer;
    {
        std::lock_guard<std::mutex> lock(publisherMutex());
        previewer = installedPreviewer();
    }
    if (!previewer) {
        KVO_LOG_ERROR(scenariolog::Scenario,
                      L"The scenario '" + name +
                          L"' cannot be exported: this build has no publishing pipeline.");
        return false;
    }
    return previewer(*this, name, iOSPath, webFolder);
}

void Scenario::setPublisher(Publisher publisher)
{
    std::lock_guard<std::mutex> lock(publisherMutex());
    installedPublisher() = std::move(publisher);
}

Scenario::StatusResult Scenario::publish(std::wstring& packagePath, const PublishRequest& request) const
{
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
