#pragma once
// The caller's consent that what it opens now may reach the network. Only the caller grants it
// (after asking the user), never a document or a connection string: while an object of this
// class lives, connections that the calling thread opens may use the network, and reading
// through them later may too. Without it every source is opened and read with the network cut
// off (OgrSandbox), and a source that names a network location is refused with a message.
//
// Scopes nest; the consent ends with the outermost one. One thread only.

namespace fdo {

class NetworkConsent
{
public:
    NetworkConsent();
    ~NetworkConsent();
    NetworkConsent(const NetworkConsent&) = delete;
    NetworkConsent& operator=(const NetworkConsent&) = delete;

    // True while a consent lives on the calling thread.
    static bool Granted();
};

} // namespace fdo
