#pragma once
// The bulk of a TIN surface, its point list (<P id="7">northing easting elevation</P>) and its
// face list (<F>1 2 3</F>), read straight from the bytes of a UTF-8 file.
//
// Only the plain form is taken: whole items with white space between them, each read to the
// same numbers and ids as the stream reader's path reads it. The scan ends before anything
// else: a comment, CDATA, an entity or character reference, a
// byte outside ASCII, another element, the list's end tag, an item the reader would refuse
// (a missing or malformed id, too few or too many values, a bad number) or a point that only
// names a CgPoint. What the scan leaves is for the stream reader, which reads or refuses it
// as it would any other file.

#include "YMR_Data/LandXML/LandXMLObjects.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvo {

// A number of a LandXML text or attribute, as the file writes it (an optional '+', then what
// std::from_chars reads in full; at most 63 characters); false when it is none.
bool ParseLandXMLNumber(const char* begin, const char* end, double& value);
// A point id or face corner: a whole number of 1 to 19 digits; false when it is none.
bool ParseLandXMLId(const char* begin, const char* end, uint64_t& id);
// Appends a face of three or four corners (ids as the file gives them) to the surface: a
// quadrilateral is two triangles, each marked hidden when the face is. Corners keep their ids
// until the surface's points are known; ids beyond 32 bits wait in wideCorners, in file order.
void AddLandXMLFace(LX::Surface& s, const uint64_t* ids, int count, bool hidden,
                    std::vector<uint64_t>& wideCorners);

class LandXMLListScanner
{
public:
    enum class List
    {
        Points,
        Faces
    };
    enum class Stop
    {
        Unhandled, // at something the scan does not take (or the list's end tag)
        NeedMore,  // the bytes end inside an item or in white space: more may complete it
        Limit      // took as many items as asked for
    };
    struct Run
    {
        const char* end = nullptr; // where the scan stopped: all before it is taken
        size_t items = 0;          // items taken
        Stop stop = Stop::Unhandled;
    };

    // prefix: the namespace prefix of the list's element, empty when none; an item is taken
    // with no prefix or with that one.
    LandXMLListScanner(List list, std::string prefix);

    // Takes up to limit whole items from [begin, end) into the surface (points and their ids;
    // or faces, hidden faces and wideCorners as AddLandXMLFace does). At the file's end
    // (fileEnd) trailing white space is taken too; else it waits for what follows it.
    Run scan(const char* begin, const char* end, bool fileEnd, size_t limit, LX::Surface& s,
             std::vector<uint64_t>& wideCorners) const;

private:
    enum class Item
    {
        Taken,
        Unhandled,
        NeedMore
    };
    Item item(const char*& p, const char* end, LX::Surface& s, std::vector<uint64_t>& wideCorners) const;
    // After '<' or "</": the item's qualified name, then p past it; Unhandled when it is
    // another name, NeedMore when the bytes end first.
    Item name(const char*& p, const char* end, bool& prefixed) const;

    List m_list;
    std::string m_prefix;
};

} // namespace kvo
