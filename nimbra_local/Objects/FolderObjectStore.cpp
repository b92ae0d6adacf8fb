/*
 * Keeps objects as files and finds them again by walking folders, with no index beside the file
 * tree. Calls that take a single key turn it into a path through pathOf, which throws for a
 * refused key. Both kinds of put share store, which fills a temporary file and renames it into
 * place. Listing, summing and deleting by prefix start from objectsUnder, which reads the tree
 * afresh on each call. m_folders covers the steps that create or remove folders, while reads and
 * walks take no lock.
 */
#include "nimbra_local/Objects/FolderObjectStore.h"

#include "nimbra_local/Http/Crypto.h"

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace nimbra {

namespace {

// Gives 0 when the file cannot be examined, for instance because it was deleted a moment earlier.
int64_t modifiedSeconds(const fs::path& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtim.tv_sec) : 0;
}

// One write may take fewer bytes than asked, so the loop goes on from done until everything is
// out. A call interrupted by a signal is repeated; another error ends it with false, leaving a
// partial file for the caller to discard.
bool writeAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

} // namespace

// m_temp is built from m_folder, so m_folder has to stay declared first in the class. The folder
// is resolved here because pathOf compares resolved paths with it as text. Renaming only works
// within one file system, which is why the temporary folder sits next to the store's own.
FolderObjectStore::FolderObjectStore(const fs::path& folder)
    : m_folder(fs::weakly_canonical(folder)), m_temp(m_folder.string() + ".tmp")
{
    fs::create_directories(m_folder);
    fs::create_directories(m_temp);
}

fs::path FolderObjectStore::pathOf(const std::string& key) const
{
    const std::string why = CheckKey(key);
    if (!why.empty()) {
        throw std::invalid_argument(why);
    }
    // The key's leading "/" is dropped because appending an absolute path would replace m_folder
    // altogether. Resolving also follows symbolic links, which the check of the key's text cannot
    // see.
    const fs::path path = fs::weakly_canonical(m_folder / key.substr(1));
    // The closing "/" matters: without it a store at "/data/store" would accept a path in
    // "/data/store2".
    const std::string inside = m_folder.string() + "/";
    if (path.string().compare(0, inside.size(), inside) != 0) {
        throw std::invalid_argument("The key leads outside the store.");
    }
    return path;
}

StoredObject FolderObjectStore::Put(const std::string& key, const std::string& bytes)
{
    return store(key, static_cast<int64_t>(bytes.size()), [&bytes](int fd) { return writeAll(fd, bytes); });
}

StoredObject FolderObjectStore::PutFile(const std::string& key, const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    std::error_code ec;
    const auto size = static_cast<int64_t>(fs::file_size(file, ec));
    if (!in || ec) {
        throw std::runtime_error("The object's bytes cannot be read.");
    }
    return store(key, size, [&in](int fd) {
        std::string piece(size_t(1) << 16, '\0');
        // The last read usually comes up short and reports failure, yet its bytes still count,
        // hence the gcount test. A file of 100000 bytes gives one piece of 65536, then one of
        // 34464, and the next read yields nothing.
        while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0) {
            piece.resize(static_cast<size_t>(in.gcount()));
            if (!writeAll(fd, piece)) {
                return false;
            }
            piece.resize(size_t(1) << 16);
        }
        // Reading may also stop on an error; only reaching the end of the file counts as a
        // complete copy.
        return in.eof();
    });
}

StoredObject FolderObjectStore::store(const std::string& key, int64_t size,
                                      const std::function<bool(int)>& write)
{
    // The key is resolved before the temporary file is made, so a refused key leaves nothing
    // behind.
    const fs::path path = pathOf(key);
    const fs::path temp = m_temp / ("put-" + RandomHex(12));
    // O_EXCL makes the open fail if the name is already taken, so two puts can never write into
    // one file.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw std::runtime_error("The object cannot be stored.");
    }
    const bool written = write(fd);
    // Whole seconds: clients compare dates at that precision.
    struct timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_nsec = 0;
    times[1] = times[0];
    const bool timed = ::futimens(fd, times) == 0;
    // close comes first in the condition so that the descriptor is released even when writing or
    // setting the time failed.
    if (::close(fd) != 0 || !written || !timed) {
        fs::remove(temp);
        throw std::runtime_error("The object cannot be stored.");
    }
    std::error_code error;
    {
        // Making the folders and renaming happen under one lock; otherwise a Delete could remove
        // the new, still empty folder before the file arrives in it. The slow writing of bytes is
        // already over by now.
        std::lock_guard<std::mutex> lock(m_folders);
        fs::create_directories(path.parent_path(), error);
        // A name is either a file or a folder: while "/a/b/c" exists, "/a/b" cannot be stored as
        // an object.
        if (!error && fs::is_directory(path)) {
            error = std::make_error_code(std::errc::is_a_directory);
        }
        if (!error) {
            fs::rename(temp, path, error);
        }
    }
    if (error) {
        fs::remove(temp);
        throw std::runtime_error("The object cannot be stored: " + error.message());
    }
    return StoredObject{key, size, static_cast<int64_t>(times[1].tv_sec)};
}

