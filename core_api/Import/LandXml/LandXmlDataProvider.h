#pragma once
// Turns a LandXML file into up to six import configurations, one per category the file holds,
// in this order: surfaces, corridors, parcels, pipes, structures, and the alignments that no
// corridor uses. Each lists the names of its category's elements and is named
// "<file base name> - <category>".
//
// A file that cannot be read gives no configuration and one message with the reason. Holds no
// state. GUI thread only.

#include "core_api/CoreApiExport.h"
#include "core_api/Import/IDataProvider.h"

#include <string>
#include <vector>

namespace kvo {
class LandXMLParser;
} // namespace kvo

namespace kvo::api {

class YMR_COREAPI_EXPORT LandXmlDataProvider : public IDataProvider
{
public:
    int getType() const override { return FileFormat; }
    const wchar_t* getName() const override { return L"LandXML"; }
    // Every configuration made goes to configs whatever it answers, and is reported to the
    // usage logger.
    void fileConnect(CoreCityModel* model, ConfigEnumerator& configs, const wchar_t* file,
                     MessageEnumerator& messages) const override;
    void getExtensions(kvo::IEnumerate<const wchar_t*>& out) const override;
    // An XML file whose root element is "LandXML".
    bool recognizes(const wchar_t* file) const override;

    // The alignments that no roadway uses: all alignments less those the roadways refer to
    // (one use removes one name), sorted; in the file's order when no roadway uses any.
    static std::vector<std::wstring> UnusedAlignments(const kvo::LandXMLParser& parser);
};

} // namespace kvo::api
