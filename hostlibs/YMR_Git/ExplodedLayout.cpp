/*
 * Maps table names and row keys to paths of the serialised database and back, and computes the
 * SHA-1 values that go with them. Encode and Decode mirror each other for names that are not
 * empty, so a name has one spelling. Classify judges a row path by its shape alone and does not
 * check the digest folders against the key.
 */
#include "YMR_Git/ExplodedLayout.h"

#include "YMR_Git/Sha1Digest.h"

#include <QStringList>

namespace kvo {

namespace {

// Keeps file names well below the usual limit of 255 bytes.
const size_t kMaxRowName = 180;

bool isPlain(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// Lower case is refused because Encode writes upper case: "%2F" decodes to a slash, "%2f" fails.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string toHex(const unsigned char* digest, size_t size)
{
    static const char hex[] = "0123456789abcdef";
    std::string text(size * 2, '0');
    for (size_t i = 0; i < size; ++i) {
        text[2 * i] = hex[digest[i] >> 4];
        text[2 * i + 1] = hex[digest[i] & 0x0F];
    }
    return text;
}

} // namespace

std::string ExplodedLayout::Encode(const std::string& name)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        if (isPlain(c)) {
            out += ch;
        } else {
            // Works byte by byte, so a slash (0x2F) becomes "%2F" and a UTF-8 character of two
            // bytes becomes two such groups.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

bool ExplodedLayout::Decode(const std::string& text, std::string& name)
{
    name.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isPlain(c)) {
            name += text[i];
            continue;
        }
        // Both digits must be there: "%2" has size 2, and 0 + 2 >= 2 refuses it.
        if (c != '%' || i + 2 >= text.size()) {
            return false;
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        const auto decoded = static_cast<unsigned char>(high * 16 + low);
        // Only the form that Encode writes: one spelling per name.
        if (isPlain(decoded)) {
            return false;
        }
        name += static_cast<char>(decoded);
        i += 2;
    }
    return !name.empty();
}

std::string ExplodedLayout::LayoutPath(const std::string& table)
{
    return Encode(table) + "/" + LayoutFile();
}

std::string ExplodedLayout::RowPath(const std::string& table, const std::string& key)
{
    return RowPathInFolder(Encode(table), key);
}

std::string ExplodedLayout::RowPathInFolder(const std::string& tableFolder, const std::string& key)
{
    const std::string digest = Sha1Hex(key.data(), key.size());
    std::string name = Encode(key);
    // 61 escaped bytes already make 183 characters. Encode never writes a bare "~", so the short
    // form cannot meet an encoded key, but the key can then no longer be read from the path.
    if (name.size() > kMaxRowName) {
        name = "~" + digest;
    }
    std::string path;
    // The 6 are three slashes and three digest digits: a digest starting "a1b" gives "/a1/b/".
    path.reserve(tableFolder.size() + name.size() + 6);
    path += tableFolder;
    path += '/';
    path.append(digest, 0, 2);
    path += '/';
    path += digest[2];
    path += '/';
    path += name;
    return path;
}

// Takes the path from the repository's root, whereas LayoutPath and RowPath return paths below the
// folder.
ExplodedLayout::Kind ExplodedLayout::Classify(const QString& repositoryPath, std::string* table)
{
    const QStringList parts = repositoryPath.split(QLatin1Char('/'));
    if (parts.size() < 3 || parts[0] != QLatin1String(Folder())) {
        return Kind::Other;
    }
    std::string name;
    if (!Decode(parts[1].toStdString(), name)) {
        return Kind::Other;
    }
    // Set even when the result is Other in the end, so callers must go by the kind.
    if (table) {
        *table = name;
    }
    if (parts.size() == 3 && parts[2] == QLatin1String(LayoutFile())) {
        return Kind::Layout;
    }
    const bool shard = parts.size() == 5 && parts[2].size() == 2 && parts[3].size() == 1;
    return shard ? Kind::Row : Kind::Other;
}

std::string ExplodedLayout::Sha1Hex(const char* data, size_t size)
{
    // One hasher per thread, so calls from several threads share no state.
    thread_local Sha1Digest sha1;
    unsigned char digest[Sha1Digest::kSize];
    sha1.Digest(data, size, nullptr, 0, digest);
    return toHex(digest, sizeof digest);
}

std::string ExplodedLayout::LayoutsDigest(const std::map<std::string, std::string>& texts)
{
    std::string text;
    // The map's name order makes the digest independent of the order in which layouts were added.
    for (const auto& [name, layout] : texts) {
        text += layout;
        text += '\n';
    }
    return Sha1Hex(text.data(), text.size());
}

std::string ExplodedLayout::BlobId(const std::string& content)
{
    std::string object = "blob " + std::to_string(content.size());
    // Git hashes a header before the content: "hello" is hashed as "blob 5", a zero byte, then
    // "hello".
    object += '\0';
    object += content;
    return Sha1Hex(object.data(), object.size());
}

} // namespace kvo
