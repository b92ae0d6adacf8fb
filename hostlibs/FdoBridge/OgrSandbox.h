#pragma once
// Keeps GDAL/OGR off the network while it reads a source. A source is local unless its
// connection names a URL (http, https, ftp, GDAL's /vsicurl/ and the other network file
// systems, also nested as in /vsizip//vsicurl/...); a URL on the loopback address counts as local.
// A remote source opens only when its connection string says RemoteConfirmed=true (the host
// adds it after asking the user).
//
// While a sandbox object lives on a thread that reads a source that may not use the network,
// every HTTP fetch GDAL makes on that thread fails, the network file systems accept no file,
// and the XML drivers neither download schemas nor resolve links. XML parsing in GDAL never
// expands external entities, so nothing else reaches outside.

#include <string>

namespace fdo {

class OgrSandbox
{
public:
    // allowNetwork false: the thread is cut off from the network until the object goes.
    explicit OgrSandbox(bool allowNetwork);
    ~OgrSandbox();
    OgrSandbox(const OgrSandbox&) = delete;
    OgrSandbox& operator=(const OgrSandbox&) = delete;

    // True when the location (a path or URL, as GDAL takes it) reaches the network.
    static bool IsRemote(const std::wstring& location);
    // True when the location is a URL whose host is the loopback address.
    static bool IsLoopbackUrl(const std::wstring& location);

private:
    bool m_blocked;
};

} // namespace fdo
