/*
 * Reads a listing from git and stops at the first entry that may not enter a model. Check goes
 * through the whole tree with ls-tree, CheckSince through the records of a diff-tree between two
 * revisions. Both pass an entry's mode and path to Refusal, and refusedText wraps a non-empty
 * answer into the message in why. A failed git run also answers false, so true means the listing
 * was read to its end.
 */
#include "YMR_Git/IncomingTree.h"

#include "YMR_Git/GitProcess.h"

#include <QStringList>

namespace kvo {

const char* const IncomingTree::TextureRoot = "Resources/TerrainTextures";

QString IncomingTree::Refusal(const QString& mode, const QString& path)
{
    if (mode == QLatin1String("120000")) {
        return QStringLiteral("\"%1\" is a symbolic link").arg(path);
    }
    if (mode == QLatin1String("160000")) {
        return QStringLiteral("\"%1\" is a submodule").arg(path);
    }
    const QString root = QLatin1String(TextureRoot);
    // The added slash limits the match to whole folder names: "Resources/TerrainTextures/a.png" is
    // refused, "Resources/TerrainTextures2" is not.
    if (path == root || path.startsWith(root + QLatin1Char('/')) ||
        root.startsWith(path + QLatin1Char('/'))) {
        return QStringLiteral("\"%1\" lies in the place of the terrain-texture folder %2").arg(path, root);
    }
    return QString();
}

namespace {

QString refusedText(const QString& refusal, const QString& revision)
{
    return QStringLiteral("The model's repository was refused: %1 in %2; a model holds plain files "
                          "and folders only, and its terrain textures only through the service.")
        .arg(refusal, revision);
}

} // namespace

bool IncomingTree::CheckSince(const QString& workTree, const QString& since, const QString& revision,
                              QString& why)
{
    // -z: ":<old mode> <new mode> <old id> <new id> <status>\0<path>\0" per changed file.
    const GitResult r = GitProcess::Run(
        workTree, {QStringLiteral("diff-tree"), QStringLiteral("-r"), QStringLiteral("-z"),
                   QStringLiteral("--raw"), QStringLiteral("--no-renames"), QStringLiteral("--no-abbrev"),
                   QStringLiteral("--end-of-options"), since, revision});
    if (!r.Ok()) {
        why = QStringLiteral("The tree of %1 cannot be read: %2").arg(revision, r.ErrorText());
        return false;
    }
    const QList<QByteArray> fields = r.out.split('\0');
    // Fields come in pairs, record then path, and --no-renames keeps it at one path per record.
    // The zero byte after the last path leaves an empty field that the bound skips: one change
    // gives three fields and one pass.
    for (int i = 0; i + 1 < fields.size(); i += 2) {
        const QList<QByteArray> info = fields[i].split(' ');
        // A deletion brings nothing into the model. Otherwise info[1] is the mode in the newer
        // tree; info[0] holds the old one.
        if (info.size() < 5 || info[4].startsWith('D')) {
            continue;
        }
        const QString refusal = Refusal(QString::fromLatin1(info[1]), QString::fromUtf8(fields[i + 1]));
        if (!refusal.isEmpty()) {
            why = refusedText(refusal, revision);
            return false;
        }
    }
    return true;
}

bool IncomingTree::Check(const QString& workTree, const QString& revision, QString& why)
{
    // -z: paths as they are (no quoting), each entry "<mode> <type> <object>\t<path>".
    const GitResult r = GitProcess::Run(workTree, {QStringLiteral("ls-tree"), QStringLiteral("-r"),
                                                   QStringLiteral("-z"), QStringLiteral("--full-tree"),
                                                   QStringLiteral("--end-of-options"), revision});
    if (!r.Ok()) {
        why = QStringLiteral("The tree of %1 cannot be read: %2").arg(revision, r.ErrorText());
        return false;
    }
    for (const QByteArray& entry : r.out.split('\0')) {
        // The first tab ends the metadata, so later tabs stay in the path. The empty piece after
        // the last zero byte has none.
        const int tab = entry.indexOf('\t');
        if (tab < 0) {
            continue;
        }
        const QString mode = QString::fromLatin1(entry.left(entry.indexOf(' ')));
        const QString path = QString::fromUtf8(entry.mid(tab + 1));
        const QString refusal = Refusal(mode, path);
        if (!refusal.isEmpty()) {
            why = refusedText(refusal, revision);
            return false;
        }
    }
    return true;
}

} // namespace kvo
