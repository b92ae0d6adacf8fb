#pragma once
// The one rule for "this location is on the network", and the user information (user name and
// password) that URLs may carry.
//
// A location is a path, URL or connection text as GDAL and the providers take it. It is remote
// when it names a URL of any scheme (also nested, as in /vsizip//vsicurl/http://...), one of
// GDAL's virtual file systems that is not known to be local (/vsicurl/, /vsis3/, ... and any
// name not on the local list), a connection string of a server driver ("PG:host=...",
// "MySQL:...", "WFS:...": two or more letters before the colon; "C:/data" is a drive), or a
// network share ("//host/share", "\\host\share"). A URL on a loopback address is remote like any
// other: a service on this machine is still a server that the text chose.
//
// The rule only tells when to ask the caller; what keeps an unconfirmed import off the network is
// the sandbox that reads it (FdoBridge's OgrSandbox).

#include <string>

namespace kvo {

class NetworkLocation
{
public:
    static bool IsRemote(const std::wstring& location);

    // The text with the user information of every URL in it replaced by "***"
    // ("http://alice:s3cret@host/x" -> "http://***@host/x"): for log lines and messages.
    static std::wstring MaskCredentials(const std::wstring& text);
    static std::string MaskCredentials(const std::string& utf8Text);

    // The user information of the first URL in text (decoded). False when it has none; then
    // the outputs are cleared.
    static bool UserInfo(const std::wstring& text, std::wstring& user, bool& hasPassword,
                         std::wstring& password);
    // The text with the user information of its first URL changed: a null text leaves that
    // part as it is, an empty one removes it, any other replaces it. A URL without user
    // information is left as it is.
    static std::wstring ReplaceUserInfo(const std::wstring& text, const wchar_t* user,
                                        const wchar_t* password);
};

} // namespace kvo
