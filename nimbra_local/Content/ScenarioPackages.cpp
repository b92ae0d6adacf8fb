#include "nimbra_local/Content/ScenarioPackages.h"

#include "nimbra_local/Http/Crypto.h"

#include <unzip.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace nimbra {

namespace {

std::string fileName(const std::string& name)
{
    static const char* const hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '_') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out + ".pkg";
}

struct ZipCloser
{
    void operator()(void* zip) const { unzClose(zip); }
};
using Zip = std::unique_ptr<void, ZipCloser>;

int64_t countEntries(const std::string& path)
{
    Zip zip(unzOpen64(path.c_str()));
    unz_global_info64 info{};
    if (!zip || unzGetGlobalInfo64(zip.get(), &info) != UNZ_OK) {
        return 0;
    }
    return static_cast<int64_t>(info.number_entry);
}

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
void takeChecked(const std::string& temporary, const std::string& path)
{
    const std::string problem = ScenarioPackages::Check(temporary);
    if (!problem.empty()) {
        std::error_code ec;
        fs::remove(temporary, ec);
        throw std::invalid_argument(problem);
    }
    fs::rename(temporary, path);
}

} // namespace

std::string ScenarioPackages::Check(const std::string& file)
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
        if (unzGetCurrentFileInfo64(zip.get(), &entry, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            entry.size_filename >= sizeof name) {
            return "The scenario package has an entry that cannot be read.";
        }
        if (!safeEntryName(name)) {
            return "The scenario package has an entry outside its folder: \"" + std::string(name) + "\".";
        }
        unpacked += entry.uncompressed_size;
        if (unpacked > static_cast<uint64_t>(MaxUnpackedBytes)) {
            return "The files of the scenario package are larger than " + std::to_string(MaxUnpackedBytes) +
                   " bytes.";
        }
    }
    return std::string();
}

ScenarioPackages::ScenarioPackages(std::string folder) : m_folder(std::move(folder))
{
    fs::create_directories(m_folder);
    // Packages that a stop cut short before they were checked and put in place.
    std::error_code ec;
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

std::string ScenarioPackages::pathOf(int64_t groupId, const std::string& name) const
{
    return (fs::path(m_folder) / std::to_string(groupId) / fileName(name)).string();
}

ScenarioPackages::Saved ScenarioPackages::Save(int64_t groupId, const std::string& name,
                                               const std::string& bytes)
{
    const std::string path = pathOf(groupId, name);
    fs::create_directories(fs::path(path).parent_path());
    const std::string temporary = path + "." + RandomHex(8) + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write the scenario package " + temporary);
        }
    }
    takeChecked(temporary, path);
    return {static_cast<int64_t>(bytes.size()), countEntries(path)};
}

ScenarioPackages::Saved ScenarioPackages::SaveFile(int64_t groupId, const std::string& name,
                                                   const std::string& file)
{
    const std::string path = pathOf(groupId, name);
    fs::create_directories(fs::path(path).parent_path());
    const std::string temporary = path + "." + RandomHex(8) + ".tmp";
    std::error_code ec;
    fs::rename(file, temporary, ec);
    if (ec && !fs::copy_file(file, temporary, ec)) {
        throw std::runtime_error("cannot write the scenario package " + temporary);
    }
    takeChecked(temporary, path);
    return {static_cast<int64_t>(fs::file_size(path)), countEntries(path)};
}

void ScenarioPackages::Remove(int64_t groupId, const std::string& name)
{
    std::error_code ec;
    fs::remove(pathOf(groupId, name), ec);
}

bool ScenarioPackages::ExtractEntry(int64_t groupId, const std::string& name, const std::string& entry,
                                    const std::string& file)
{
    Zip zip(unzOpen64(pathOf(groupId, name).c_str()));
    if (!zip || unzLocateFile(zip.get(), entry.c_str(), 1) != UNZ_OK ||
        unzOpenCurrentFile(zip.get()) != UNZ_OK) {
        return false;
    }
    bool complete = false;
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        char buffer[65536];
        int read = 0;
        while (out && (read = unzReadCurrentFile(zip.get(), buffer, sizeof buffer)) > 0) {
            out.write(buffer, read);
        }
        complete = out.flush() && read == 0 && unzCloseCurrentFile(zip.get()) == UNZ_OK;
    }
    if (!complete) {
        std::error_code ec;
        fs::remove(file, ec);
    }
    return complete;
}

} // namespace nimbra
