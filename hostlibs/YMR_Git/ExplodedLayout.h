#pragma once
// Where the rows of a model database lie in its repository ("exploded" form):
//
//   exploded/<table>/table.json            the table's layout (TableLayout)
//   exploded/<table>/<ab>/<c>/<row>        one row: one canonical JSON line (RowLine) and a line break
//
// <table> is the table name and <row> the row's key (its GUID, or the text of its primary key)
// with every byte outside [A-Za-z0-9_-] written as %XX, so that no name from a database can
// leave its folder or be read by git as anything but a name; a key too long for a file name is
// written as "~" and the SHA-1 of the key. <ab>/<c> are the first three hex digits of the SHA-1 of
// the key: row GUIDs begin with their creation time, so their own first digits would put every
// row of a day into one folder, and a commit would rewrite one huge tree instead of small ones.
// The form is deterministic: two copies of one database write the same files, so copies that
// change different rows merge file by file without conflicts.

#include <QByteArray>
#include <QString>

#include <map>
#include <string>

namespace kvo {

class ExplodedLayout
{
public:
    // The folder of the serialised database inside the repository.
    static const char* Folder() { return "exploded"; }
    static const char* LayoutFile() { return "table.json"; }

    // The encoded form of a name (UTF-8 bytes).
    static std::string Encode(const std::string& name);
    // The name an encoded text stands for; false when text is not exactly what Encode writes.
    static bool Decode(const std::string& text, std::string& name);

    // "<table>/table.json" and "<table>/<ab>/<c>/<row>", relative to the exploded folder.
    static std::string LayoutPath(const std::string& table);
    static std::string RowPath(const std::string& table, const std::string& key);
    // The same for an already encoded table folder.
    static std::string RowPathInFolder(const std::string& tableFolder, const std::string& key);

    enum class Kind
    {
        Other,
        Layout,
        Row
    };
    // What a path relative to the repository root is, and the table it belongs to.
    static Kind Classify(const QString& repositoryPath, std::string* table = nullptr);

    // Lower-case hex SHA-1 of data.
    static std::string Sha1Hex(const char* data, size_t size);
    // The digest of a database's layouts that a commit records: their texts (as their layout
    // files hold them) by table name, the journal's own table left out by the caller.
    static std::string LayoutsDigest(const std::map<std::string, std::string>& texts);
    // The git object id of a file with that content.
    static std::string BlobId(const std::string& content);

private:
    ExplodedLayout() = delete;
};

} // namespace kvo
