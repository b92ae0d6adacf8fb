/*
 * Defines the special members out of line; a copy carries the token secret too.
 */
#include "service_plugin/Common/ClientInfo.h"

namespace kvo {

ClientInfo::ClientInfo() = default;
ClientInfo::ClientInfo(const ClientInfo& other) = default;
ClientInfo& ClientInfo::operator=(const ClientInfo& other) = default;
ClientInfo::~ClientInfo() = default;

} // namespace kvo
