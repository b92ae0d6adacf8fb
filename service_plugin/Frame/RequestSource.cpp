/*
 * Defines the exported interface's virtual destructor in one translation unit.
 */
#include "service_plugin/Frame/RequestSource.h"

namespace kvo {

RequestSource::~RequestSource() = default;

} // namespace kvo
