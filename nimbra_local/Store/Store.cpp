#include "nimbra_local/Store/Store.h"

namespace nimbra {

Store::~Store() = default;

} // namespace nimbra
