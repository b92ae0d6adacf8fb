#pragma once
// Hides credentials in texts that are logged or captured: URL user info, the "Authorization"
// value, the tokens of the client-info header and every JSON member or form field whose name
// holds "token", "secret" or "password" (any case). What is hidden becomes "***"; the rest stays
// as it was, so a masked text still shows what was sent. No state; any thread.

#include "service_plugin/ServicePluginExport.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace kvo {

class YMR_SERVICE_EXPORT SecretMask
{
public:
    // The replacement text.
    static const char* const Hidden;

    // The URL as text without user name and password.
    static QString Url(const QUrl& url);
    // Free text (messages, error texts): "scheme://user:password@" becomes "scheme://***@".
    static QString Text(const QString& text);
    // A header value as it may be shown: credentials headers ("Authorization",
    // "Proxy-Authorization", "Cookie", "Set-Cookie") keep only their scheme word; other values
    // go through Body.
    static QByteArray HeaderValue(const QByteArray& name, const QByteArray& value);
    // JSON members and form fields named like a credential get a hidden value; URL user info in
    // the text is hidden as in Text. Bytes are read as UTF-8.
    static QByteArray Body(const QByteArray& body);
    static QString Body(const QString& body);

private:
    SecretMask() = delete;
};

} // namespace kvo
