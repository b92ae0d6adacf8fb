#include "YMR_Framework/ModelCity.h"

namespace kvo {

ModelCity::ModelCity(std::shared_ptr<Database> database) : m_database(std::move(database)) {}

ModelCity::~ModelCity() = default;

} // namespace kvo
