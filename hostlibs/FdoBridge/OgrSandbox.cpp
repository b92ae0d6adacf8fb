#include "FdoBridge/OgrSandbox.h"

#include <QUrl>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_http.h>

#include <algorithm>
#include <cwctype>

namespace fdo {

namespace {

// Thread-local settings that stop GDAL's own ways out; restored when the sandbox ends.
const char* const BlockedOptions[][2] = {
    {"GML_SKIP_RESOLVE_ELEMS", "ALL"},
    {"GML_DOWNLOAD_WFS_SCHEMA", "NO"},
    {"LIBKML_RESOLVE_STYLE", "NO"},
    {"LIBKML_EXTERNAL_STYLE", "NO"},
    {"GDAL_HTTP_MAX_RETRY", "0"},
    // No file of the network file systems has this extension, so none opens.
    {"CPL_VSIL_CURL_ALLOWED_EXTENSIONS", ".ymr-network-blocked"},
};

CPLHTTPResult* refuseFetch(const char* url, CSLConstList, GDALProgressFunc, void*, CPLHTTPFetchWriteFunc,
                           void*, void*)
{
    CPLError(CE_Failure, CPLE_AppDefined, "Network access refused for local source: %s", url ? url : "");
    auto* result = static_cast<CPLHTTPResult*>(CPLCalloc(1, sizeof(CPLHTTPResult)));
    result->nStatus = 1;
    result->pszErrBuf = CPLStrdup("network access refused");
    return result;
}

std::wstring lower(std::wstring text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](wchar_t c) { return std::towlower(c); });
    return text;
}

} // namespace

OgrSandbox::OgrSandbox(bool allowNetwork) : m_blocked(!allowNetwork)
{
    if (!m_blocked) {
        return;
    }
    CPLHTTPPushFetchCallback(refuseFetch, nullptr);
    for (const auto& option : BlockedOptions) {
        CPLSetThreadLocalConfigOption(option[0], option[1]);
    }
}

OgrSandbox::~OgrSandbox()
{
    if (!m_blocked) {
        return;
    }
    for (const auto& option : BlockedOptions) {
        CPLSetThreadLocalConfigOption(option[0], nullptr);
    }
    CPLHTTPPopFetchCallback();
}

bool OgrSandbox::IsRemote(const std::wstring& location)
{
    const std::wstring text = lower(location);
    static const wchar_t* const markers[] = {
        L"://",     L"/vsicurl",  L"/vsis3",   L"/vsigs",      L"/vsiaz",   L"/vsiadls",
        L"/vsioss", L"/vsiswift", L"/vsihdfs", L"/vsiwebhdfs", L"wfs:http", L"wfs:ftp",
    };
    for (const wchar_t* marker : markers) {
        if (text.find(marker) != std::wstring::npos) {
            return !IsLoopbackUrl(location);
        }
    }
    return false;
}

bool OgrSandbox::IsLoopbackUrl(const std::wstring& location)
{
    std::wstring text = location;
    const std::wstring l = lower(text);
    if (l.rfind(L"wfs:", 0) == 0) {
        text = text.substr(4);
    }
    const QUrl url(QString::fromStdWString(text), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != "http" && url.scheme() != "https")) {
        return false;
    }
    const QString host = url.host().toLower();
    return host == "localhost" || host == "127.0.0.1" || host == "::1";
}

} // namespace fdo
