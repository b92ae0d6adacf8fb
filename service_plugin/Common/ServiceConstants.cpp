/*
 * Defines the shared texts as namespace-scope objects that are constructed during static
 * initialisation. Initialisers of static objects in other source files must not rely on them,
 * since the order between files is not fixed.
 */
#include "service_plugin/Common/ServiceConstants.h"

namespace kvo {

// Untranslated role names. ServiceUtil uses them as map keys and pairs them with translated texts
// for display, so these values must stay the same in every language.
const QString kstr_ROLE_ADMIN = QStringLiteral("Admin");
const QString kstr_ROLE_PUBLISHER = QStringLiteral("Publisher");
const QString kstr_ROLE_AUTHOR = QStringLiteral("Author");
const QString kstr_ROLE_READER = QStringLiteral("Reader");

const QString kstr_STATUS_PENDING = QStringLiteral("Pending");
const QString kstr_STATUS_ACCEPTED = QStringLiteral("Accepted");
const QString kstr_STATUS_REMOVED = QStringLiteral("Removed");

// With this joiner, group "Team" and account "Acme" are shown as "Team@Acme".
const QString kstr_GROUP_ACCOUNT_JOINER = QStringLiteral("@");

const QString kstr_SETTING_LIGHT_LOOK = QStringLiteral("Light Look");

const QString kstr_HEADER_AUTHORIZATION = QStringLiteral("Authorization");
const QString kstr_HEADER_CLIENT_INFO = QStringLiteral("X-YMR-ClientInfo");
const QString kstr_MIME_JSON = QStringLiteral("application/json");
const QString kstr_OP_PUT_RASTER_FILE = QStringLiteral("putrasterfile");
// Header name and value as the S3 protocol spells them; AES256 asks for encryption with keys that
// the store manages.
const QString kstr_HEADER_SERVER_SIDE_ENCRYPTION = QStringLiteral("x-amz-server-side-encryption");
const QString kstr_SERVER_SIDE_ENCRYPTION_AES256 = QStringLiteral("AES256");

const QString kstr_SCOPE_ME = QStringLiteral("@me");
const QString kstr_SCOPE_ALL = QStringLiteral("@all");
const QString kstr_SCOPE_PUBLIC = QStringLiteral("@public");
const QString kstr_SCOPE_PRIVATE = QStringLiteral("@private");
const QString kstr_SCOPE_PROPOSALS = QStringLiteral("@proposals");

// Form bodies of this type are percent-encoded key=value pairs joined by "&".
const QString kstr_MIME_FORM = QStringLiteral("application/x-www-form-urlencoded");
const QString kstr_MIME_OCTET_STREAM = QStringLiteral("application/octet-stream");
const QString kstr_MIME_TEXT = QStringLiteral("text/plain");
const QString kstr_FORM_ENDPOINT_PATH = QStringLiteral("/base/core/service.py");

} // namespace kvo
