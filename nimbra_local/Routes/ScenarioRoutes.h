#pragma once
// Scenario packages of a group. These calls are signed (a valid "Authorization: OAuth" header;
// other identification is refused with 403) and name the account by its id:
//   POST   /api/account/<id>/group/<g>/scenario[/<name>]        list, or the one of that name:
//                                                               Reader; [{"Scenario": {...}}]
//   PUT    /api/account/<id>/group/<g>/scenario/@public/<name>  upload the package (the body) as
//   PUT    /api/account/<id>/group/<g>/scenario/@private/<name> public or private: Publisher
//   PUT    /api/account/<id>/group/<g>/scenario/accessibility/<name>
//                                                               "public-read" or
//                                                               "bucket-owner-full-control":
//                                                               Publisher
//   DELETE /api/account/<id>/group/<g>/scenario/<name>          Publisher
//   GET    /api/account/<id>/group/<g>/scenario/<name>/<path>   one file of the package: Reader,
//                                                               or any signed caller when public
// Scenario dates are service dates ("yyyy-MM-dd HH:mm:ss").

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class ScenarioRoutes : public RouteFamily
{
public:
    explicit ScenarioRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "scenarios"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
