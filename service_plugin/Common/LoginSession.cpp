/*
 * Keeps the session in use in one atomic pointer shared by all threads, so it can be handed over,
 * taken back and read without a lock.
 */
#include "service_plugin/Common/LoginSession.h"

#include <atomic>

namespace kvo {

namespace {

std::atomic<LoginSession*> g_loginSession{nullptr};

} // namespace

LoginSession::~LoginSession() = default;

void LoginSession::Use(LoginSession* session)
{
    g_loginSession = session;
}

void LoginSession::Release(LoginSession* session)
{
    // The exchange clears the pointer only if it still holds this session, so a late Release
    // leaves a successor in place. The local copy is needed because a failed exchange overwrites
    // it.
    LoginSession* expected = session;
    g_loginSession.compare_exchange_strong(expected, nullptr);
}

LoginSession* LoginSession::Current()
{
    return g_loginSession;
}

} // namespace kvo
