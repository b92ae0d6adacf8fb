#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

const QString kstr_ROLE_ADMIN = QStringLiteral("Admin");
const QString kstr_ROLE_PUBLISHER = QStringLiteral("Publisher");
const QString kstr_ROLE_AUTHOR = QStringLiteral("Author");
const QString kstr_ROLE_READER = QStringLiteral("Reader");

const QString kstr_STATUS_PENDING = QStringLiteral("Pending");
const QString kstr_STATUS_ACCEPTED = QStringLiteral("Accepted");
const QString kstr_STATUS_REMOVED = QStringLiteral("Removed");

const QString kstr_GROUP_ACCOUNT_JOINER = QStringLiteral("@");

const QString kstr_SETTING_LIGHT_LOOK = QStringLiteral("Light Look");

} // namespace kvo
