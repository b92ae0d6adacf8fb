#pragma once
// Git smart HTTP for the models' repositories at their ModelUrlPath ("/git/a/<account>/<group>/<model>"):
// info/refs, upload-pack and receive-pack answered by git's upload-pack or receive-pack program, run
// as git's HTTP backend would run it, with an argument vector and an environment built per request
// (nothing of the server's own). Anonymous
// callers get the Basic challenge first, so git asks its askpass program and comes back with the
// user's credentials. Fetching needs the Reader role in the model's group, pushing Author or above
// (403 for Readers), and no live lock of another user on the model (409, 0xC00). A push never
// deletes a branch (proposals are deleted through their REST route) and never brings a symbolic
// link, a submodule or a path under "Resources/TerrainTextures" (git reports the refusal). Tags
// ("Nimbra.<sha>") are pushed like branches. After a push the model's proposals (all its
// branches, "master" among them) and disk usage are read from the repository.

#include "nimbra_local/Routes/RouteFamily.h"

namespace nimbra {

class GitModelContent;

class GitRoutes : public RouteFamily
{
public:
    GitRoutes(ServiceContext& context, GitModelContent& content) : m_context(context), m_content(content) {}
    const char* Name() const override { return "git"; }
    void Register(Router& router) override;

private:
    ServiceContext& m_context;
    GitModelContent& m_content;
};

} // namespace nimbra
