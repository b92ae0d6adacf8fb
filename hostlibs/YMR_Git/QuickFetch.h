#pragma once
// A fetch of a remote's branches over git's smart HTTP protocol (version 0) spoken here, through
// an HTTPS transfer the caller installs (the service plug-in's, with its kept-alive connections
// and its peer verification), instead of git's fetch, which costs five programs and a TLS
// handshake of its own. It asks for the remote's refs, and when no branch moved and no tag is new
// it is done (only branches deleted there are deleted here); otherwise it asks for a pack of what
// moved (no thin pack: every delta's base is in it), has git check and index it ("index-pack
// --strict": every object hashed and checked, every link of the pack's objects present) and check
// that everything the new tips reach is there (git fetch's own connectivity check), and only then
// moves the remote-tracking branches and makes the followed tags, with git's lock files where
// GitFiles handles the ref, by "git update-ref" otherwise. Objects first, refs last: a fetch
// killed midway leaves no ref naming a missing object.
//
// Anything it does not handle exactly as git's fetch would (other refspecs or tag settings, a
// shallow repository, a proxy, credentials of another kind, a service without the capabilities it
// needs, a branch or tag name that is not UTF-8, a failed first request) gives NotTried before
// anything is written: the caller runs git's fetch. Once the service answered the refs, an answer
// that is not what it should be fails the fetch (Failed, with the reason) and leaves every ref as
// it was.

#include "YMR_Git/GitFiles.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>

namespace kvo {

// One HTTP request and its answer, as the installed transfer carries it: a GET when body is empty,
// a POST of body otherwise. Redirects are not followed.
struct GitHttpExchange
{
    QString url;
    QByteArray authorization;
    QByteArray contentType;
    QByteArray accept;
    QByteArray body;
    // The answer: HTTP status (0 when none came), its content type (lower case, no parameters),
    // its body, and why the transfer failed (empty when it did not).
    int status = 0;
    QByteArray answerType;
    QByteArray answer;
    QString error;
};
// Runs the exchange on the calling thread; any thread may call it.
using GitHttpTransfer = std::function<void(GitHttpExchange&)>;

namespace gitwire {

QByteArray PktLine(const QByteArray& text);
// The pkt-lines of body: each line's text, an empty one for a flush; false when the text does not
// split into whole pkt-lines.
bool PktLines(const QByteArray& body, QList<QByteArray>& lines);
bool IsId(const QByteArray& text);
// The refs of an advertisement of service ("git-upload-pack", "git-receive-pack") in protocol
// version 0 as the HTTP answer carries it (the service line, a flush, the refs, a flush) by full
// name (peeled tags as "<name>^{}"), and the capabilities of its first line; false when the text
// is not one.
bool ParseAdvertisement(const QByteArray& body, const QByteArray& service, QMap<QByteArray, QByteArray>& refs,
                        QList<QByteArray>& capabilities);
// The pack of an upload-pack answer to wants with "done": the negotiation lines (ACK or NAK),
// then the pack in side-band-64k packets (progress ignored) up to the flush; false with why when
// the answer is not that or ends early.
bool PackOfAnswer(const QByteArray& body, QByteArray& pack, QString& why);
// What a service wrote for people (an error, a refusal) as it may stand in a message or a log
// line: its control and formatting characters (line breaks, terminal escapes, direction marks)
// shown as '?', and at most 300 characters of it.
QString ServiceText(const QByteArray& text);

} // namespace gitwire

namespace quickfetch {

// The transfer quick fetches go through; none installed: git fetches.
void SetTransfer(GitHttpTransfer transfer);
GitHttpTransfer Transfer();

enum class Outcome
{
    Fetched,
    NotTried,
    Failed
};

// What a quick fetch needs of the repository, read on the caller's thread (the fetch itself may run
// on another).
struct Job
{
    QString workTree;
    QString gitDir;
    QString remote;
    QString url;
    QByteArray authorization;
    GitHttpTransfer transfer;
    GitFileSettings settings;
    std::string reflogPerson;
    // The remote-tracking branches (full names, the remote's HEAD left out) and their commits.
    QMap<QByteArray, QByteArray> tracking;
    // Every tag ref of the repository.
    QSet<QByteArray> localTags;
    // The commits of the local and remote-tracking branches: what the service need not send.
    QList<QByteArray> haves;
};

// On Fetched, tracking (when given) holds the remote-tracking branches as they now are (full
// names, the remote's HEAD left out).
Outcome Run(const Job& job, QString& why, QMap<QByteArray, QByteArray>* tracking = nullptr);

} // namespace quickfetch

} // namespace kvo
