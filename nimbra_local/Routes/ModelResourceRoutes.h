#pragma once
// The resource records of one model (<scope>: "@me" or an account id; <m> the model id): one per
// folder of terrain textures, with the date of its newest file.
//   POST   /api/account/<scope>/model/<m>/modelresource   list: Reader
//   PUT    /api/account/<scope>/model/<m>/modelresource   add or replace [{"ResourceName",
//                                                         "ResourceModificationDate"}]: Author
//   POST   /api/account/<scope>/model/<m>/modelresource   update (operation
//                                                         "updatemodelresources"): Author; a
//                                                         record that does not exist is 404
//   DELETE /api/account/<scope>/model/<m>/modelresource   delete [{"ResourceName"}]: Author;
//                                                         deleting what is gone already is no error
// Every record of a call is filed under the model of the path, whatever "ModelId" it carries.

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class ModelResourceRoutes : public RouteFamily
{
public:
    explicit ModelResourceRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "model resources"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
};

} // namespace nimbra
