/*
 * Keeps a map for lookup and a name list for order in step: add and remove update both together.
 */
#include "YMR_Framework/Watermarks.h"

#include <algorithm>

namespace kvo {

const Watermark* Watermarks::get(const std::wstring& name) const
{
    const auto it = m_marks.find(name);
    // Map nodes do not move, so the pointer survives adding or removing other names.
    return it == m_marks.end() ? nullptr : &it->second;
}

bool Watermarks::add(const std::wstring& name, const Watermark& watermark)
{
    if (name.empty() || !m_marks.emplace(name, watermark).second) {
        return false;
    }
    m_names.push_back(name);
    return true;
}

bool Watermarks::remove(const std::wstring& name)
{
    if (m_marks.erase(name) == 0) {
        return false;
    }
    m_names.erase(std::find(m_names.begin(), m_names.end(), name));
    return true;
}

} // namespace kvo
