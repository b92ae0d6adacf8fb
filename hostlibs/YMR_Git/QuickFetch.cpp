#include "YMR_Git/QuickFetch.h"

#include "YMR_Git/ExplodedLayout.h"
#include "YMR_Git/GitProcess.h"
#include "YMR_Git/RefName.h"
#include "YMR_Git/TreeDiff.h"

#include <QFileInfo>

#include <future>
#include <mutex>
#include <system_error>

namespace kvo {

namespace gitwire {

QByteArray PktLine(const QByteArray& text)
{
    return QByteArray::number(text.size() + 4, 16).rightJustified(4, '0') + text;
}

bool PktLines(const QByteArray& body, QList<QByteArray>& lines)
{
    int at = 0;
    while (at < body.size()) {
        bool ok = false;
        const int length = body.mid(at, 4).toInt(&ok, 16);
        if (!ok || body.size() - at < 4 || (length != 0 && length < 4) || length > body.size() - at) {
            return false;
        }
        lines << (length == 0 ? QByteArray() : body.mid(at + 4, length - 4));
        at += length == 0 ? 4 : length;
    }
    return true;
}

bool IsId(const QByteArray& text)
{
    if (text.size() != 40) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

bool ParseAdvertisement(const QByteArray& body, const QByteArray& service, QMap<QByteArray, QByteArray>& refs,
                        QList<QByteArray>& capabilities)
{
    QList<QByteArray> lines;
    if (!PktLines(body, lines) || lines.size() < 4 || lines[0] != "# service=" + service + "\n" ||
        !lines[1].isEmpty() || !lines.last().isEmpty()) {
        return false;
    }
    for (int i = 2; i + 1 < lines.size(); ++i) {
        QByteArray line = lines[i];
        if (line.endsWith('\n')) {
            line.chop(1);
        }
        if (i == 2) {
            const int zero = line.indexOf('\0');
            if (zero < 0) {
                return false;
            }
            capabilities = line.mid(zero + 1).split(' ');
            line.truncate(zero);
        }
        const int space = line.indexOf(' ');
        if (space != 40 || !IsId(line.left(40)) || line.size() < 42 || line.contains('\0')) {
            return false;
        }
        // An empty repository names no ref, only its capabilities.
        if (line.mid(41) != "capabilities^{}") {
            refs.insert(line.mid(41), line.left(40));
        }
    }
    return true;
}

QString ServiceText(const QByteArray& text)
{
    QString shown = QString::fromUtf8(text.trimmed());
    if (shown.size() > 300) {
        shown.truncate(shown.at(299).isHighSurrogate() ? 299 : 300);
        shown += QStringLiteral("...");
    }
    for (QChar& c : shown) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Other_Format ||
            category == QChar::Separator_Line || category == QChar::Separator_Paragraph) {
            c = QLatin1Char('?');
        }
    }
    return shown;
}

bool PackOfAnswer(const QByteArray& body, QByteArray& pack, QString& why)
{
    pack.clear();
    int at = 0;
    bool negotiating = true;
    while (at < body.size()) {
        bool ok = false;
        const int length = body.mid(at, 4).toInt(&ok, 16);
        if (!ok || body.size() - at < 4 || (length != 0 && length < 5) || length > body.size() - at) {
            break;
        }
        if (length == 0) {
            // The flush after the pack ends the answer.
            if (negotiating || at + 4 != body.size()) {
                break;
            }
            return true;
        }
        const char* text = body.constData() + at + 4;
        const int size = length - 4;
        at += length;
        if (negotiating && (QByteArray::fromRawData(text, size).startsWith("ACK ") ||
                            QByteArray::fromRawData(text, size).startsWith("NAK"))) {
            continue;
        }
        negotiating = false;
        switch (text[0]) {
        case 1:
            pack.append(text + 1, size - 1);
            break;
        case 2:
            break; // progress
        case 3:
            why = QStringLiteral("The service failed to send the objects: %1")
                      .arg(ServiceText(QByteArray(text + 1, size - 1)));
            return false;
        default:
            if (QByteArray::fromRawData(text, size).startsWith("ERR ")) {
                why = QStringLiteral("The service refused the fetch: %1")
                          .arg(ServiceText(QByteArray(text + 4, size - 4)));
                return false;
            }
            why = QStringLiteral("The service's answer to the fetch is not a pack.");
            return false;
        }
    }
    why = QStringLiteral("The service's answer to the fetch ended early.");
    return false;
}

} // namespace gitwire

