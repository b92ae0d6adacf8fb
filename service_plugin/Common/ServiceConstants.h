#pragma once
// Text constants of the service records, built when the library is loaded.

#include "service_plugin/ServicePluginExport.h"

#include <QString>

namespace kvo {

// Group roles; "Admin" is the account administrator's and never assignable.
YMR_SERVICE_EXPORT extern const QString kstr_ROLE_ADMIN;
YMR_SERVICE_EXPORT extern const QString kstr_ROLE_PUBLISHER;
YMR_SERVICE_EXPORT extern const QString kstr_ROLE_AUTHOR;
YMR_SERVICE_EXPORT extern const QString kstr_ROLE_READER;

// Invitation states of a group membership.
YMR_SERVICE_EXPORT extern const QString kstr_STATUS_PENDING;
YMR_SERVICE_EXPORT extern const QString kstr_STATUS_ACCEPTED;
YMR_SERVICE_EXPORT extern const QString kstr_STATUS_REMOVED;

// Joins a group name and its account name for display.
YMR_SERVICE_EXPORT extern const QString kstr_GROUP_ACCOUNT_JOINER;

// The host's user setting that selects the light look.
YMR_SERVICE_EXPORT extern const QString kstr_SETTING_LIGHT_LOOK;

// Request headers and texts that the request frame compares against.
YMR_SERVICE_EXPORT extern const QString kstr_HEADER_AUTHORIZATION;
YMR_SERVICE_EXPORT extern const QString kstr_HEADER_CLIENT_INFO;
YMR_SERVICE_EXPORT extern const QString kstr_MIME_JSON;
// The object-store upload and the header that asks the store to encrypt what it keeps.
YMR_SERVICE_EXPORT extern const QString kstr_OP_PUT_RASTER_FILE;
YMR_SERVICE_EXPORT extern const QString kstr_HEADER_SERVER_SIDE_ENCRYPTION;
YMR_SERVICE_EXPORT extern const QString kstr_SERVER_SIDE_ENCRYPTION_AES256;

// Scopes of REST paths: the signed-in user's account or the signed-in user, every account of the
// user, the visibility of an uploaded scenario, and the resource filter that adds proposals.
YMR_SERVICE_EXPORT extern const QString kstr_SCOPE_ME;
YMR_SERVICE_EXPORT extern const QString kstr_SCOPE_ALL;
YMR_SERVICE_EXPORT extern const QString kstr_SCOPE_PUBLIC;
YMR_SERVICE_EXPORT extern const QString kstr_SCOPE_PRIVATE;
YMR_SERVICE_EXPORT extern const QString kstr_SCOPE_PROPOSALS;

// Content types of requests other than JSON, and the path of the service's form endpoint.
YMR_SERVICE_EXPORT extern const QString kstr_MIME_FORM;
YMR_SERVICE_EXPORT extern const QString kstr_MIME_OCTET_STREAM;
YMR_SERVICE_EXPORT extern const QString kstr_MIME_TEXT;
YMR_SERVICE_EXPORT extern const QString kstr_FORM_ENDPOINT_PATH;

} // namespace kvo
