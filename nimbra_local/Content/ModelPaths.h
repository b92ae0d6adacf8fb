#pragma once
// Where a model's bytes are reached on the service, as the model records tell clients:
//   repository       /git/a/<account>/<group>/<model> (the account id after the first 7
//                                                      characters; the last two segments the group and
//                                                      model ids, which clients read back)
//   texture store    /store/terrain                    (the object store's root)
//   texture keys     /<account>/<group>/<model>/...    (the model's prefix in the store)
// The routes that serve these paths use the same functions.

#include <cstdint>
#include <string>

namespace nimbra {

class ModelPaths
{
public:
    static std::string Repository(const std::string& accountId, int64_t groupId, int64_t modelId);
    static std::string RasterRoot();
    static std::string RasterPath(const std::string& accountId, int64_t groupId, int64_t modelId);
};

} // namespace nimbra
