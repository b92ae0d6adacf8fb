#include "YMR_Git/TreeDiff.h"

#include "YMR_Git/GitProcess.h"

namespace kvo {

namespace {

const std::string kNoObject(40, '0');

} // namespace

bool TreeDiff::Changes(const QString& repository, const QString& from, const QString& to,
                       const QStringList& paths, std::vector<TreeChange>& changes, QString& error)
{
    changes.clear();
    QStringList args{QStringLiteral("diff-tree"),
                     QStringLiteral("-r"),
                     QStringLiteral("-z"),
                     QStringLiteral("--raw"),
                     QStringLiteral("--no-renames"),
                     QStringLiteral("--no-abbrev"),
                     QStringLiteral("--end-of-options"),
                     from,
                     to,
                     QStringLiteral("--")};
    args << paths;
    const GitResult r = GitProcess::Run(repository, args);
    if (!r.Ok()) {
        error = r.ErrorText();
        return false;
    }
    // ":<old mode> <new mode> <old id> <new id> <status>\0<path>\0" per file.
    const QByteArray& out = r.out;
    int at = 0;
    while (at < out.size()) {
        const int end = out.indexOf('\0', at);
        if (end < 0 || out[at] != ':') {
            error = QStringLiteral("unexpected output of git diff-tree");
            return false;
        }
        const QList<QByteArray> fields = out.mid(at + 1, end - at - 1).split(' ');
        const int pathEnd = out.indexOf('\0', end + 1);
        if (fields.size() < 5 || pathEnd < 0) {
            error = QStringLiteral("unexpected output of git diff-tree");
            return false;
        }
        TreeChange change;
        change.status = fields[4].isEmpty() ? 'M' : fields[4][0];
        if (change.status != 'A' && change.status != 'D') {
            change.status = 'M';
        }
        change.oldId = fields[2].toStdString();
        change.newId = fields[3].toStdString();
        if (change.oldId == kNoObject) {
            change.oldId.clear();
        }
        if (change.newId == kNoObject) {
            change.newId.clear();
        }
        change.path = out.mid(end + 1, pathEnd - end - 1).toStdString();
        changes.push_back(std::move(change));
        at = pathEnd + 1;
    }
    return true;
}

bool TreeDiff::ReadObjects(const QString& repository, const std::vector<std::string>& ids,
                           std::unordered_map<std::string, std::string>& contents, QString& error)
{
    if (ids.empty()) {
        return true;
    }
    QByteArray input;
    for (const std::string& id : ids) {
        input += QByteArray::fromStdString(id);
        input += '\n';
    }
    const GitResult r =
        GitProcess::Run(repository, {QStringLiteral("cat-file"), QStringLiteral("--batch")}, input);
    if (!r.Ok()) {
        error = r.ErrorText();
        return false;
    }
    // "<id> <type> <size>\n<content>\n", or "<id> missing\n".
    const QByteArray& out = r.out;
    int at = 0;
    for (size_t n = 0; n < ids.size(); ++n) {
        const int lineEnd = out.indexOf('\n', at);
        if (lineEnd < 0) {
            error = QStringLiteral("git cat-file stopped early");
            return false;
        }
        const QList<QByteArray> header = out.mid(at, lineEnd - at).split(' ');
        if (header.size() != 3) {
            error = QStringLiteral("object %1 cannot be read")
                        .arg(QString::fromLatin1(out.mid(at, lineEnd - at)));
            return false;
        }
        bool ok = false;
        const int size = header[2].toInt(&ok);
        if (!ok || size < 0 || lineEnd + 1 + size > out.size()) {
            error = QStringLiteral("git cat-file gave a short object");
            return false;
        }
        contents[header[0].toStdString()] = out.mid(lineEnd + 1, size).toStdString();
        at = lineEnd + 1 + size + 1;
    }
    return true;
}

} // namespace kvo