std::optional<StoredObject> FolderObjectStore::Locate(const std::string& key, std::string* file)
{
    const fs::path path = pathOf(key);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    const auto size = static_cast<int64_t>(fs::file_size(path, ec));
    if (ec) {
        return std::nullopt;
    }
    if (file) {
        *file = path.string();
    }
    return StoredObject{key, size, modifiedSeconds(path)};
}

std::optional<StoredObject> FolderObjectStore::Get(const std::string& key, std::string* bytes)
{
    const fs::path path = pathOf(key);
    std::ifstream in(path, std::ios::binary);
    // Opening a folder for reading can succeed, so the path must also be a regular file. A key
    // such as "/a" that only leads to other objects is therefore reported as absent.
    if (!in || !fs::is_regular_file(path)) {
        return std::nullopt;
    }
    StoredObject object{key, 0, modifiedSeconds(path)};
    if (bytes) {
        bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        // The size is counted from the bytes just read, so the two agree even if a put replaces
        // the file meanwhile. Without bytes, the size comes from the file system.
        object.size = static_cast<int64_t>(bytes->size());
    } else {
        object.size = static_cast<int64_t>(fs::file_size(path));
    }
    return object;
}

bool FolderObjectStore::Delete(const std::string& key)
{
    const fs::path path = pathOf(key);
    std::lock_guard<std::mutex> lock(m_folders);
    if (!fs::is_regular_file(path)) {
        return false;
    }
    fs::remove(path);
    std::error_code error;
    // Climbs from the object's folder towards m_folder, which itself is kept. After deleting
    // "/a/b/c", b goes if it is empty, then a; the first folder that still holds something ends
    // the climb.
    for (fs::path parent = path.parent_path(); parent != m_folder && fs::is_empty(parent, error) && !error;
         parent = parent.parent_path()) {
        fs::remove(parent, error);
    }
    return true;
}

// The prefix is plain text, not a folder: "/a/b" also matches "/a/bc". For "/a/b/te" the walk
// starts in "/a/b" and the comparison below drops the other files there; for "/a" or an empty
// prefix it covers the whole store.
std::vector<StoredObject> FolderObjectStore::objectsUnder(const std::string& prefix)
{
    // Only the folder that holds every key of the prefix is walked.
    const size_t slash = prefix.rfind('/');
    fs::path start = m_folder;
    if (slash != std::string::npos && slash > 0) {
        const std::string folderKey = prefix.substr(0, slash);
        // A folder part that breaks the key rules cannot begin a valid key, so nothing matches.
        // This also keeps ".." from moving the walk out of the store.
        if (!CheckKey(folderKey).empty()) {
            return {};
        }
        start = m_folder / folderKey.substr(1);
    }
    std::vector<StoredObject> objects;
    std::error_code error;
    if (!fs::is_directory(start, error)) {
        return objects;
    }
    // Cutting off just the folder's length keeps the key's leading "/": with the folder
    // "/data/store", 11 characters, the file "/data/store/a/b" becomes "/a/b".
    const size_t base = m_folder.string().size();
    for (fs::recursive_directory_iterator it(start, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) {
            continue;
        }
        const std::string key = it->path().string().substr(base);
        if (key.compare(0, prefix.size(), prefix) == 0) {
            objects.push_back(
                StoredObject{key, static_cast<int64_t>(it->file_size(error)), modifiedSeconds(it->path())});
        }
    }
    // A directory walk has no set order, and ListPage needs sorted keys for its marker to work.
    std::sort(objects.begin(), objects.end(),
              [](const StoredObject& a, const StoredObject& b) { return a.key < b.key; });
    return objects;
}

ObjectPage FolderObjectStore::ListPage(const std::string& prefix, const std::string& marker, size_t maxKeys)
{
    ObjectPage page;
    for (StoredObject& object : objectsUnder(prefix)) {
        if (!marker.empty() && object.key <= marker) {
            continue;
        }
        // truncated is set only once a further match turns up: with maxKeys 2, three matches give
        // two objects and true, two matches give false. The last key returned can serve as the
        // next marker, since the marker itself is skipped.
        if (page.objects.size() >= maxKeys) {
            page.truncated = true;
            break;
        }
        page.objects.push_back(std::move(object));
    }
    return page;
}

int64_t FolderObjectStore::SizeUnder(const std::string& prefix)
{
    int64_t size = 0;
    for (const StoredObject& object : objectsUnder(prefix)) {
        size += object.size;
    }
    return size;
}

int64_t FolderObjectStore::DeleteUnder(const std::string& prefix)
{
    // One object at a time, so the folders they leave empty go as with a single delete.
    int64_t size = 0;
    // Delete takes m_folders itself, so this loop must not hold that lock. An object that vanished
    // since the listing makes Delete return false and is not counted.
    for (const StoredObject& object : objectsUnder(prefix)) {
        if (Delete(object.key)) {
            size += object.size;
        }
    }
    return size;
}

} // namespace nimbra
