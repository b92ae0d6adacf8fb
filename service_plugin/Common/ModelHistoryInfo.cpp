/*
 * Holds the out-of-line constructor, copy operations and destructor of a plain value record;
 * copies share no state that a setter on one could change in the other.
 */
#include "service_plugin/Common/ModelHistoryInfo.h"

namespace kvo {

ModelHistoryInfo::ModelHistoryInfo(const QString& author, const QString& description,
                                   const QDateTime& modificationDate)
    : m_author(author), m_description(description), m_modificationDate(modificationDate)
{
}

ModelHistoryInfo::ModelHistoryInfo(const ModelHistoryInfo& other) = default;
ModelHistoryInfo& ModelHistoryInfo::operator=(const ModelHistoryInfo& other) = default;
ModelHistoryInfo::~ModelHistoryInfo() = default;

} // namespace kvo