namespace quickfetch {

namespace {

std::mutex s_transferLock;
GitHttpTransfer s_transfer;

const QByteArray kReflog = "update by fetch";

// A branch or tag name (below "refs/heads/" or "refs/tags/") this fetch writes as git would. git
// takes names that are not UTF-8, but the ref files here are written by path, which would name
// another file: such names are left to git's fetch.
bool usableName(const QByteArray& name)
{
    const QString text = QString::fromUtf8(name);
    return text.toUtf8() == name && RefName::IsValid(text);
}

// The objects of ids that the repository holds.
bool present(const QString& workTree, const QList<QByteArray>& ids, QSet<QByteArray>& found)
{
    QByteArray input;
    for (const QByteArray& id : ids) {
        input += id + '\n';
    }
    const GitResult r =
        GitProcess::Run(workTree, {QStringLiteral("cat-file"), QStringLiteral("--batch-check")}, input);
    if (!r.Ok()) {
        return false;
    }
    for (const QByteArray& line : r.out.split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 3 && gitwire::IsId(parts[0])) {
            found.insert(parts[0]);
        }
    }
    return true;
}

// What a merge of the fetched branch into one still at "since" reads: the rows' folder on both
// sides and the version of each changed row it applies. A change of more rows than this is read
// when applied, not held twice.
void prefetchRows(const QString& workTree, const QByteArray& since, const QByteArray& tip,
                  const std::vector<TreeChange>& changes)
{
    const std::string folder = ExplodedLayout::Folder();
    std::vector<std::string> requests{since.toStdString() + ':' + folder, tip.toStdString() + ':' + folder};
    for (const TreeChange& c : changes) {
        if (c.path.compare(0, folder.size() + 1, folder + '/') == 0) {
            const std::string& id = c.status == 'D' ? c.oldId : c.newId;
            if (!id.empty()) {
                requests.push_back(id);
            }
        }
    }
    if (requests.size() <= 20002) {
        TreeDiff::Prefetch(workTree, requests);
    }
}

} // namespace

void SetTransfer(GitHttpTransfer transfer)
{
    const std::lock_guard<std::mutex> lock(s_transferLock);
    s_transfer = std::move(transfer);
}

GitHttpTransfer Transfer()
{
    const std::lock_guard<std::mutex> lock(s_transferLock);
    return s_transfer;
}

