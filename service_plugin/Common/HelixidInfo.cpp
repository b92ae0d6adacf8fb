/*
 * Defines the special members out of line; copies are independent, member by member.
 */
#include "service_plugin/Common/HelixidInfo.h"

namespace kvo {

HelixidInfo::HelixidInfo() = default;
HelixidInfo::HelixidInfo(const HelixidInfo& other) = default;
HelixidInfo& HelixidInfo::operator=(const HelixidInfo& other) = default;
HelixidInfo::~HelixidInfo() = default;

} // namespace kvo
