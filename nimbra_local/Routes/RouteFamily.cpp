#include "nimbra_local/Routes/RouteFamily.h"

#include "nimbra_local/Routes/AdminRoutes.h"
#include "nimbra_local/Routes/DevRoutes.h"
#include "nimbra_local/Routes/ModelLockRoutes.h"
#include "nimbra_local/Routes/ObjectStoreRoutes.h"
#include "nimbra_local/Routes/SignOnRoutes.h"

namespace nimbra {

RouteFamily::~RouteFamily() = default;

std::vector<std::unique_ptr<RouteFamily>> MakeRouteFamilies(ServiceContext& context)
{
    std::vector<std::unique_ptr<RouteFamily>> families;
    families.push_back(std::make_unique<AdminRoutes>(context));
    families.push_back(std::make_unique<SignOnRoutes>(context));
    families.push_back(std::make_unique<DevRoutes>(context));
    families.push_back(std::make_unique<ModelLockRoutes>(context));
    families.push_back(std::make_unique<ObjectStoreRoutes>(context));
    return families;
}

} // namespace nimbra
