/*
 * Builds the list of route families that make up the service, handing each the same shared
 * context. Making a family and adding its routes are separate steps: nothing here calls Register,
 * which is left to the holder of the list. The list has fifteen families, and a sixteenth when the
 * model content is kept in Git.
 */
#include "nimbra_local/Routes/RouteFamily.h"

#include "nimbra_local/Content/GitModelContent.h"
#include "nimbra_local/Http/ServiceContext.h"
#include "nimbra_local/Routes/AccountGroupRoutes.h"
#include "nimbra_local/Routes/AccountModelRoutes.h"
#include "nimbra_local/Routes/AccountRoutes.h"
#include "nimbra_local/Routes/AccountUserRoutes.h"
#include "nimbra_local/Routes/AdminRoutes.h"
#include "nimbra_local/Routes/DevRoutes.h"
#include "nimbra_local/Routes/GitRoutes.h"
#include "nimbra_local/Routes/GroupModelRoutes.h"
#include "nimbra_local/Routes/GroupUserRoutes.h"
#include "nimbra_local/Routes/ModelLockRoutes.h"
#include "nimbra_local/Routes/ModelResourceRoutes.h"
#include "nimbra_local/Routes/NotificationRoutes.h"
#include "nimbra_local/Routes/ObjectStoreRoutes.h"
#include "nimbra_local/Routes/ScenarioRoutes.h"
#include "nimbra_local/Routes/SignOnRoutes.h"
#include "nimbra_local/Routes/UserRoutes.h"

namespace nimbra {

// Families are owned and destroyed through pointers to this base, so the destructor has to be
// virtual for the derived parts to be released.
RouteFamily::~RouteFamily() = default;

// The caller owns the families. ObjectStoreRoutes, for one, keeps a reference to the context, so
// the context must outlive the returned list.
std::vector<std::unique_ptr<RouteFamily>> MakeRouteFamilies(ServiceContext& context)
{
    std::vector<std::unique_ptr<RouteFamily>> families;
    families.push_back(std::make_unique<AdminRoutes>(context));
    families.push_back(std::make_unique<SignOnRoutes>(context));
    families.push_back(std::make_unique<DevRoutes>(context));
    families.push_back(std::make_unique<AccountRoutes>(context));
    families.push_back(std::make_unique<AccountGroupRoutes>(context));
    families.push_back(std::make_unique<AccountUserRoutes>(context));
    families.push_back(std::make_unique<AccountModelRoutes>(context));
    families.push_back(std::make_unique<GroupModelRoutes>(context));
    families.push_back(std::make_unique<GroupUserRoutes>(context));
    families.push_back(std::make_unique<ModelResourceRoutes>(context));
    families.push_back(std::make_unique<NotificationRoutes>(context));
    families.push_back(std::make_unique<UserRoutes>(context));
    families.push_back(std::make_unique<ScenarioRoutes>(context));
    families.push_back(std::make_unique<ModelLockRoutes>(context));
    families.push_back(std::make_unique<ObjectStoreRoutes>(context));
    // Models kept as records only have no repositories to serve.
    if (auto* git = dynamic_cast<GitModelContent*>(&context.content)) {
        // The cast gives null for any other kind of content, and the family is then left out.
        // GitRoutes receives the very object the context refers to, already as its concrete type,
        // so it needs no cast of its own.
        families.push_back(std::make_unique<GitRoutes>(context, *git));
    }
    return families;
}

} // namespace nimbra
