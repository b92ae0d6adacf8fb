#include "FME/CityGmlBatches.h"

#include <QFile>

#include <algorithm>
#include <cstring>
#include <vector>

namespace fme {

bool CityGmlBatches::HasModelAppearances(const std::wstring& path)
{
    // A plain byte search is enough: the element of that name is used nowhere else.
    static const char needle[] = "appearanceMember";
    const size_t n = sizeof needle - 1;
    QFile file(QString::fromStdWString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Each read keeps the last n - 1 bytes of the one before, so that no match is cut in two.
    // 64 KB reads: a buffer of 1 MB was a fresh zeroed mapping, 250 page faults for one pass.
    std::vector<char> buffer(n - 1 +
                             static_cast<size_t>(std::clamp<qint64>(file.size(), 1, qint64(1) << 16)));
    size_t kept = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data() + kept, static_cast<qint64>(buffer.size() - kept));
        if (got <= 0) {
            return false;
        }
        const size_t size = kept + static_cast<size_t>(got);
        if (memmem(buffer.data(), size, needle, n)) {
            return true;
        }
        kept = std::min(size, n - 1);
        std::memmove(buffer.data(), buffer.data() + size - kept, kept);
    }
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
