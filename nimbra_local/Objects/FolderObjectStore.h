#pragma once
// Objects kept as files below one folder: the key "/a/b/c" is the file "<folder>/a/b/c". Keys
// never leave the folder: they are checked (ObjectStore::CheckKey) and the resolved path must
// lie inside the folder. A put writes a temporary file beside the folder and renames it over the
// object, so a reader sees the old object or the new one, never a part; its time is set to whole
// seconds. Folders left empty by a delete are removed.

#include "nimbra_local/Objects/ObjectStore.h"

#include <filesystem>
#include <functional>
#include <mutex>

namespace nimbra {

class FolderObjectStore : public ObjectStore
{
public:
    // Makes the folder (and its temporary folder "<folder>.tmp") when missing.
    explicit FolderObjectStore(const std::filesystem::path& folder);

    StoredObject Put(const std::string& key, const std::string& bytes) override;
    StoredObject PutFile(const std::string& key, const std::string& file) override;
    std::optional<StoredObject> Locate(const std::string& key, std::string* file) override;
    std::optional<StoredObject> Get(const std::string& key, std::string* bytes) override;
    bool Delete(const std::string& key) override;
    ObjectPage ListPage(const std::string& prefix, const std::string& marker, size_t maxKeys) override;
    int64_t SizeUnder(const std::string& prefix) override;
    int64_t DeleteUnder(const std::string& prefix) override;

private:
    // The file of a checked key; throws std::invalid_argument for a refused one.
    std::filesystem::path pathOf(const std::string& key) const;
    std::vector<StoredObject> objectsUnder(const std::string& prefix);
    // Writes the object through write (given the temporary file) and renames it into place.
    StoredObject store(const std::string& key, int64_t size, const std::function<bool(int)>& write);

    std::filesystem::path m_folder;
    std::filesystem::path m_temp;
    // Puts and deletes change folders; they take turns with each other for that part only.
    std::mutex m_folders;
};

} // namespace nimbra
