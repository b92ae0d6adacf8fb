#pragma once
// The object store of terrain textures: objects by key, each with its bytes, size and the time
// it was last written (whole seconds). Keys are "/"-separated paths that start with "/" (the
// models' texture paths); ListPage pages through the keys in byte order. FolderObjectStore keeps
// the objects as files; a store in a real S3 service would be a second class behind these calls.
// Safe to call from the server's worker threads.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nimbra {

struct StoredObject
{
    std::string key;
    int64_t size = 0;
    int64_t lastModified = 0;
};

struct ObjectPage
{
    std::vector<StoredObject> objects;
    bool truncated = false;
};

class ObjectStore
{
public:
    virtual ~ObjectStore();

    // Why a key is refused ("" when it is a key of this store).
    static std::string CheckKey(const std::string& key);

    // Writes the whole object; the old one stays until the new one is complete. Throws
    // std::invalid_argument for a refused key, std::runtime_error when storing fails.
    virtual StoredObject Put(const std::string& key, const std::string& bytes) = 0;
    // The same with the bytes of a file, read a piece at a time.
    virtual StoredObject PutFile(const std::string& key, const std::string& file) = 0;
    // The object and the file that holds its bytes (to send them as they are read); nullopt when
    // there is no such object.
    virtual std::optional<StoredObject> Locate(const std::string& key, std::string* file) = 0;
    // nullopt when there is no such object.
    virtual std::optional<StoredObject> Get(const std::string& key, std::string* bytes) = 0;
    // False when there was no such object.
    virtual bool Delete(const std::string& key) = 0;
    // Keys that start with prefix and sort after marker, at most maxKeys of them.
    virtual ObjectPage ListPage(const std::string& prefix, const std::string& marker, size_t maxKeys) = 0;
    // Bytes of the objects whose keys start with prefix.
    virtual int64_t SizeUnder(const std::string& prefix) = 0;
    // Deletes every object whose key starts with prefix; the bytes they held.
    virtual int64_t DeleteUnder(const std::string& prefix) = 0;
};

} // namespace nimbra
