#pragma once
// The push of a flow's commits through the plug-in's own HTTPS transfers (DirectReply: its
// kept-alive connections, its peer verification) instead of git's push, which costs four programs
// and a TLS handshake of their own. It speaks git's smart HTTP protocol as git's push does, for
// the cases GitRepo::PrepareQuickPush accepts: the tagged empty commit, the commit of rows written
// into a pack of its own, or both, on the remote's tip as the last fetch saw it. It asks for the
// remote's refs first ("info/refs?service=git-receive-pack", as git does, with git's credentials
// and certificate file) and sends the update only when they are as expected: the branch still at
// its old commit, the tag (if any) not there, and every other tag of the repository there (git's
// push would send a missing one with them). Anything else, and any failure before the update is
// sent, is left to git's push (NotTried). Once sent, only "unpack ok" and "ok" for every ref is
// success; anything else fails (Failed), as git's push would. A redirect is not followed.

#include "service_plugin/ServicePluginExport.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace kvo {

class GitRepo;

namespace quickpush {

enum class Result
{
    Pushed,
    NotTried,
    Failed
};

// Pushes the branch to "origin" (with its tag); why says what failed (Failed only).
YMR_SERVICE_EXPORT Result Push(GitRepo& repo, const QString& branch, QString& why);

// git's protocol pieces. The refs of a receive-pack advertisement (protocol version 0, as the
// HTTP answer carries it: the service line, a flush, the refs, a flush) by full name, and the
// capabilities of its first line; false when the text is not one.
YMR_SERVICE_EXPORT bool ParseAdvertisement(const QByteArray& body, QMap<QByteArray, QByteArray>& refs,
                                           QList<QByteArray>& capabilities);
// Whether a report-status answer says the pack was taken and every one of refs was updated; why
// says why not.
YMR_SERVICE_EXPORT bool ReportSaysOk(const QByteArray& body, const QList<QByteArray>& refs, QString& why);

} // namespace quickpush

} // namespace kvo
