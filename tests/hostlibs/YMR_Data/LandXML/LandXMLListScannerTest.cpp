// Point and face lists read from a file's bytes: whatever a file holds, reading it from its
// path (which scans plain lists itself) gives the same document, or the same refusal at the
// same line and column, as the stream reader alone (reading the same bytes from a buffer).

#include "LandXMLTestFiles.h"

#include "YMR_Data/LandXML/LandXMLReader.h"

#include <QBuffer>
#include <QTextCodec>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using ymrtest::landXml;

namespace {

// Puts the definition's content into an otherwise complete document. Cases that need a broken
// ending cut the returned text, because the closing tags are always added here.
std::string surface(const std::string& definition)
{
    return landXml("<Surfaces><Surface name=\"S\" desc=\"d\"><Definition surfType=\"TIN\">" + definition +
                   "</Definition></Surface></Surfaces>");
}

// What one reading gave. The document is kept beside the error since both are compared: after a
// refusal, too, the two ways must have read the same things up to that point.
struct Outcome
{
    bool ok = false;
    std::wstring error;
    LX::Document doc;
};

Outcome fromBuffer(const std::string& bytes)
{
    // The length is passed explicitly because the texts may hold zero bytes, as the UTF-16 case
    // does. QBuffer works on this array without owning it, so the array is declared first and
    // outlives the buffer.
    QByteArray data(bytes.data(), static_cast<int>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    Outcome o;
    // The overload taking a device is the yardstick: it sees no path, and so reads the lists
    // through the stream reader.
    o.ok = kvo::LandXMLReader::Read(buffer, o.doc, o.error);
    return o;
}

Outcome fromFile(ymrtest::LandXmlFiles& files, const std::string& bytes)
{
    Outcome o;
    // The same bytes go to disk, and the overload taking a path reads them, which is the way with
    // the list scanner in it.
    o.ok = kvo::LandXMLReader::Read(files.write(bytes), o.doc, o.error);
    return o;
}

bool sameNumber(double a, double b)
{
    // Compares the bits, not the values. With == a lost sign of zero would pass, since -0 == 0,
    // and a NaN would differ from itself. The case with the coordinate -0 relies on this, and a
    // difference in the last binary digit shows up as well.
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The document as far as the scanner can change it.
void expectSame(const Outcome& general, const Outcome& scanned)
{
    // An ASSERT here leaves only this function, so the caller goes on with its next case. When one
    // way accepts what the other refuses, comparing the documents would add nothing but noise.
    ASSERT_EQ(general.ok, scanned.ok) << "general: " << QString::fromStdWString(general.error).toStdString();
    // The texts are compared whole, so a refusal at another line or column fails even when its
    // reason is right.
    EXPECT_EQ(general.error, scanned.error);
    const auto& a = general.doc;
    const auto& b = scanned.doc;
    EXPECT_EQ(a.unread, b.unread);
    EXPECT_EQ(a.cgPoints.size(), b.cgPoints.size());
    // The counts of surfaces and, below, of points are asserted, not merely expected, because the
    // loops index both documents by the size of the first and would run past the end of a shorter
    // second one.
    ASSERT_EQ(a.surfaces.size(), b.surfaces.size());
    for (size_t i = 0; i < a.surfaces.size(); ++i) {
        const LX::Surface& s = *a.surfaces[i];
        const LX::Surface& t = *b.surfaces[i];
        EXPECT_EQ(s.name, t.name);
        EXPECT_EQ(s.desc, t.desc);
        EXPECT_EQ(s.surfType, t.surfType);
        // Ids and references are compared beside the coordinates: an item dropped by one way and
        // read by the other would shift them against each other even where the coordinates happen
        // to be equal.
        EXPECT_EQ(s.pointIds, t.pointIds);
        EXPECT_EQ(s.pointRefs, t.pointRefs);
        ASSERT_EQ(s.points.size(), t.points.size());
        for (size_t k = 0; k < s.points.size(); ++k) {
            for (int c = 0; c < 3; ++c) {
                // Asserted so that one misread list stops at its first wrong point instead of
                // reporting thousands of them.
                ASSERT_TRUE(sameNumber(s.points[k][c], t.points[k][c])) << "point " << k;
            }
        }
        EXPECT_EQ(s.faces, t.faces);
        EXPECT_EQ(s.hiddenFaces, t.hiddenFaces);
        // Whether a corner is unknown must agree before either side is dereferenced; the check of
        // s alone then covers t.
        ASSERT_EQ(bool(s.unknownCorner), bool(t.unknownCorner));
        if (s.unknownCorner) {
            EXPECT_EQ(s.unknownCorner->face, t.unknownCorner->face);
            EXPECT_EQ(s.unknownCorner->id, t.unknownCorner->id);
        }
    }
}

std::string utf16(const std::string& text)
{
    const QString s = QString::fromUtf8(text.data(), static_cast<int>(text.size()));
    // FF FE marks little-endian UTF-16. The code units are appended as they lie in memory, so mark
    // and text agree only on a little-endian host. The explicit length keeps the mark at two
    // bytes, and each code unit adds two more.
    std::string bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(s.utf16()), static_cast<size_t>(s.size()) * 2);
    return bytes;
}

// Many plain points over several lines, so that the scan runs across the reserve sample and
// across refills of the file buffer.
std::string manyPoints(int count, const char* lineEnd)
{
    std::string points;
    for (int i = 1; i <= count; ++i) {
        // The first item reads 5400001.125 500001.5 1.25. The fractions are eighths, halves and
        // quarters, which a double holds exactly, and every number changes from line to line, so a
        // skipped or repeated item shows in the comparison. The third number starts again at 0.25
        // every 97 points.
        points += "<P id=\"" + std::to_string(i) + "\">" + std::to_string(5400000 + i) + ".125 " +
                  std::to_string(500000 + i) + ".5 " + std::to_string(i % 97) + ".25</P>" + lineEnd;
    }
    return points;
}

// Many CRLF lines of points, one of them broken between CR and LF right where the reader's
// first block of the file ends, then a point it refuses.
std::string crLfAcrossTheFirstBlock()
{
    // Has to equal the size of the first block the reader takes from a file, here 1 MiB. With
    // another size the line break no longer falls on the boundary, and the case would still pass
    // but test nothing special.
    constexpr size_t block = size_t(1) << 20;
    const std::string doc = surface("<Pnts>\n");
    // Keeps the document up to and including the line break after the opening tag; 7 is the length
    // of that marker. The closing tags are dropped so that the points can be appended.
    const std::string head = doc.substr(0, doc.find("<Pnts>\n") + 7);
    // 30000 items of some 45 bytes come to well over 1 MiB, so there are line breaks on both sides
    // of the block's end.
    const std::string points = manyPoints(30000, "\r\n");
    // The last CR at or before the block's final byte. Searching head and points together gives
    // its offset in the finished file, before padding.
    const size_t cr = (head + points).rfind('\r', block - 1);
    // The padding moves that CR onto index block - 1, with its LF first in the next block: a CR at
    // 1048550 needs 1048575 - 1048550 = 25 spaces. They stand in front of the points, where the
    // list allows white space. If the split pair were counted as two line breaks, the refusal of
    // the point x would name a line too far down.
    return head + std::string(block - 1 - cr, ' ') + points + "<P id=\"x\">1 2 3</P></Pnts>";
}

// The text up to the second occurrence of marker, and the marker.
std::string cutAfter(const std::string& text, const std::string& marker)
{
    // The marker must occur at least twice. The inner search finds the first, the outer one starts
    // a character later and finds the second, so items before the cut are complete while the last
    // one breaks off.
    return text.substr(0, text.find(marker, text.find(marker) + 1) + marker.size());
}

} // namespace

TEST(LandXMLListScannerTest, ReadsEveryFileAsTheStreamReaderDoes)
{
    // Three plain items on one line. In the refused cases they come first, so that the scan is
    // already under way when it meets the faulty item and has to report the right column.
    const std::string three = "<P id=\"1\">1 2 3</P><P id=\"2\">4 5 6</P><P id=\"3\">7 8 9</P>";
    struct Case
    {
        const char* name;
        std::string text;
        // Tells whether the file is readable, not whether its surface can be converted: the face
        // 4294967295 1 5000000000 names points its list lacks and is still read. The value is
        // checked against the stream reader alone; the scanner is then held to whatever that
        // reader gave.
        bool ok;
    } cases[] = {
        {"plain lists",
         surface("<Pnts>\n" + three + "\n</Pnts><Faces>\n<F>1 2 3</F>\n<F>3 2 1</F>\n</Faces>"), true},
        {"faces before points, two lists of each",
         surface("<Faces><F>1 2 3</F></Faces><Pnts><P id=\"1\">1 2 3</P></Pnts><Faces><F>2 3 1</F></Faces>"
                 "<Pnts><P id=\"2\">1 2 3</P><P id=\"3\">1 2 3</P></Pnts>"),
         true},
        {"CRLF, tabs and line breaks inside items",
         surface("<Pnts>\r\n<P id=\"1\">\r\n 1.5\t2.5\r\n3.5 \r\n</P>\r\n<P\r\n id = '2' >4 5 6</P >\r\n"
                 "<P id=\"3\">7\r8\r9</P>\r\n</Pnts>\r\n<Faces>\r\n<F>1\r\n2 3</F>\r\n</Faces>"),
         true},
        {"byte order mark", "\xEF\xBB\xBF" + surface("<Pnts>" + three + "</Pnts><Faces><F>1 2 3</F></Faces>"),
         true},
        {"prefixes",
         "<?xml version=\"1.0\"?>\n<lx:LandXML xmlns:lx=\"http://www.landxml.org/schema/LandXML-1.2\">"
         "<lx:Surfaces><lx:Surface name=\"S\"><lx:Definition><lx:Pnts><lx:P id=\"1\">1 2 3</lx:P>"
         "<P id=\"2\">4 5 6</P><lx:P id=\"3\">7 8 9</lx:P></lx:Pnts><lx:Faces><lx:F i=\"1\">1 2 3</lx:F>"
         "</lx:Faces></lx:Definition></lx:Surface></lx:Surfaces></lx:LandXML>",
         true},
        {"other attributes in any order",
         surface("<Pnts><P name=\"a\" id=\"1\" code='x>y'>1 2 3</P><P code=\"\" id=\" 2 \">4 5 6</P>"
                 "<P id=\"03\">7 8 9</P></Pnts><Faces><F n=\"1\" i=\"1\">1 2 3</F><F i=\"0\">1 2 3</F>"
                 "<F i=\" 1\">1 2 3</F><F i=\"1\">1 2 3 1</F></Faces>"),
         true},
        {"numbers as the file writes them",
         surface("<Pnts><P id=\"1\">+1e3 -2.5E-2 .5</P><P id=\"2\">1. -0 +-4</P>"
                 "<P id=\"9999999999999999999\">0 0 0</P></Pnts>"
                 "<Faces><F>1 2 9999999999999999999</F><F>4294967295 1 5000000000</F></Faces>"),
         true},
        {"quadrilaterals and unknown corners",
         surface("<Pnts>" + three + "</Pnts><Faces><F>1 2 3 4</F><F i=\"1\">3 2 1 2</F></Faces>"), true},
        {"comment, processing instruction and CDATA between and inside items",
         surface("<Pnts><P id=\"1\">1 2 3</P><!-- a > b --><P id=\"2\">4 <!--x-->5 6</P><?pi x?>"
                 "<P id=\"3\"><![CDATA[7 8]]> 9</P><P id=\"4\">1 2 3</P></Pnts>"
                 "<Faces><F>1 2 3</F><!-- c --><F><![CDATA[2 3 4]]></F><F>1 3 4</F></Faces>"),
         true},
        {"character references",
         surface("<Pnts><P id=\"1\">1&#32;2 3</P><P id=\"&#50;\">4 5 6</P><P id=\"3\" n=\"&amp;\">7 8 "
                 "9</P></Pnts>"
                 "<Faces><F>1&#9;2 3</F><F i=\"&#49;\">1 2 3</F></Faces>"),
         true},
        {"characters beyond ASCII",
         surface("<Pnts><P id=\"1\" desc=\"Böschung\">1 2 3</P><P id=\"2\">4\xC2\xA0"
                 "5 6</P>"
                 "<P id=\"3\">7 8 9</P></Pnts><Faces><F>1\xE2\x80\x83"
                 "2 3</F></Faces>"),
         true},
        {"points given by a CgPoint's name",
         landXml(
             "<CgPoints><CgPoint name=\"A\">1 2 3</CgPoint></CgPoints><Surfaces><Surface name=\"S\">"
             "<Definition><Pnts><P id=\"1\" pntRef=\"A\"/><P id=\"2\" pntRef=\"A\"></P><P id=\"3\">1 2 3</P>"
             "</Pnts></Definition></Surface></Surfaces>"),
         true},
        {"a list whose items the scan keeps leaving",
         [] {
             // 40 points with a reference in place of coordinates, one after the other, followed
             // by 50 plain ones. Reading must carry on properly into the plain points after so
             // many interruptions. The ids 1 to 40 occur in both groups, which the reader accepts.
             std::string refs;
             for (int i = 1; i <= 40; ++i) {
                 refs += "<P id=\"" + std::to_string(i) + "\" pntRef=\"A\"/>\n";
             }
             return landXml(
                 "<CgPoints><CgPoint name=\"A\">1 2 3</CgPoint></CgPoints><Surfaces><Surface name=\"S\">"
                 "<Definition><Pnts>" +
                 refs + manyPoints(50, "\n") +
                 "</Pnts><Faces><F>1 2 3</F></Faces></Definition>"
                 "</Surface></Surfaces>");
         }(),
         true},
        {"other elements and text in the lists",
         surface("<Pnts>junk<P id=\"1\">1 2 3</P><Extra><P id=\"9\">9 9 9</P></Extra><P id=\"2\">4 5 6</P>"
                 "<Pnt id=\"8\">8 8 8</Pnt><P2 id=\"7\">1 1 1</P2></Pnts>"
                 "<Faces><Note><F>9 9 9</F></Note><F>1 2 1</F><Fx>1 1 1</Fx></Faces>"),
         true},
        {"items after an empty list are not its own",
         surface("<Pnts/><P id=\"1\">1 2 3</P><Faces/><F>1 1 1</F><Pnts></Pnts><P id=\"2\">4 5 6</P>"), true},
        {"lists outside a surface definition",
         landXml("<Pnts><P id=\"1\">1 2 3</P></Pnts><Surfaces><Surface name=\"S\"><Pnts><P id=\"2\">1 2 3</P>"
                 "</Pnts><Definition><Pnts><P id=\"3\">1 2 3</P></Pnts></Definition></Surface></Surfaces>"),
         true},
        {"a list tag with '>' in an attribute",
         surface("<Pnts note=\"a>b\">" + three + three +
                 "</Pnts><Faces note='>'><F>1 2 3</F><F>1 2 3</F></Faces>"),
         true},
        {"declared Latin-1",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<LandXML><Surfaces><Surface name=\"\xE9\">"
         "<Definition><Pnts>" +
             three +
             "</Pnts><Faces><F>1 2 3</F></Faces></Definition>"
             "</Surface></Surfaces></LandXML>",
         true},
        {"UTF-16", utf16(surface("<Pnts>" + three + "</Pnts><Faces><F>1 2 3</F></Faces>")), true},
        {"many points, LF",
         surface("<Pnts>\n" + manyPoints(40000, "\n") + "</Pnts><Faces><F>1 2 3</F></Faces>"), true},

        {"a point of two coordinates after plain ones on its line",
         surface("<Pnts>" + three + "<P id=\"4\">1 2</P></Pnts>"), false},
        {"a point of four coordinates on a later line",
         surface("<Pnts>\n" + three + "\n  " + three + "<P id=\"4\">1 2 3 4</P>\n</Pnts>"), false},
        {"no number", surface("<Pnts>\r\n" + three + "\r\n" + three + "<P id=\"4\">1 2 x3</P></Pnts>"),
         false},
        {"an infinite number", surface("<Pnts>" + three + "<P id=\"4\">1 2 inf</P></Pnts>"), false},
        {"a number of 64 characters",
         surface("<Pnts>" + three + "<P id=\"4\">1 2 " + std::string(64, '1') + "</P></Pnts>"), false},
        {"a point without id", surface("<Pnts>" + three + "<P>1 2 3</P></Pnts>"), false},
        {"an id of twenty digits",
         surface("<Pnts>" + three + "<P id=\"12345678901234567890\">1 2 3</P></Pnts>"), false},
        {"a negative id", surface("<Pnts>" + three + "<P id=\"-4\">1 2 3</P></Pnts>"), false},
        {"an empty point", surface("<Pnts>" + three + "<P id=\"4\"/></Pnts>"), false},
        {"an element inside a point", surface("<Pnts>" + three + "<P id=\"4\">1 2 3<b/></P></Pnts>"), false},
        {"a repeated attribute", surface("<Pnts>" + three + "<P id=\"4\" id=\"5\">1 2 3</P></Pnts>"), false},
        {"attributes without space between them",
         surface("<Pnts>" + three + "<P id=\"4\"n=\"5\">1 2 3</P></Pnts>"), false},
        {"an undeclared prefix", surface("<Pnts>" + three + "<x:P id=\"4\">1 2 3</x:P></Pnts>"), false},
        {"an end tag of another name", surface("<Pnts>" + three + "<P id=\"4\">1 2 3</F></Pnts>"), false},
        {"an undefined entity", surface("<Pnts>" + three + "<P id=\"4\">1 &x; 3</P></Pnts>"), false},
        {"']]>' in text", surface("<Pnts>" + three + "<P id=\"4\">1 2 ]]></P></Pnts>"), false},
        {"a control character",
         surface("<Pnts>" + three +
                 "<P id=\"4\">1 2\x0B"
                 "3</P></Pnts>"),
         false},
        {"a face of two points", surface("<Faces><F>1 2 3</F>\n<F>1 2 3</F><F>1 2</F></Faces>"), false},
        {"a face of five points", surface("<Faces><F>1 2 3</F>\n<F>1 2 3 4 5</F></Faces>"), false},
        {"a face corner no number", surface("<Faces><F>1 2 3</F><F>1 2 3.0</F></Faces>"), false},
        {"a file that ends inside a point",
         cutAfter(surface("<Pnts>\n" + three + "\n" + three), "<P id=\"2\">4 "), false},
        {"a comment left open after plain points", surface("<Pnts>\n" + three + "<!--->" + three + "</Pnts>"),
         false},
        {"a file that ends inside a UTF-8 sequence after a carriage return",
         [] {
             // The byte C9 opens a two-byte UTF-8 sequence, and the cut right behind it removes
             // the closing tags that surface added, so the file ends with half a character. The CR
             // before it leaves a line break pending at that moment, which matters for the line
             // and column reported.
             const std::string t = surface("<Pnts><P id=\"1\">1 2 3</P>\r\xC9");
             return t.substr(0, t.find('\xC9') + 1);
         }(),
         false},
        {"a file that ends inside the list", surface("<Pnts>\n" + three + "\n" + three + "\n  \r\n"), false},
        {"a file that ends after many points",
         surface("<Pnts>\n" + manyPoints(30000, "\r\n")).substr(0, 1000003), false},
        {"a line break across the end of the file's first block", crLfAcrossTheFirstBlock(), false},
        {"a prefixed item closed without its prefix",
         "<?xml version=\"1.0\"?>\n<lx:LandXML xmlns:lx=\"urn:x\"><lx:Surfaces><lx:Surface name=\"S\">"
         "<lx:Definition><lx:Pnts>\n<lx:P id=\"1\">1 2 3</lx:P>\n<lx:P id=\"2\">1 2 3</P></lx:Pnts>"
         "</lx:Definition></lx:Surface></lx:Surfaces></lx:LandXML>",
         false},
        {"declared Latin-1, truncated",
         "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<LandXML><Surfaces><Surface name=\"\xE9\">"
         "<Definition><Pnts>" +
             three,
         false},
        {"an error after many points",
         surface("<Pnts>\n" + manyPoints(30000, "\r\n") + "<P id=\"x\">1 2 3</P></Pnts>"), false},
    };
    ymrtest::LandXmlFiles files;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The stream reader goes first, and its result is checked against the table before it
        // serves as the measure. Otherwise both ways could agree on a wrong answer unnoticed.
        const Outcome general = fromBuffer(c.text);
        // Only expected, not asserted: the comparison with the scanner is worth having even when
        // the table's value is off.
        EXPECT_EQ(general.ok, c.ok) << QString::fromStdWString(general.error).toStdString();
        expectSame(general, fromFile(files, c.text));
    }
}

