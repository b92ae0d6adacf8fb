/*
 * Keeps each scenario package as one zip file in a folder per group and streams single entries out
 * of it. Both ways of saving put the bytes in a temporary file beside the final path, run Check on
 * it and only then rename it into place, so a refused package leaves the earlier one untouched.
 * Names become file names through one escaping, whose length is limited before a path is built.
 * Archives are read with minizip, and each open handle has a single owner that closes it.
 */
#include "nimbra_local/Content/ScenarioPackages.h"

#include "nimbra_local/Http/Crypto.h"
#include "nimbra_local/Http/ServiceReply.h"

#include <unzip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace nimbra {

namespace {

// fileName and NameWeight share this test, so the weight counted is the number of bytes written.
// The parameter is unsigned because isalnum is undefined for negative values.
bool keptInFileName(unsigned char c)
{
    return std::isalnum(c) || c == '-' || c == '_';
}

// "a b" becomes "a%20b.pkg". "%" is escaped too, so different names give different files, and with
// "/" and "." escaped a name cannot step out of its group's folder or end in ".tmp".
std::string fileName(const std::string& name)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (keptInFileName(c)) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + ".pkg";
}

// unique_ptr does not call this for null, so an archive that failed to open needs no special case.
struct ZipCloser
{
    void operator()(void* zip) const { unzClose(zip); }
};
using Zip = std::unique_ptr<void, ZipCloser>;

// Folder entries count too; an archive that cannot be read counts as 0.
int64_t countEntries(const std::string& path)
{
    Zip zip(unzOpen64(path.c_str()));
    unz_global_info64 info{};
    if (!zip || unzGetGlobalInfo64(zip.get(), &info) != UNZ_OK) {
        return 0;
    }
    return static_cast<int64_t>(info.number_entry);
}

// Refuses names that could lead outside the folder they are unpacked to: "a/../b", "/a" and "C:x"
// fail, as does "a//b", while "a/b" and the folder "a/" pass.
bool safeEntryName(const std::string& name)
{
    if (name.empty() || name.find('\\') != std::string::npos || name.find(':') != std::string::npos) {
        return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find('/', start);
        if (end == std::string::npos) {
            end = name.size();
        }
        const std::string segment = name.substr(start, end - start);
        // A folder entry ends with "/": only its last segment may be empty.
        if ((segment.empty() && end != name.size()) || segment == "." || segment == "..") {
            return false;
        }
        start = end + 1;
    }
    return name.front() != '/';
}

// Puts the checked temporary file in place of the package; removes it when it is refused.
void takeChecked(const std::string& temporary, const std::string& path, int64_t entryLimit)
{
    const std::string problem = ScenarioPackages::Check(temporary, entryLimit);
    if (!problem.empty()) {
        std::error_code ec;
        fs::remove(temporary, ec);
        throw std::invalid_argument(problem);
    }
    // Both paths are in the same folder, so this is a plain rename that replaces an earlier
    // package of that name.
    fs::rename(temporary, path);
}

// One entry of a package as it is unpacked.
class ZipEntryStream : public ReplyStream
{
public:
    // The archive must arrive with its entry already open for reading, as OpenEntry leaves it.
    ZipEntryStream(Zip zip, int64_t length) : m_zip(std::move(zip)), m_length(length) {}
    int64_t Length() const override { return m_length; }
    ptrdiff_t Read(char* buffer, size_t size) override
    {
        if (m_sent == m_length) {
            return 0;
        }
        // The cap of 1 MiB keeps the size within unsigned; a caller with a larger buffer simply
        // gets less per call.
        const int read =
            unzReadCurrentFile(m_zip.get(), buffer, static_cast<unsigned>(std::min<size_t>(size, 1u << 20)));
        // Zero is a failure here as well: the data ended before the declared length was reached.
        if (read <= 0) {
            return -1;
        }
        m_sent += read;
        // The checksum is known once the entry is read whole: a wrong one fails the stream before
        // its last piece goes out.
        if (m_sent > m_length || (m_sent == m_length && unzCloseCurrentFile(m_zip.get()) != UNZ_OK)) {
            return -1;
        }
        return read;
    }

private:
    Zip m_zip;
    int64_t m_length;
    int64_t m_sent = 0;
};

} // namespace

// "a b" weighs 1 + 3 + 1 = 5, the length of its file name without ".pkg".
int64_t ScenarioPackages::NameWeight(const std::string& name)
{
    int64_t weight = 0;
    for (unsigned char c : name) {
        weight += keptInFileName(c) ? 1 : 3;
    }
    return weight;
}

