#pragma once
// The package files of uploaded scenarios, one file per group and scenario name in the service's
// data folder ("scenarios/<group>/<name, percent-encoded>.pkg"), so a name never chooses a path.
// Packages are zip archives; their entries are the scenario's resources. Thread-safe: a package
// is written under a temporary name and renamed.

#include <cstdint>
#include <memory>
#include <string>

namespace nimbra {

class ReplyStream;

class ScenarioPackages
{
public:
    // folder: the data folder; made when missing. Removes the temporary files of saves that a
    // stop cut short.
    explicit ScenarioPackages(std::string folder);

    struct Saved
    {
        int64_t size = 0;
        // Entries of the archive; 0 when the package is no zip archive.
        int64_t files = 0;
    };
    // What an uploaded package may hold: a zip archive of at most MaxEntries entries whose sizes
    // add up to at most MaxUnpackedBytes, none larger than entryLimit (what the account has room
    // for), each named by a relative path without empty, "." or ".." segments, backslashes or
    // colons.
    static constexpr int64_t MaxEntries = 100000;
    static constexpr int64_t MaxUnpackedBytes = int64_t(4) << 30;
    // Why the package file cannot be taken; empty when it can.
    static std::string Check(const std::string& file, int64_t entryLimit = MaxUnpackedBytes);

    // The longest name a package may have in bytes (UTF-8) when every byte is a letter, a digit,
    // '-' or '_'; each other byte counts three times, as its stored file name spells it so.
    static constexpr int64_t MaxNameWeight = 230;
    // The name's weight by that count.
    static int64_t NameWeight(const std::string& name);

    // Throws std::invalid_argument (the reason of Check) for a package that cannot be taken, and
    // leaves the package of that name as it was; std::runtime_error when the file cannot be written.
    // The name must weigh at most MaxNameWeight.
    Saved Save(int64_t groupId, const std::string& name, const std::string& bytes,
               int64_t entryLimit = MaxUnpackedBytes);
    // The same with the package in a file, which is moved (or copied) into place.
    Saved SaveFile(int64_t groupId, const std::string& name, const std::string& file,
                   int64_t entryLimit = MaxUnpackedBytes);
    void Remove(int64_t groupId, const std::string& name);
    // One entry's bytes as they are unpacked, a piece at a time, never to disk; null when the
    // package, the entry or the archive is missing or broken. A stream whose entry turns out
    // broken (short, or its checksum wrong) fails before its last piece.
    std::shared_ptr<ReplyStream> OpenEntry(int64_t groupId, const std::string& name,
                                           const std::string& entry) const;

private:
    std::string pathOf(int64_t groupId, const std::string& name) const;

    std::string m_folder;
};

} // namespace nimbra
