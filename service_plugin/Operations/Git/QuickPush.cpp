/*
 * Carries out git's smart HTTP exchange directly, for pushes here and as the transport of quick
 * fetches. Push asks for the remote's refs, compares them with what the repository prepared, posts
 * the ref updates with the pack and has ReportSaysOk judge the answer. Sending that update is the
 * dividing line: before it each obstacle gives NotTried and git's push can still take over, after
 * it the outcome is Pushed or Failed. Both uses build their requests with gitRequest and
 * trustAsGit, so credentials and certificates are handled alike.
 */
#include "service_plugin/Operations/Git/QuickPush.h"

#include "YMR_Git/GitEnvironment.h"
#include "YMR_Git/GitRepo.h"
#include "YMR_Git/QuickFetch.h"
#include "service_plugin/Frame/DirectReply.h"

#include <QFileInfo>
#include <QNetworkRequest>
#include <QUrl>

namespace kvo {

namespace quickpush {

namespace {

// Inactivity limit of each request (a service busy making a pack sends nothing meanwhile).
const int kTransferTimeout = 60000;
// In git's protocol an id of forty zeros means "no object"; as the old id of an update it asks for
// the ref to be created.
const QByteArray kNoId(40, '0');

// A request as git's HTTP transport sends it to the remote, with its credentials.
bool gitRequest(const QString& url, const QByteArray& authorization, QNetworkRequest& request)
{
    // Strict parsing makes a malformed address invalid instead of repairing it, so the caller gets
    // false and sends nothing.
    request = QNetworkRequest(QUrl(url, QUrl::StrictMode));
    request.setRawHeader("Authorization", authorization);
    request.setRawHeader("Pragma", "no-cache");
    return request.url().isValid();
}

// A reply that trusts the authorities git is told to trust, as git hands them to libcurl (read
// by libcurl as a connection needs them: parsing a whole system bundle up front costs about 0.1 s
// a time). False when git's certificate file cannot be read: nothing is sent.
bool trustAsGit(DirectReply& reply)
{
    const QString file = GitEnvironment::Value(QStringLiteral("GIT_SSL_CAINFO"));
    // Only a file that is named but unreadable stops the request; with no file set, the empty
    // value is passed on.
    if (!file.isEmpty() && !QFileInfo(file).isReadable()) {
        return false;
    }
    reply.TrustAsGit(file, GitEnvironment::Value(QStringLiteral("GIT_SSL_CAPATH")));
    return true;
}

QByteArray header(const DirectReply& reply, const QByteArray& name)
{
    // Drops parameters and case, so "Text/Plain; charset=utf-8" compares as "text/plain". A
    // missing header gives an empty value, which matches no expected type.
    return reply.rawHeader(name).split(';').first().trimmed().toLower();
}

// The transfer of the repositories' quick fetches (QuickFetch.h), installed while this library is
// loaded.
void transfer(GitHttpExchange& exchange)
{
    QNetworkRequest request;
    if (!gitRequest(exchange.url, exchange.authorization, request)) {
        exchange.error = QStringLiteral("The request cannot be made.");
        return;
    }
    // An empty body is what makes the exchange a GET; the content headers are then left out.
    const bool post = !exchange.body.isEmpty();
    if (post) {
        request.setRawHeader("Content-Type", exchange.contentType);
        request.setRawHeader("Accept", exchange.accept);
    }
    DirectReply reply(request, kTransferTimeout, post ? "POST" : "GET", exchange.body);
    if (!trustAsGit(reply)) {
        exchange.error = QStringLiteral("git's certificate file cannot be read.");
        return;
    }
    reply.Run();
    exchange.answer = reply.readAll();
    // Becomes 0 when no HTTP answer arrived. Answer and status are filled in before the error is
    // checked, so an HTTP error such as 404 reaches the caller with both.
    exchange.status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    exchange.answerType = header(reply, "Content-Type");
    if (reply.error() != QNetworkReply::NoError) {
        exchange.error = reply.errorString();
    }
}

struct TransferInstalled
{
    TransferInstalled() { quickfetch::SetTransfer(&transfer); }
    // Without this, quickfetch would keep a pointer to a function whose library has been unloaded.
    ~TransferInstalled() { quickfetch::SetTransfer(nullptr); }
} s_transferInstalled;

} // namespace

bool ParseAdvertisement(const QByteArray& body, QMap<QByteArray, QByteArray>& refs,
                        QList<QByteArray>& capabilities)
{
    return gitwire::ParseAdvertisement(body, "git-receive-pack", refs, capabilities);
}

bool ReportSaysOk(const QByteArray& body, const QList<QByteArray>& refs, QString& why)
{
    QList<QByteArray> lines;
    // The last entry has to be empty, in the place of the flush packet that closes a report; an
    // answer cut off before it is refused.
    if (!gitwire::PktLines(body, lines) || lines.isEmpty() || !lines.last().isEmpty()) {
        why = QStringLiteral("The service's answer to the push is not a report.");
        return false;
    }
    if (lines[0] != "unpack ok\n") {
        why = QStringLiteral("The service did not take the pushed objects: %1")
                  .arg(gitwire::ServiceText(lines[0]));
        return false;
    }
    QList<QByteArray> updated;
    // Skips the unpack line at the start and the closing entry at the end. For "unpack ok", "ok
    // refs/heads/main" and the flush, only i = 1 is visited and updated receives
    // "refs/heads/main". A line such as "ng refs/heads/main non-fast-forward" ends the check.
    for (int i = 1; i + 1 < lines.size(); ++i) {
        const QByteArray line = lines[i].endsWith('\n') ? lines[i].left(lines[i].size() - 1) : lines[i];
        if (!line.startsWith("ok ")) {
            why = QStringLiteral("The service refused the push: %1").arg(gitwire::ServiceText(line));
            return false;
        }
        updated << line.mid(3);
    }
    for (const QByteArray& ref : refs) {
        if (!updated.contains(ref)) {
            why = QStringLiteral("The service did not report %1 as updated.").arg(QString::fromUtf8(ref));
            return false;
        }
    }
    return true;
}

// Leaves why untouched when it returns NotTried, so the text has meaning for Failed only.
Result Push(GitRepo& repo, const QString& branch, QString& why)
{
    GitRepo::QuickPush push;
    if (!repo.PrepareQuickPush(branch.toStdWString().c_str(), push)) {
        return Result::NotTried;
    }
    QString base = push.url;
    // A base ending in "r.git//" becomes "r.git", so the paths appended below follow exactly one
    // slash.
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    QNetworkRequest ask;
    if (!gitRequest(base + QStringLiteral("/info/refs?service=git-receive-pack"), push.authorization, ask)) {
        return Result::NotTried;
    }
    DirectReply refs(ask, kTransferTimeout);
    if (!trustAsGit(refs)) {
        return Result::NotTried;
    }
    refs.Run();
    const QByteArray advertisement = refs.readAll();
    QMap<QByteArray, QByteArray> remote;
    QList<QByteArray> capabilities;
    // The type check keeps out pages that answer 200 without being git's. The service must also
    // offer report-status, since without a report the result of the update could not be judged.
    if (refs.error() != QNetworkReply::NoError ||
        refs.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 ||
        header(refs, "Content-Type") != "application/x-git-receive-pack-advertisement" ||
        !ParseAdvertisement(advertisement, remote, capabilities) || !capabilities.contains("report-status")) {
        return Result::NotTried;
    }
    for (const QByteArray& capability : capabilities) {
        // A service that names no object format uses SHA-1, so only a different one that is named
        // rules out this path.
        if (capability.startsWith("object-format=") && capability != "object-format=sha1") {
            return Result::NotTried;
        }
    }
    const bool tagged = !push.tagRef.isEmpty();
    // A branch the service lacks reads as an empty id here and so differs from any real old id.
    if (remote.value(push.branchRef) != push.old || (tagged && remote.contains(push.tagRef))) {
        return Result::NotTried;
    }
    for (const QByteArray& tag : push.localTags) {
        // The tag of this push is exempt, as it was just required to be absent.
        if (tag != push.tagRef && !remote.contains(tag)) {
            return Result::NotTried;
        }
    }

    // Capabilities follow a NUL byte on the first command only. The NUL is appended as a char,
    // because inside the string literal it would end the text early. For refs/heads/main the line
    // has 40 + 1 + 40 + 1 + 15 + 1 + 14 = 112 bytes; with its own four-digit length that is 116,
    // so it starts with "0074".
    QByteArray body =
        gitwire::PktLine(push.old + ' ' + push.commit + ' ' + push.branchRef + '\0' + "report-status\n");
    QList<QByteArray> updated{push.branchRef};
    if (tagged) {
        body += gitwire::PktLine(kNoId + ' ' + push.tag + ' ' + push.tagRef + '\n');
        updated << push.tagRef;
    }
    // The flush packet ends the commands; the pack follows as raw bytes without packet lengths.
    body += "0000" + push.pack;
    QNetworkRequest send;
    if (!gitRequest(base + QStringLiteral("/git-receive-pack"), push.authorization, send)) {
        return Result::NotTried;
    }
    send.setRawHeader("Content-Type", "application/x-git-receive-pack-request");
    send.setRawHeader("Accept", "application/x-git-receive-pack-result");
    DirectReply update(send, kTransferTimeout, "POST", body);
    if (!trustAsGit(update)) {
        // The last point at which git's push may still take over, as nothing has changed on the
        // service yet.
        return Result::NotTried;
    }
    update.Run();
    const QByteArray report = update.readAll();
    if (update.error() != QNetworkReply::NoError ||
        update.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200 ||
        header(update, "Content-Type") != "application/x-git-receive-pack-result") {
        // The error may quote the service (its reason for the status).
        why = QStringLiteral("The push of %1 failed: %2")
                  .arg(branch, gitwire::ServiceText(update.errorString().toUtf8()));
        return Result::Failed;
    }
    // HTTP 200 alone proves nothing, since the service reports a rejected pack or ref inside a
    // successful answer.
    if (!ReportSaysOk(report, updated, why)) {
        return Result::Failed;
    }
    // Pushed: a remote-tracking branch left behind is brought along by the next fetch.
    repo.QuickPushDone(push);
    return Result::Pushed;
}

} // namespace quickpush

} // namespace kvo