Outcome Run(const Job& job, QString& why, QMap<QByteArray, QByteArray>* tracking)
{
    if (!job.transfer || QFileInfo::exists(job.gitDir + QStringLiteral("/shallow"))) {
        return Outcome::NotTried;
    }
    QString base = job.url;
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    GitHttpExchange ask;
    ask.url = base + QStringLiteral("/info/refs?service=git-upload-pack");
    ask.authorization = job.authorization;
    job.transfer(ask);
    QMap<QByteArray, QByteArray> advertised;
    QList<QByteArray> capabilities;
    if (!ask.error.isEmpty() || ask.status != 200 ||
        ask.answerType != "application/x-git-upload-pack-advertisement" ||
        !gitwire::ParseAdvertisement(ask.answer, "git-upload-pack", advertised, capabilities)) {
        return Outcome::NotTried;
    }
    for (const QByteArray& capability : capabilities) {
        if (capability.startsWith("object-format=") && capability != "object-format=sha1") {
            return Outcome::NotTried;
        }
    }
    if (!capabilities.contains("side-band-64k") || !capabilities.contains("include-tag")) {
        return Outcome::NotTried;
    }

    // The refspec "+refs/heads/*:refs/remotes/<remote>/*", pruned; tags followed.
    const QByteArray prefix = "refs/remotes/" + job.remote.toUtf8() + '/';
    QMap<QByteArray, QByteArray> moves; // ref -> new commit (created when not tracked yet)
    QSet<QByteArray> wanted;
    QMap<QByteArray, QByteArray> tags; // new tag ref -> tag object
    QMap<QByteArray, QByteArray> peeled;
    for (auto it = advertised.constBegin(); it != advertised.constEnd(); ++it) {
        const QByteArray& ref = it.key();
        if (ref.startsWith("refs/heads/")) {
            if (!usableName(ref.mid(11))) {
                return Outcome::NotTried;
            }
            if (job.tracking.value(prefix + ref.mid(11)) != it.value()) {
                moves.insert(prefix + ref.mid(11), it.value());
                wanted.insert(it.value());
            }
        } else if (ref.startsWith("refs/tags/") && !ref.endsWith("^{}") && !job.localTags.contains(ref)) {
            if (!usableName(ref.mid(10))) {
                return Outcome::NotTried;
            }
            tags.insert(ref, it.value());
            peeled.insert(ref, advertised.value(ref + "^{}", it.value()));
        }
    }
    QList<QByteArray> pruned;
    for (auto it = job.tracking.constBegin(); it != job.tracking.constEnd(); ++it) {
        if (!advertised.contains("refs/heads/" + it.key().mid(prefix.size()))) {
            pruned << it.key();
        }
    }

    if (!wanted.isEmpty()) {
        QByteArray request;
        bool first = true;
        for (const QByteArray& id : wanted) {
            QByteArray line = "want " + id;
            if (first) {
                line += " side-band-64k include-tag";
                for (const char* optional : {"ofs-delta", "no-progress"}) {
                    if (capabilities.contains(optional)) {
                        line += ' ' + QByteArray(optional);
                    }
                }
                first = false;
            }
            request += gitwire::PktLine(line + '\n');
        }
        request += "0000";
        QSet<QByteArray> haves;
        for (const QByteArray& id : job.haves) {
            if (!haves.contains(id)) {
                haves.insert(id);
                request += gitwire::PktLine("have " + id + '\n');
            }
        }
        request += gitwire::PktLine("done\n");
        GitHttpExchange send;
        send.url = base + QStringLiteral("/git-upload-pack");
        send.authorization = job.authorization;
        send.contentType = "application/x-git-upload-pack-request";
        send.accept = "application/x-git-upload-pack-result";
        send.body = request;
        job.transfer(send);
        if (!send.error.isEmpty() || send.status != 200 ||
            send.answerType != "application/x-git-upload-pack-result") {
            // The transfer's error may quote the service (its reason for the status).
            why =
                QStringLiteral("The fetch from %1 failed: %2")
                    .arg(job.remote, send.error.isEmpty() ? QStringLiteral("HTTP status %1").arg(send.status)
                                                          : gitwire::ServiceText(send.error.toUtf8()));
            return Outcome::Failed;
        }
        QByteArray pack;
        if (!gitwire::PackOfAnswer(send.answer, pack, why)) {
            return Outcome::Failed;
        }
        // git checks every object and every link of the pack's objects before the pack is used.
        const GitResult indexed = GitProcess::Run(
            job.workTree,
            {QStringLiteral("index-pack"), QStringLiteral("--stdin"), QStringLiteral("--strict")}, pack, {},
            true);
        if (!indexed.Ok()) {
            why = QStringLiteral("The objects the service sent are not sound: %1").arg(indexed.ErrorText());
            return Outcome::Failed;
        }
    }

    // Tags on what the repository now holds are followed, as git's fetch follows them: those on a
    // new tip came in the pack (include-tag); others are looked up.
    QList<QByteArray> unsure;
    for (auto it = tags.constBegin(); it != tags.constEnd(); ++it) {
        if (!wanted.contains(peeled.value(it.key()))) {
            unsure << peeled.value(it.key()) << it.value();
        }
    }
    QSet<QByteArray> held;
    if (!unsure.isEmpty() && !present(job.workTree, unsure, held)) {
        return Outcome::NotTried;
    }
    for (auto it = tags.begin(); it != tags.end();) {
        const QByteArray target = peeled.value(it.key());
        if (wanted.contains(target) || (held.contains(target) && held.contains(it.value()))) {
            ++it;
        } else if (held.contains(target)) {
            // git would ask for the tag object in a second request.
            return Outcome::NotTried;
        } else {
            it = tags.erase(it);
        }
    }

    // Everything the new tips reach is there (git fetch's check after a pack).
    QByteArray tips;
    for (const QByteArray& id : wanted) {
        tips += id + '\n';
    }
    for (const QByteArray& id : tags) {
        tips += id + '\n';
    }
    if (!tips.isEmpty()) {
        // The check walks the whole tree the branch had; beside it, on another core, git compares
        // that tree with the new one and reads the rows that changed, which the check of what
        // came in and the merge after the fetch ask for (TreeDiff keeps both). Nothing is trusted
        // before the check passes: these only read objects, and those of a pack that fails the
        // check are never asked for.
        std::future<void> compared;
        const QByteArray since = moves.size() == 1 ? job.tracking.value(moves.firstKey()) : QByteArray();
        if (!since.isEmpty()) {
            try {
                compared = std::async(std::launch::async, [&job, since, tip = moves.first()] {
                    std::vector<TreeChange> changes;
                    QString ignored;
                    if (TreeDiff::Changes(job.workTree, QString::fromLatin1(since), QString::fromLatin1(tip),
                                          {}, changes, ignored)) {
                        prefetchRows(job.workTree, since, tip, changes);
                    }
                });
            } catch (const std::system_error&) {
                // no thread: the check of what came in compares the trees itself
            }
        }
        const GitResult connected = GitProcess::Run(job.workTree,
                                                    {QStringLiteral("rev-list"), QStringLiteral("--objects"),
                                                     QStringLiteral("--stdin"), QStringLiteral("--not"),
                                                     QStringLiteral("--all"), QStringLiteral("--quiet")},
                                                    tips, {}, true);
        if (compared.valid()) {
            compared.wait();
        }
        if (!connected.Ok()) {
            why = QStringLiteral("The service did not send every object of what it fetched: %1")
                      .arg(connected.ErrorText());
            return Outcome::Failed;
        }
    }

    // The refs, last. Branches deleted there go first when one is in the way of a new one ("a"
    // gone and "a/b" new, or the reverse): git's fetch prunes before it moves anything, and one
    // transaction cannot delete a ref and create one inside its name.
    const auto updateRefs = [&job](const QByteArray& lines) {
        return GitProcess::Run(job.workTree,
                               {QStringLiteral("update-ref"), QStringLiteral("-m"),
                                QString::fromUtf8(kReflog), QStringLiteral("--stdin")},
                               lines, {}, true);
    };
    QByteArray deletes;
    bool inTheWay = false;
    for (const QByteArray& ref : pruned) {
        deletes += "delete " + ref + ' ' + job.tracking.value(ref) + '\n';
        for (auto it = moves.constBegin(); it != moves.constEnd() && !inTheWay; ++it) {
            inTheWay = it.key().startsWith(ref + '/') || ref.startsWith(it.key() + '/');
        }
    }
    if (inTheWay) {
        const GitResult r = updateRefs(deletes);
        if (!r.Ok()) {
            why = QStringLiteral("Cannot prune the branches deleted there: %1").arg(r.ErrorText());
            return Outcome::Failed;
        }
    }
    QByteArray updates;
    for (auto it = moves.constBegin(); it != moves.constEnd(); ++it) {
        const QByteArray old = job.tracking.value(it.key());
        if (old.isEmpty()) {
            updates += "create " + it.key() + ' ' + it.value() + '\n';
            continue;
        }
        QString moveWhy;
        switch (gitfiles::MoveRef(job.gitDir, it.key(), old.toStdString(), it.value().toStdString(),
                                  job.reflogPerson, kReflog.toStdString(), job.settings, moveWhy)) {
        case gitfiles::Outcome::Done:
            break;
        case gitfiles::Outcome::Failed:
            why = QStringLiteral("Cannot move %1 to %2: %3")
                      .arg(QString::fromUtf8(it.key()), QString::fromLatin1(it.value()), moveWhy);
            return Outcome::Failed;
        case gitfiles::Outcome::NotHandled:
            updates += "update " + it.key() + ' ' + it.value() + ' ' + old + '\n';
            break;
        }
    }
    for (auto it = tags.constBegin(); it != tags.constEnd(); ++it) {
        QString createWhy;
        switch (
            gitfiles::CreateRef(job.gitDir, it.key(), it.value().toStdString(), job.settings, createWhy)) {
        case gitfiles::Outcome::Done:
            break;
        case gitfiles::Outcome::Failed:
            why = QStringLiteral("Cannot make the tag %1: %2").arg(QString::fromUtf8(it.key()), createWhy);
            return Outcome::Failed;
        case gitfiles::Outcome::NotHandled:
            updates += "create " + it.key() + ' ' + it.value() + '\n';
            break;
        }
    }
    if (!inTheWay) {
        updates += deletes;
    }
    if (!updates.isEmpty()) {
        const GitResult r = updateRefs(updates);
        if (!r.Ok()) {
            why = QStringLiteral("Cannot move the fetched branches: %1").arg(r.ErrorText());
            return Outcome::Failed;
        }
    }
    if (tracking) {
        tracking->clear();
        for (auto it = advertised.constBegin(); it != advertised.constEnd(); ++it) {
            if (it.key().startsWith("refs/heads/")) {
                tracking->insert(prefix + it.key().mid(11), it.value());
            }
        }
    }
    return Outcome::Fetched;
}

} // namespace quickfetch

} // namespace kvo
