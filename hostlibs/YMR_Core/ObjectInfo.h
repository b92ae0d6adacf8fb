#pragma once
// One city object: a 16-bit class id and a 64-bit feature id, ordered by class id, then
// feature id, so that the objects of one class sit together in ordered containers.

#include <cstdint>

namespace kvo {

class ObjectInfo
{
public:
    ObjectInfo() = default;
    ObjectInfo(int16_t classId, int64_t featureId) : m_classId(classId), m_featureId(featureId) {}

    int16_t classID() const { return m_classId; }
    int64_t featureID() const { return m_featureId; }

    bool operator==(const ObjectInfo& o) const
    {
        return m_classId == o.m_classId && m_featureId == o.m_featureId;
    }
    bool operator!=(const ObjectInfo& o) const { return !(*this == o); }
    bool operator<(const ObjectInfo& o) const
    {
        return m_classId != o.m_classId ? m_classId < o.m_classId : m_featureId < o.m_featureId;
    }

private:
    int16_t m_classId = 0;
    int64_t m_featureId = 0;
};

} // namespace kvo
