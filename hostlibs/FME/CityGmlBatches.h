#pragma once
// A source of batches of city objects: each batch a small CityGML document of its own (the
// root element with its namespaces, then the members), so that a batch can be parsed alone and
// memory stays bounded whatever the size of the file.

#include <cstddef>
#include <string>

namespace fme {

class CityGmlBatches
{
public:
    virtual ~CityGmlBatches() = default;

    // Checks the file up to its first city object; false with the reason when it cannot be read,
    // is refused or is no CityGML.
    virtual bool open(std::string& error) = 0;
    // The next batch of at most maxMembers city objects; false at the end of the file, and
    // also on a failure, which error then describes (empty at a normal end).
    virtual bool next(size_t maxMembers, std::string& document, size_t& members, std::string& error) = 0;

    // The coordinate system the file names (its envelope, else the first geometry's); may be
    // empty until the first batch.
    virtual const std::string& srsName() const = 0;
    // True when the whole file comes as one batch (appearances at model level).
    virtual bool wholeFile() const = 0;

protected:
    // True when the file names appearances at model level (they may refer to surfaces of any
    // object, so the file is parsed in one piece). Reads the file from its start.
    static bool HasModelAppearances(const std::wstring& path);
    // Text in UTF-8 as one piece: the parser keeps only the last piece it is given of a text,
    // so a text that needs escaping goes into CDATA sections (no entity splits it).
    static void AppendText(std::string& out, const char* utf8, size_t size);
};

} // namespace fme
