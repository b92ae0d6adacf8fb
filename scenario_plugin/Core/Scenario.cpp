/*
 * Checks the values a scenario record accepts and collects the file lists of a publishing run. A
 * refused size returns false and changes nothing. Each list has its own mutex, since a run may add
 * from a worker thread; the record's other fields are set without a lock.
 */
#include "scenario_plugin/Core/Scenario.h"

#include <cmath>

#include <algorithm>

namespace kvo {

const unsigned int Scenario::ThumbnailWidth = 128;
const unsigned int Scenario::ThumbnailHeight = 128;

Scenario::Scenario() = default;
Scenario::Scenario(const Scenario& other) = default;
// The target keeps its own file lists, because assigning LeftOutFiles does nothing.
Scenario& Scenario::operator=(const Scenario& other) = default;
Scenario::~Scenario() = default;

void Scenario::LeftOutFiles::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_files.clear();
}

void Scenario::LeftOutFiles::add(const std::vector<std::wstring>& files)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const std::wstring& file : files) {
        // Inserting at the lower bound keeps the list sorted and free of duplicates, which the
        // next search relies on: b, a, b ends as a, b.
        const auto at = std::lower_bound(m_files.begin(), m_files.end(), file);
        if (at == m_files.end() || *at != file) {
            m_files.insert(at, file);
        }
    }
}

std::vector<std::wstring> Scenario::LeftOutFiles::get() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_files;
}

std::vector<std::wstring> Scenario::resourcesLeftOut() const
{
    return m_leftOut.get();
}

std::vector<std::wstring> Scenario::texturesReplaced() const
{
    return m_replaced.get();
}

bool Scenario::isValidTileSize(double size)
{
    // Infinity would pass the comparison alone, so isfinite is needed too.
    return std::isfinite(size) && size > 0.0;
}

bool Scenario::setTileSize(double size)
{
    if (!isValidTileSize(size)) {
        return false;
    }
    m_tileSize = size;
    return true;
}

bool Scenario::setMaxImageSize(uint64_t size)
{
    if (!isValidMaxImageSize(size)) {
        return false;
    }
    m_maxImageSize = size;
    return true;
}

void Scenario::setTimelineAutoPlayStoryboard(int index)
{
    m_reelcastAutoPlaySequence = -1;
    m_timelineAutoPlayStoryboard = index < -1 ? -1 : index;
}

void Scenario::setHomePosition(const ymr::Vec<3, double>& position, const ymr::Vec<3, double>& lookAt)
{
    m_cameraPosition = position;
    m_cameraLookAt = lookAt;
    // From here on exportHomePosition tries this camera before the default home.
    m_homePositionInitialized = true;
}

} // namespace kvo