// Returns the reason for refusing the file, or an empty string when it is accepted. The sizes are
// those the archive declares; nothing is unpacked here.
std::string ScenarioPackages::Check(const std::string& file, int64_t entryLimit)
{
    Zip zip(unzOpen64(file.c_str()));
    unz_global_info64 info{};
    if (!zip || unzGetGlobalInfo64(zip.get(), &info) != UNZ_OK) {
        return "The scenario package is no zip archive.";
    }
    if (static_cast<int64_t>(info.number_entry) > MaxEntries) {
        return "The scenario package holds more than " + std::to_string(MaxEntries) + " files.";
    }
    uint64_t unpacked = 0;
    for (int status = unzGoToFirstFile(zip.get()); status == UNZ_OK; status = unzGoToNextFile(zip.get())) {
        unz_file_info64 entry{};
        char name[1024];
        // minizip does not terminate a name that fills the buffer, so such a name is refused
        // before it is used as a string.
        if (unzGetCurrentFileInfo64(zip.get(), &entry, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            entry.size_filename >= sizeof name) {
            return "The scenario package has an entry that cannot be read.";
        }
        if (!safeEntryName(name)) {
            return "The scenario package has an entry outside its folder: \"" + std::string(name) + "\".";
        }
        // The limit applies to each file by itself, not to their sum. A negative limit counts as
        // 0, which lets only empty files through.
        if (entry.uncompressed_size > static_cast<uint64_t>(std::max<int64_t>(entryLimit, 0))) {
            return "The scenario package's file \"" + std::string(name) + "\" unpacks to " +
                   std::to_string(entry.uncompressed_size) + " bytes, more than the account has room for (" +
                   std::to_string(std::max<int64_t>(entryLimit, 0)) + " bytes).";
        }
        unpacked += entry.uncompressed_size;
        // Tested after every addition, so the sum cannot wrap around: both the sum so far and the
        // next size fit in 63 bits.
        if (unpacked > static_cast<uint64_t>(MaxUnpackedBytes)) {
            return "The files of the scenario package are larger than " + std::to_string(MaxUnpackedBytes) +
                   " bytes.";
        }
    }
    return std::string();
}

// Must run before anything saves into the folder: it removes every ".tmp" file below it, including
// one another instance is still writing. Failures of this clearing are ignored, but a folder that
// cannot be made throws.
ScenarioPackages::ScenarioPackages(std::string folder) : m_folder(std::move(folder))
{
    fs::create_directories(m_folder);
    // Packages that a stop cut short before they were checked and put in place.
    std::error_code ec;
    // Collected first and removed afterwards, so that the folders do not change while they are
    // walked.
    std::vector<fs::path> leftovers;
    for (fs::recursive_directory_iterator it(m_folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".tmp" && it->is_regular_file(ec)) {
            leftovers.push_back(it->path());
        }
    }
    for (const fs::path& file : leftovers) {
        fs::remove(file, ec);
    }
}

// Remove and OpenEntry come through here too, so they also throw for a name that is too long,
// though they report other failures quietly.
std::string ScenarioPackages::pathOf(int64_t groupId, const std::string& name) const
{
    // Longer, the package's file (or its temporary file) could not be made: a file name has at
    // most 255 bytes.
    if (NameWeight(name) > MaxNameWeight) {
        throw std::invalid_argument("The scenario name is too long.");
    }
    return (fs::path(m_folder) / std::to_string(groupId) / fileName(name)).string();
}

ScenarioPackages::Saved ScenarioPackages::Save(int64_t groupId, const std::string& name,
                                               const std::string& bytes, int64_t entryLimit)
{
    const std::string path = pathOf(groupId, name);
    fs::create_directories(fs::path(path).parent_path());
    // The random part gives two saves of the same name a temporary file each; the later rename
    // wins.
    const std::string temporary = path + "." + RandomHex(8) + ".tmp";
    {
        // The enclosing block closes the stream, and so flushes it, before the check opens the
        // file.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write the scenario package " + temporary);
        }
    }
    takeChecked(temporary, path, entryLimit);
    return {static_cast<int64_t>(bytes.size()), countEntries(path)};
}

ScenarioPackages::Saved ScenarioPackages::SaveFile(int64_t groupId, const std::string& name,
                                                   const std::string& file, int64_t entryLimit)
{
    const std::string path = pathOf(groupId, name);
    fs::create_directories(fs::path(path).parent_path());
    const std::string temporary = path + "." + RandomHex(8) + ".tmp";
    std::error_code ec;
    // A rename fails across file systems, and then the file is copied. After a rename the caller's
    // file is gone, even when the package is refused; after a copy it is still there.
    fs::rename(file, temporary, ec);
    if (ec && !fs::copy_file(file, temporary, ec)) {
        throw std::runtime_error("cannot write the scenario package " + temporary);
    }
    takeChecked(temporary, path, entryLimit);
    return {static_cast<int64_t>(fs::file_size(path)), countEntries(path)};
}

void ScenarioPackages::Remove(int64_t groupId, const std::string& name)
{
    std::error_code ec;
    fs::remove(pathOf(groupId, name), ec);
}

std::shared_ptr<ReplyStream> ScenarioPackages::OpenEntry(int64_t groupId, const std::string& name,
                                                         const std::string& entry) const
{
    Zip zip(unzOpen64(pathOf(groupId, name).c_str()));
    unz_file_info64 info{};
    // The order matters: the entry must be located before its size is read and it is opened. The 1
    // asks for a case-sensitive match. A missing package and a missing entry both give null.
    if (!zip || unzLocateFile(zip.get(), entry.c_str(), 1) != UNZ_OK ||
        unzGetCurrentFileInfo64(zip.get(), &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
        info.uncompressed_size > static_cast<uint64_t>(MaxUnpackedBytes) ||
        unzOpenCurrentFile(zip.get()) != UNZ_OK) {
        return nullptr;
    }
    return std::make_shared<ZipEntryStream>(std::move(zip), static_cast<int64_t>(info.uncompressed_size));
}

} // namespace nimbra
