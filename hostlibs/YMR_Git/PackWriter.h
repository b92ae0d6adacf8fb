#pragma once
// Writes git objects straight into a new pack of a repository (pack and index version 2, SHA-1
// object names), hashing and compressing them on every core the process may run on. git's own
// importers take the objects one after another; a model of 100,000 rows is 100,000 objects.
//
// Objects are held (compressed) until Write; ids are the raw 20-byte object names. An object
// added twice is stored once. Write makes the pack visible to git only when it is whole (the pack
// and then its index are renamed into place after being flushed to disk).

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace kvo {

class PackWriter
{
public:
    PackWriter();
    ~PackWriter();
    PackWriter(const PackWriter&) = delete;
    PackWriter& operator=(const PackWriter&) = delete;

    enum class Type
    {
        Commit = 1,
        Tree = 2,
        Blob = 3
    };

    // Adds objects of one type; ids receives their names in the order of contents. The contents
    // are read during the call only.
    void Add(Type type, const std::vector<const std::string*>& contents, std::vector<std::string>& ids);
    // One object; gives its name.
    std::string Add(Type type, const std::string& content);

    size_t Count() const { return m_entries.size(); }

    // Writes the pack and its index into packFolder (the repository's "objects/pack"). False,
    // with the reason, when a file cannot be written; nothing is left behind then.
    bool Write(const QString& packFolder, QString& error) const;

    // The cores this process may run on (at most 8): the threads worth starting for bulk work.
    static size_t UsableCores();
    // Lower-case hex of a raw object name.
    static std::string Hex(const std::string& id);

private:
    class ObjectPacker;
    struct Entry
    {
        std::string id;
        // The object's header and compressed data as they go into the pack.
        std::string packed;
        uint32_t crc = 0;
    };

    std::vector<Entry> m_entries;
    std::unordered_set<std::string> m_ids;
    bool m_failed = false;
    std::unique_ptr<ObjectPacker> m_single;
};

} // namespace kvo
