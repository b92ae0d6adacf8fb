#include "YMR_Core/PosFile.h"

#include "YMR_Core/StringUtils.h"

#include <QFile>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <cmath>

namespace kvo {

namespace {
// A placement file is a few lines; anything larger is not one.
const qint64 kMaxSize = 1 << 20;

bool readVector(const QString& text, ymr::Vec<3, double>& out)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 3) {
        return false;
    }
    ymr::Vec<3, double> v;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].toDouble(&ok);
        if (!ok || !std::isfinite(v[i])) {
            return false;
        }
    }
    out = v;
    return true;
}

QString vectorText(const ymr::Vec<3, double>& v)
{
    return QString::number(v[0], 'g', 17) + QLatin1Char(' ') + QString::number(v[1], 'g', 17) +
           QLatin1Char(' ') + QString::number(v[2], 'g', 17);
}
} // namespace

bool PosFile::Load(const std::wstring& path, PosFile& pos)
{
    QFile file(toQ(path));
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxSize) {
        return false;
    }
    const QString text = QString::fromUtf8(file.readAll());
    PosFile read;
    bool haveOffset = false, haveCs = false;
    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) {
            continue;
        }
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0) {
            return false;
        }
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        bool ok = true;
        if (key == QLatin1String("offset")) {
            ok = haveOffset = readVector(value, read.offset);
        } else if (key == QLatin1String("rotation")) {
            ok = readVector(value, read.rotation);
        } else if (key == QLatin1String("scale")) {
            ok = readVector(value, read.scale);
        } else if (key == QLatin1String("cs")) {
            read.coordSys = fromQ(value);
            ok = haveCs = !value.isEmpty();
        } else {
            ok = false;
        }
        if (!ok) {
            return false;
        }
    }
    if (!haveOffset || !haveCs) {
        return false;
    }
    pos = read;
    return true;
}

bool PosFile::Save(const std::wstring& path) const
{
    QSaveFile file(toQ(path));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const QString text = QStringLiteral("offset=") + vectorText(offset) + QStringLiteral("\ncs=") +
                         toQ(coordSys) + QStringLiteral("\nrotation=") + vectorText(rotation) +
                         QStringLiteral("\nscale=") + vectorText(scale) + QLatin1Char('\n');
    file.write(text.toUtf8());
    return file.commit();
}

} // namespace kvo
