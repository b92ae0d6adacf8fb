#pragma once
// The base of the scenario calls. They differ from every other family: they are signed (an
// "Authorization" header from the sign-in, no client-info header), they name the account by its
// id ("/api/account/<account id>/group/<group id>/scenario"), and their request URL is the
// service URL without credentials followed by the path percent-encoded (RFC 3986 over UTF-8, "/"
// kept: "@public" travels as "%40public", a blank as "%20").
//
// The path is only ever set as a path (QUrl::setPath), it must start with "/", and the URL must
// stay on the service's host and port; otherwise GetRequestUrl gives an invalid URL and the call
// fails without reaching anybody.

#include "service_plugin/Operations/Http/HttpOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT ScenarioOperation : public HttpOperation
{
    Q_OBJECT
public:
    ScenarioOperation(const QString& name, const QString& version, HttpMethod method,
                      const QString& contentType);
    ~ScenarioOperation() override;

    // The access is taken first; then a GroupId below 1 throws 0x1003 "The account group ID is
    // invalid."; otherwise the scenario path.
    void Initialize(const AccessInfo& access, bool wait) override;
    QUrl GetRequestUrl(bool withQuery) const override;

    // The path becomes "/api/account/" followed by text.
    void SetQueryString(const QString& text);
    // The path becomes the path, "/" and text (also when text is empty).
    void ConcatQueryString(const QString& text);

protected:
    void ThrowIfNoGroup() const;
};

} // namespace kvo
