#include "FME/CityGmlBatches.h"

#include <QByteArray>
#include <QFile>

#include <cstring>

namespace fme {

bool CityGmlBatches::HasModelAppearances(const std::wstring& path)
{
    // A plain byte search is enough: the element of that name is used nowhere else.
    const char* needle = "appearanceMember";
    const size_t n = std::strlen(needle);
    QFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QByteArray tail;
    while (!file.atEnd()) {
        QByteArray chunk = tail + file.read(1 << 20);
        if (chunk.contains(needle)) {
            return true;
        }
        tail = chunk.right(static_cast<int>(n - 1));
    }
    return false;
}

void CityGmlBatches::AppendText(std::string& out, const char* utf8, size_t size)
{
    const std::string text(utf8, size);
    if (text.find_first_of("&<>") == std::string::npos) {
        out += text;
        return;
    }
    out += "<![CDATA[";
    size_t start = 0;
    for (size_t end; (end = text.find("]]>", start)) != std::string::npos; start = end + 2) {
        out.append(text, start, end + 2 - start);
        out += "]]><![CDATA[";
    }
    out.append(text, start, std::string::npos);
    out += "]]>";
}

} // namespace fme
