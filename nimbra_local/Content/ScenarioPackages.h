#pragma once
// The package files of uploaded scenarios, one file per group and scenario name in the service's
// data folder ("scenarios/<group>/<name, percent-encoded>.pkg"), so a name never chooses a path.
// Packages are zip archives; their entries are the scenario's resources. Thread-safe: a package
// is written under a temporary name and renamed.

#include <cstdint>
#include <string>

namespace nimbra {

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
    // add up to at most MaxUnpackedBytes (its entries are served one by one), each named by a
    // relative path without empty, "." or ".." segments, backslashes or colons.
    static constexpr int64_t MaxEntries = 100000;
    static constexpr int64_t MaxUnpackedBytes = int64_t(4) << 30;
    // Why the package file cannot be taken; empty when it can.
    static std::string Check(const std::string& file);

    // Throws std::invalid_argument (the reason of Check) for a package that cannot be taken, and
    // leaves the package of that name as it was; std::runtime_error when the file cannot be written.
    Saved Save(int64_t groupId, const std::string& name, const std::string& bytes);
    // The same with the package in a file, which is moved (or copied) into place.
    Saved SaveFile(int64_t groupId, const std::string& name, const std::string& file);
    void Remove(int64_t groupId, const std::string& name);
    // Writes the bytes of one entry into file, a piece at a time; false (and no file) when the
    // package, the entry or the archive is missing or broken.
    bool ExtractEntry(int64_t groupId, const std::string& name, const std::string& entry,
                      const std::string& file);

private:
    std::string pathOf(int64_t groupId, const std::string& name) const;

    std::string m_folder;
};

} // namespace nimbra
