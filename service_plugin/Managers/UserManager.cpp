#include "service_plugin/Managers/UserManager.h"

#include "service_plugin/Common/HelixidInfo.h"
#include "service_plugin/Common/ServiceHooks.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/AccountUser/OpListAccountUsers.h"

#include <memory>

namespace kvo {

namespace {

const wchar_t* const kFile = L"Managers\\UserManager";

} // namespace

UserManager::UserManager() = default;

UserManager::~UserManager() = default;

AccountUserInfo UserManager::GetCurrentAccountUser(const AccessInfo& access, bool raise)
{
    AccountUserInfo user;
    std::shared_ptr<ServiceException> kept;
    try {
        OpListAccountUsers op;
        op.Initialize(access, true);
        if (op.Execute()) {
            if (!op.GetAccountUsers().isEmpty()) {
                user = op.GetAccountUsers().first();
            }
            if (user.GetUserId() < 1 && raise) {
                throw ServiceException(kFile, __LINE__, SEC_USER_MISSING,
                                       tr("The user, \"%1\", does not exist.")
                                           .arg(ServiceHooks::GetHelixidInfo().GetLoginUserName())
                                           .toStdWString());
            }
        } else if (raise) {
            throw ServiceException(kFile, __LINE__, SEC_CURRENT_USER, op.GetErrorMessage().toStdWString());
        }
    } catch (...) {
        kept = ServiceException::Capture(kFile, __LINE__);
    }
    if (kept && raise) {
        throw ServiceException(*kept);
    }
    return user;
}

} // namespace kvo
