#pragma once
// Writes git objects straight into a new pack of a repository (pack and index version 2, SHA-1
// object names), hashing and compressing them on every core the process may run on. git's own
// importers take the objects one after another; a model of 100,000 rows is 100,000 objects.
//
// Objects are held (compressed) until Write; ids are the raw 20-byte object names. An object
// added twice is stored once. Trees are held in stored (uncompressed) zlib blocks, which any
// reader of packs takes; blobs and commits at zlib's fastest level. Write makes the pack visible
// to git only when it is whole (the pack and then its index are renamed into place after being
// flushed to disk).
//
// Large batches are named and compressed on every core during Add. Single objects and smaller
// batches are named during Add and compressed by background threads while the caller goes on
// (a commit of a few rows names its trees one level after another, and their compression need
// not hold it up); Write and Entries wait for them.

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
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
    // As Add, taking the contents over (they are left empty): no copy is held for compression.
    void Take(Type type, std::vector<std::string>& contents, std::vector<std::string>& ids);
    // As Add, for objects whose names (Name of each content) the caller worked out already.
    void AddNamed(Type type, const std::vector<const std::string*>& contents,
                  const std::vector<std::string>& ids);
    // One object; gives its name. It is compressed in the background with the next such objects.
    std::string Add(Type type, const std::string& content);
    // The raw name of an object of that type and content (any thread).
    static std::string Name(Type type, const std::string& content);

    // The objects added, each counted once.
    size_t Count() const;

    // Writes the pack and its index into packFolder (the repository's "objects/pack"). False,
    // with the reason, when a file cannot be written; nothing is left behind then.
    bool Write(const QString& packFolder, QString& error);
    // Write in two steps, so that the caller can go on while the disk takes the pack: Start writes
    // both files and leaves their flush and renaming to a thread of its own, Finish waits for it.
    // Only Finish's true says the pack is on disk and in place; Entries may be called between.
    // A writer destroyed after Start waits for the thread.
    bool Start(const QString& packFolder, QString& error);
    bool Finish(QString& error);
    // The pack's entries as Write writes them (each object once), without the pack's header and
    // checksum, for a pack that carries them with objects of its own; names receives the objects'
    // names. Empty when an object could not be compressed.
    std::string Entries(std::vector<std::string>& names);

    // The cores this process may run on (at most 8): the threads worth starting for bulk work.
    static size_t UsableCores();
    // Lower-case hex of a raw object name.
    static std::string Hex(const std::string& id);
    // Appends the header of a pack entry of the object type (git's numbering: 1 commit to 4 tag)
    // and uncompressed size to out.
    static void AppendEntryHeader(int type, size_t size, std::string& out);

private:
    class ObjectPacker;
    class Background;
    struct Flush;
    struct Entry
    {
        char id[20];
        uint32_t crc = 0;
        // Where the object's header and compressed data lie: a buffer of m_chunks.
        uint32_t chunk = 0;
        uint32_t size = 0;
        size_t offset = 0;
    };
    // An object named but not yet compressed, and its entry in m_entries.
    struct Pending
    {
        int type;
        std::string content;
        size_t entry;
    };
    // Background compression of a run of pending objects into a buffer of its own, which becomes
    // m_chunks[chunk] when it is taken.
    struct Job
    {
        std::vector<Pending> objects;
        std::vector<Entry> made;
        std::string buffer;
        uint32_t chunk = 0;
        bool ok = true;
    };
    // Indexes of m_entries by name, each name once; kept until an object is added (Start and
    // Entries both need it).
    const std::vector<size_t>& distinct() const;
    // Compresses contents[i] (of types[i]) into made[i]
    // and new buffers of m_chunks, split over the usable cores; named: made's names are set.
    void packAll(const std::vector<int>& types, const std::vector<const std::string*>& contents,
                 std::vector<Entry>& made, bool named);
    // Names content and holds it for background compression.
    // id: the object's name, or null to work it out.
    std::string addPending(int type, std::string content, const std::string* id = nullptr);
    // Hands the pending objects to the background threads.
    void submitPending();
    // Waits for every background job and takes its entries and buffer.
    void finishPending();

    std::vector<Entry> m_entries;
    std::vector<std::string> m_chunks;
    std::vector<Pending> m_pending;
    // Names objects on the calling thread (its digest reused).
    std::unique_ptr<ObjectPacker> m_namer;
    std::unique_ptr<Background> m_background;
    // The pack between Start and Finish; null otherwise.
    std::unique_ptr<Flush> m_flush;
    bool m_failed = false;
    mutable std::vector<size_t> m_distinct;
    // The count of m_entries that m_distinct was made for.
    mutable size_t m_distinctOf = 0;
};

} // namespace kvo
