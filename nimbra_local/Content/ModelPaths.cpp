/*
 * Builds paths from ids: account "x", group 3 and model 7 give "/git/a/x/3/7" and "/x/3/7".
 * RasterPath has no closing slash, so as a bare prefix "/x/3/7" would also match "/x/3/70".
 */
#include "nimbra_local/Content/ModelPaths.h"

namespace nimbra {

std::string ModelPaths::Repository(const std::string& accountId, int64_t groupId, int64_t modelId)
{
    return "/git/a/" + accountId + "/" + std::to_string(groupId) + "/" + std::to_string(modelId);
}

std::string ModelPaths::RasterRoot()
{
    return "/store/terrain";
}

std::string ModelPaths::RasterPath(const std::string& accountId, int64_t groupId, int64_t modelId)
{
    return "/" + accountId + "/" + std::to_string(groupId) + "/" + std::to_string(modelId);
}

} // namespace nimbra
