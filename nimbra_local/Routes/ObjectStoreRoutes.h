#pragma once
// The object store of terrain textures under "/store/terrain", in the subset of the S3 REST
// protocol that clients speak. Object keys start with "/" and their first part is the account
// id, so the URL of an object is the root, "/" and the key ("/store/terrain//<account>/...").
//   GET    /store/terrain?prefix=P[&marker=M][&max-keys=N]  one page of the keys that start with P
//          and sort after M, as "ListBucketResult" XML ("IsTruncated", "Contents" with "Key",
//          "LastModified" as yyyy-MM-ddTHH:mm:ss.000Z, "ETag", "Size"); P must name an account
//   GET    /store/terrain/<key>      the object's bytes, 404 when missing
//   PUT    /store/terrain/<key>      stores the body; needs "x-amz-server-side-encryption: AES256"
//          and a key below an existing model ("/<account>/<group>/<model>/..."; 404 otherwise);
//          the object's bytes count into the model's disk usage (and so the account's)
//   DELETE /store/terrain/<key>      removes it: 204, also when it was not there
//   PUT    /admin/store              {"PageSize": n}: keys per listing page (default 1000)
// Callers are identified (Basic credentials after the challenge, as S3 clients with URL
// credentials send them) and need a role in the group the key names ("/<account>/<group>/..."):
// Reader to read or list, Author to write or delete; a pending invitation gives none, and a
// listing wider than one group is for account administrators. Refused keys (empty, "." or
// ".." parts, backslashes, control characters) are 400. Errors are S3's "Error" XML.

#include "nimbra_local/Routes/RouteFamily.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace nimbra {

class ObjectStore;

class ObjectStoreRoutes : public RouteFamily
{
public:
    explicit ObjectStoreRoutes(ServiceContext& context) : m_context(context) {}
    const char* Name() const override { return "object store"; }
    void Register(Router& router) override;

    static const char* Root() { return "/store/terrain"; }

private:
    ServiceContext& m_context;
    std::atomic<size_t> m_pageSize{1000};
};

} // namespace nimbra
