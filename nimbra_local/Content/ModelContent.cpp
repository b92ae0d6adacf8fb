/*
 * Defines the virtual destructor through which contents are deleted as ModelContent.
 */
#include "nimbra_local/Content/ModelContent.h"

namespace nimbra {

ModelContent::~ModelContent() = default;

} // namespace nimbra
