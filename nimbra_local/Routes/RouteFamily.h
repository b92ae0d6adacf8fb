#pragma once
// One family of the service's routes (sign-on, diagnostics, accounts, ...), each in its own
// files. A family adds its routes to the router once at start and keeps what it needs of the
// shared context. Handlers run on the server's worker threads, several at once.

#include <memory>
#include <vector>

namespace nimbra {

class Router;
struct ServiceContext;

class RouteFamily
{
public:
    virtual ~RouteFamily();
    virtual const char* Name() const = 0;
    virtual void Register(Router& router) = 0;
};

// Every family the service serves, in registration order. Adding a family is adding its files
// and one line here.
std::vector<std::unique_ptr<RouteFamily>> MakeRouteFamilies(ServiceContext& context);

} // namespace nimbra