// A malformed UTF-8 sequence is refused as such wherever it stands, also beyond the first
// block the stream reader decodes.
TEST(LandXMLListScannerTest, RefusesMalformedUtf8SayingSo)
{
    ymrtest::LandXmlFiles files;
    // Three places where the scan meets bad bytes: an attribute value near the start, the text of
    // a point after a thousand others, and an attribute of a face. C3 must be followed by a
    // continuation byte, which a bracket is not; ED A0 80 would encode a surrogate, which UTF-8
    // forbids.
    for (const std::string& text :
         {surface("<Pnts><P id=\"1\">1 2 3</P><P id=\"4\" n=\"\xC3(\">1 2 3</P></Pnts>"),
          surface("<Pnts>" + manyPoints(1000, "\n") + "<P id=\"4\">1 \xC3( 3</P></Pnts>"),
          surface("<Pnts>" + manyPoints(1000, "\n") +
                  "</Pnts><Faces><F n=\"\xED\xA0\x80\">1 2 3</F></Faces>")}) {
        // Only the way through the path is read here; that it agrees with the stream reader is the
        // concern of the test above.
        const Outcome scanned = fromFile(files, text);
        EXPECT_FALSE(scanned.ok);
        // A substring is sought, so whatever else the message says is left open. The wording
        // itself is fixed, though: a general complaint about XML syntax would not do, since it
        // would hide that the encoding is at fault.
        EXPECT_NE(scanned.error.find(L"Encountered incorrectly encoded content."), std::wstring::npos)
            << QString::fromStdWString(scanned.error).toStdString();
    }
}
