/*
 * Reads LandXML as a stream of tokens and fills an LX::Document, refusing the whole file at the
 * first thing it does not accept. readDocument walks the root's children, and each nested read
 * method consumes its element through the end tag, so that its caller can go on to the next
 * sibling. Long point and face lists can bypass the tokens: ListScope lets a scanner take items
 * from the file source's bytes, and the reported positions are corrected for them. Face corners
 * become point indexes at the end of each surface; CgPoint and roadway references are settled
 * after the last element.
 */
#include "YMR_Data/LandXML/LandXMLReader.h"

#include "YMR_Core/HugePages.h"
#include "YMR_Data/LandXML/LandXMLFileSource.h"
#include "YMR_Data/LandXML/LandXMLListScanner.h"
#include "YMR_Data/LandXML/LandXMLParser.h"

#include <QFile>
#include <QXmlStreamReader>

#include <cmath>
#include <new>
#include <set>
#include <unordered_map>

namespace kvo {

namespace {

using Token = QXmlStreamReader::TokenType;

// Thrown inside the reader; Read turns it into the error text.
struct Refusal
{
    // The complete message, with the position already in front when refuse has built it.
    std::wstring reason;
};

std::wstring str(const QStringRef& s)
{
    return s.toString().toStdWString();
}

// Ignores case, which suits attribute values such as units, states and rotations; element names
// are compared exactly elsewhere.
bool same(const QStringRef& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

struct UnitName
{
    const char* name;
    Unit unit;
};

// The unit names the format uses, metric and imperial.
// Point id -> index into a surface's points. Ids are mostly numbered from 1 without gaps; a
// table then beats a hash map by far in time and memory.
class PointIndex
{
public:
    // The same value marks an unknown corner in a face, so the result of find can be stored there
    // as it is.
    static constexpr uint32_t None = LX::Surface::NoPoint;

    explicit PointIndex(const std::vector<uint64_t>& ids)
    {
        uint64_t maxId = 0;
        for (uint64_t id : ids) {
            maxId = std::max(maxId, id);
        }
        // The table may have up to four slots per point plus 1024. For 1000 points the limit is
        // 5024: ids 1 to 1000 take the table, while a single id of 10000 sends all of them to the
        // hash map. This keeps one huge id from asking for a huge table.
        m_dense = maxId < 4 * static_cast<uint64_t>(ids.size()) + 1024;
        if (m_dense) {
            ReserveHuge(m_table, static_cast<size_t>(maxId) + 1);
            m_table.assign(static_cast<size_t>(maxId) + 1, None);
        }
        for (size_t i = 0; i < ids.size(); ++i) {
            // The first point of an id counts, as for every other name in the file.
            if (m_dense) {
                // The index fits 32 bits because resolveFaces turns back before building this for
                // a surface with NoPoint or more points.
                uint32_t& slot = m_table[static_cast<size_t>(ids[i])];
                slot = slot == None ? static_cast<uint32_t>(i) : slot;
            } else {
                m_map.emplace(ids[i], static_cast<uint32_t>(i));
            }
        }
    }

    uint32_t find(uint64_t id) const
    {
        if (m_dense) {
            // An id beyond the largest one known lies outside the table and is unknown, like an
            // empty slot within it.
            return id < m_table.size() ? m_table[static_cast<size_t>(id)] : None;
        }
        const auto it = m_map.find(id);
        return it == m_map.end() ? None : it->second;
    }

private:
    bool m_dense = true;
    std::vector<uint32_t> m_table;
    std::unordered_map<uint64_t, uint32_t> m_map;
};

// Matched by unitAttr without regard to case. 'foot' and 'IntnlFoot' lead to the same unit, while
// the US survey foot has its own.
const UnitName kUnits[] = {
    {"millimeter", Unit::Millimeter},
    {"centimeter", Unit::Centimeter},
    {"meter", Unit::Meter},
    {"kilometer", Unit::Kilometer},
    {"foot", Unit::Foot},
    {"IntnlFoot", Unit::Foot},
    {"USSurveyFoot", Unit::USSurveyFoot},
    {"inch", Unit::Inch},
    {"mile", Unit::Mile},
};

class Reader
{
public:
    // With a source, the point and face lists it holds in plain form are read from its bytes.
    Reader(QIODevice* device, LX::Document& doc, LandXMLFileSource* source = nullptr)
        : m_xml(device), m_doc(doc), m_source(source), m_size(device->size())
    {
        // m_size has to be the size of the whole file, as reserveAhead estimates from it how many
        // entries can still follow.
        if (source) {
            m_size = source->fileSize();
        }
    }

    std::wstring location() const
    {
        return L"line " + std::to_wstring(line()) + L", column " + std::to_wstring(column()) + L": ";
    }

    // Up to the root element; its local name.
    std::wstring readRoot()
    {
        // Comments and processing instructions before the root are passed over, while a document
        // type in front of it is refused by next.
        while (next() != Token::StartElement) {
            if (m_xml.atEnd()) {
                refuse(L"the file holds no element");
            }
        }
        return str(m_xml.name());
    }

    void readDocument()
    {
        if (readRoot() != L"LandXML") {
            refuse(L"the root element is '" + str(m_xml.name()) + L"', not LandXML");
        }
        // Each branch must use up its child through the end tag, or nextChild would take the
        // child's end for the root's. The name n refers to the reader's current token, so it is
        // only compared before a branch moves the reader on.
        while (nextChild()) {
            const QStringRef n = m_xml.name();
            if (n == QLatin1String("Units")) {
                readUnits();
            } else if (n == QLatin1String("CoordinateSystem")) {
                // Attributes belong to the current start tag, so they are copied before skip moves
                // on.
                m_doc.epsgCode = attrText("epsgCode");
                m_doc.ogcWktCode = attrText("ogcWktCode");
                m_doc.csName = attrText("name");
                skip();
            } else if (n == QLatin1String("CgPoints")) {
                readCgPoints();
            } else if (n == QLatin1String("Surfaces")) {
                readList("Surface", [this] { readSurface(); });
            } else if (n == QLatin1String("Alignments")) {
                readList("Alignment", [this] { readAlignment(); });
            } else if (n == QLatin1String("Roadways")) {
                readList("Roadway", [this] { readRoadway(); });
            } else if (n == QLatin1String("Parcels")) {
                m_doc.parcels = readParcels(1);
            } else if (n == QLatin1String("PipeNetworks")) {
                readList("PipeNetwork", [this] { readPipeNetwork(); });
            } else if (n == QLatin1String("Project") || n == QLatin1String("Application") ||
                       n == QLatin1String("FeatureDictionary")) {
                skip();
            } else {
                skipUnread();
            }
        }
        // What follows the root's end is still read, so that stray content there makes the file
        // refused instead of going unnoticed.
        while (!m_xml.atEnd()) {
            next();
        }
        // Only now are the CgPoints, alignments and surfaces complete, so a reference may stand
        // before the element it names.
        resolveReferences();
    }

private:
    // Where bytes taken by the scanner put the stream reader's positions off. Its columns
    // count from the start of the line it saw last (qtLineStart, a character offset of its
    // own); while that stays, its column qtColumn stands at column in the file.
    struct Shift
    {
        qint64 chars = 0, lines = 0;
        qint64 qtLineStart = -1, qtColumn = 0, column = 0;
    };

    qint64 line() const { return m_xml.lineNumber() + m_shift.lines; }
    qint64 column() const
    {
        // The character offset less the column gives where the reader believes its line starts.
        // While that equals qtLineStart the correction holds: with column 110 stored for the
        // reader's column 10, its column 15 is reported as 115. Once the reader has met a line
        // break itself, its own column is right again.
        const qint64 c = m_xml.columnNumber();
        return m_xml.characterOffset() - c == m_shift.qtLineStart ? m_shift.column + (c - m_shift.qtColumn)
                                                                  : c;
    }
    // The character offset in the file.
    qint64 offset() const { return m_xml.characterOffset() + m_shift.chars; }

    // Being marked as not returning lets unitAttr and rotation end in a refusal without a return
    // value.
    [[noreturn]] void refuse(const std::wstring& reason) { throw Refusal{location() + reason}; }

    // The next token; refuses what the reader does not accept.
    Token next()
    {
        // Every token the stream reader yields passes here, so the checks and the depth count also
        // cover skipped elements. Items taken by the scanner do not pass, which is why ListScope
        // tests the depth itself.
        const Token t = m_xml.readNext();
        switch (t) {
        case Token::DTD:
            refuse(L"the file declares a document type (DTD); LandXML files with a DTD are not read");
        case Token::EntityReference:
            refuse(L"the file refers to the entity '" + str(m_xml.name()) + L"', which it does not define");
        case Token::Invalid:
            if (m_xml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                // When the source has met malformed bytes in a UTF-8 document, the early end is
                // put down to the encoding and not to a truncated file.
                if (m_source && m_source->malformed() && m_utf8Document) {
                    refuse(L"Encountered incorrectly encoded content.");
                }
                refuse(L"the file ends before its document does (is it truncated?)");
            }
            refuse(m_xml.errorString().toStdWString());
        case Token::StartElement:
            // The root is level 1, so 256 levels pass and the 257th is refused. This also bounds
            // the recursion of nested CgPoints.
            if (++m_depth > LandXMLParser::MaxDepth) {
                refuse(L"elements are nested deeper than " + std::to_wstring(LandXMLParser::MaxDepth) +
                       L" levels");
            }
            break;
        case Token::EndElement:
            --m_depth;
            break;
        case Token::StartDocument: {
            // Only in UTF-8 do the scanner's bytes match the reader's characters.
            const QStringRef encoding = m_xml.documentEncoding();
            // A document that names no encoding counts as UTF-8. Before this token has come the
            // flag is false, and nothing is scanned.
            m_utf8Document = encoding.isEmpty() || same(encoding, "UTF-8");
            break;
        }
        default:
            break;
        }
        return t;
    }

    // Moves to the next child element of the current element; false at the current element's end.
    bool nextChild()
    {
        // Text and comments between children are ignored. The previous child must have been read
        // through its end tag; otherwise that end tag would be taken for the parent's.
        for (;;) {
            const Token t = next();
            if (t == Token::StartElement) {
                return true;
            }
            if (t == Token::EndElement || t == Token::EndDocument) {
                return false;
            }
        }
    }

    // Skips the rest of the current element.
    void skip()
    {
        // open counts the tags still to be closed and starts at 1 for the current element. For an
        // element with one empty child it runs 1, 2, 1, 0.
        for (int open = 1; open > 0;) {
            const Token t = next();
            open += t == Token::StartElement ? 1 : (t == Token::EndElement ? -1 : 0);
        }
    }

    // Skips a data element that the import does not read, counted in the document: a list
    // (CrossSects, PlanFeatures, Monuments) by its items, any other element by itself.
    void skipUnread()
    {
        const QStringRef n = m_xml.name();
        // item points to a literal and not into the reader, so it stays good while the loop below
        // moves on.
        const char* item = n == QLatin1String("CrossSects")     ? "CrossSect"
                           : n == QLatin1String("PlanFeatures") ? "PlanFeature"
                           : n == QLatin1String("Monuments")    ? "Monument"
                                                                : nullptr;
        if (!item) {
            ++m_doc.unread[str(n)];
            skip();
            return;
        }
        while (nextChild()) {
            if (m_xml.name() == QLatin1String(item)) {
                ++m_doc.unread[str(m_xml.name())];
            }
            skip();
        }
    }

    // Reads the children called child of the current element with read; skips the others.
    template <class F> void readList(const char* child, F read)
    {
        // read must consume its child through the end tag, as skip does for the others.
        while (nextChild()) {
            if (m_xml.name() == QLatin1String(child)) {
                read();
            } else {
                skip();
            }
        }
    }

    // The text of the current element, up to its end.
    const QString& text()
    {
        // The result is a reference to the shared m_text, which the next call overwrites, so
        // callers must be done with it by then. Text can arrive in several pieces, for instance
        // around a comment, and is joined here.
        m_text.resize(0); // keeps its capacity: text is read a million times for a large surface
        for (;;) {
            const Token t = next();
            if (t == Token::Characters) {
                m_text += m_xml.text();
            } else if (t == Token::EndElement) {
                return m_text;
            } else if (t == Token::StartElement) {
                refuse(L"the element '" + str(m_xml.name()) + L"' stands where text is expected");
            }
        }
    }

    std::wstring attrText(const char* name) const
    {
        return str(m_xml.attributes().value(QLatin1String(name)));
    }

    // A number token (white space already split off); false when it is none.
    static bool toNumber(const QChar* s, int n, double& value)
    {
        // Tokens of up to 63 characters fit. A longer one, or one with a character beyond ASCII,
        // counts as no number. The copy is needed because Qt holds 16-bit characters while the
        // number parser is given plain chars.
        char buffer[64];
        if (n <= 0 || n >= static_cast<int>(sizeof buffer)) {
            return false;
        }
        for (int i = 0; i < n; ++i) {
            const ushort c = s[i].unicode();
            if (c > 127) {
                return false;
            }
            buffer[i] = static_cast<char>(c);
        }
        return ParseLandXMLNumber(buffer, buffer + n, value);
    }

    // Splits text at white space and calls take(value) for each number; refuses a token that
    // is no finite number. what() names the text in the message.
    template <class W, class F> void numbers(const QString& s, W what, F take)
    {
        // what is a callable so that the message text is built only for a refusal, and not for
        // each surface point that is read this way.
        const QChar* d = s.constData();
        const int n = s.size();
        for (int i = 0; i < n;) {
            while (i < n && d[i].isSpace()) {
                ++i;
            }
            const int start = i;
            while (i < n && !d[i].isSpace()) {
                ++i;
            }
            // Only white space was left after the last token.
            if (i == start) {
                break;
            }
            double v = 0;
            // Infinity is refused along with NaN, so callers can keep NaN for a coordinate that is
            // missing.
            if (!toNumber(d + start, i - start, v) || !std::isfinite(v)) {
                refuse(what() + L" holds '" + QString(d + start, i - start).toStdWString() +
                       L"', which is not a number");
            }
            take(v);
        }
    }

    // A number attribute; NaN when missing. allowInfinite takes "INF" for a straight tangent.
    double attrNumber(const char* name, bool allowInfinite = false)
    {
        const QStringRef v = m_xml.attributes().value(QLatin1String(name)).trimmed();
        // A missing and an empty attribute both give NaN. A written NaN is refused below, so NaN
        // from here means that no value was given.
        if (v.isEmpty()) {
            return LX::NaN;
        }
        double d = 0;
        if (!toNumber(v.constData(), v.size(), d) || std::isnan(d) || (!allowInfinite && std::isinf(d))) {
            refuse(L"the attribute '" + QString(QLatin1String(name)).toStdWString() + L"' of '" +
                   str(m_xml.name()) + L"' is not a number: '" + str(v) + L"'");
        }
        return d;
    }

    void readObject(LX::Object& o)
    {
        o.name = attrText("name");
        o.desc = attrText("desc");
        // A missing or unknown state becomes Unspecified, which the parser's name lists let
        // through with any filter.
        const QStringRef s = m_xml.attributes().value(QLatin1String("state"));
        o.state = same(s, "existing")    ? LX::State::Existing
                  : same(s, "proposed")  ? LX::State::Proposed
                  : same(s, "abandoned") ? LX::State::Abandoned
                  : same(s, "destroyed") ? LX::State::Destroyed
                                         : LX::State::Unspecified;
    }

    Unit unitAttr(const char* name, Unit fallback)
    {
        const QStringRef v = m_xml.attributes().value(QLatin1String(name));
        if (v.isEmpty()) {
            return fallback;
        }
        for (const UnitName& u : kUnits) {
            if (same(v, u.name)) {
                return u.unit;
            }
        }
        // An unknown unit stops the load, since falling back to another one could scale the whole
        // model wrongly.
        refuse(L"the unit '" + str(v) + L"' of '" + QString(QLatin1String(name)).toStdWString() +
               L"' is not known");
    }

    void readUnits()
    {
        while (nextChild()) {
            const bool metric = m_xml.name() == QLatin1String("Metric");
            if (metric || m_xml.name() == QLatin1String("Imperial")) {
                // The linear unit must be set first, because it is the fallback for the diameter
                // unit. An Imperial element with only a linearUnit of USSurveyFoot gives that unit
                // for both.
                m_doc.linearUnit = unitAttr("linearUnit", metric ? Unit::Meter : Unit::Foot);
                // Without a diameter unit, bodies are measured like everything else.
                m_doc.diameterUnit = unitAttr("diameterUnit", m_doc.linearUnit);
            }
            skip();
        }
    }

    // A point element: "northing easting [elevation]", or a reference to a CgPoint.
    LX::Point readPoint()
    {
        LX::Point p;
        // The reference and the element's name are taken before text moves the reader past the
        // start tag.
        p.ref = attrText("pntRef");
        const std::wstring what = L"the point '" + str(m_xml.name()) + L"'";
        double v[3];
        int count = 0;
        numbers(
            text(), [&] { return what; },
            [&](double d) {
                // Values after the third are counted but not stored, so that the message can give
                // their real number.
                if (count < 3) {
                    v[count] = d;
                }
                ++count;
            });
        if (count == 1 || count > 3) {
            refuse(what + L" has " + std::to_wstring(count) + L" coordinates; it needs two or three");
        }
        if (count >= 2) {
            // The file puts northing first: '5000 1000 12.5' becomes y 5000, x 1000, z 12.5.
            // Coordinates given beside a reference count, as resolve leaves a valid point alone.
            p.y = v[0];
            p.x = v[1];
            p.z = count == 3 ? v[2] : LX::NaN;
        } else if (p.ref.empty()) {
            refuse(what + L" has neither coordinates nor a point reference");
        }
        return p;
    }

    void readCgPoints()
    {
        while (nextChild()) {
            if (m_xml.name() == QLatin1String("CgPoints")) {
                // Groups may nest, and the points of all levels go into one list.
                readCgPoints();
            } else if (m_xml.name() == QLatin1String("CgPoint")) {
                // Each CgPoint is counted here, also those that are kept below for references.
                ++m_doc.unread[L"CgPoint"];
                LX::CgPoint cg;
                cg.name = attrText("name");
                cg.point = readPoint();
                // The index stored is the position the point is about to take. Unnamed points and
                // repeats of a name are dropped, so index and list stay in step and the first
                // point of a name counts.
                if (!cg.name.empty() && m_cgIndex.emplace(cg.name, m_doc.cgPoints.size()).second) {
                    m_doc.cgPoints.push_back(std::move(cg));
                }
            } else {
                skip();
            }
        }
    }

    void readSurface()
    {
        auto s = std::make_shared<LX::Surface>();
        readObject(*s);
        // resolveFaces walks this list from its start, so ids left over from the surface before
        // would be paired with the wrong corners.
        m_wideCorners.clear();
        while (nextChild()) {
            if (m_xml.name() != QLatin1String("Definition")) {
                skip();
                continue;
            }
            s->surfType = attrText("surfType");
            // A surface may hold several Definition elements; their points and faces gather in the
            // same lists, with surfType from the last one.
            while (nextChild()) {
                if (m_xml.name() == QLatin1String("Pnts")) {
                    readSurfacePoints(*s);
                } else if (m_xml.name() == QLatin1String("Faces")) {
                    readFaces(*s);
                } else {
                    skip();
                }
            }
        }
        resolveFaces(*s);
        m_doc.surfaces.push_back(std::move(s));
    }

    // Turns the face corners from point ids into indexes into the points, wherever in the
    // surface the points stood.
    void resolveFaces(LX::Surface& s)
    {
        if (s.faces.empty() || s.points.size() >= LX::Surface::NoPoint) {
            return; // a surface with more points than indexes is refused by its converter
        }
        const PointIndex index(s.pointIds);
        auto wide = m_wideCorners.begin();
        for (size_t f = 0; f < s.faces.size(); ++f) {
            for (uint32_t& corner : s.faces[f]) {
                uint64_t id = corner;
                // A corner whose id does not fit 32 bits holds NoPoint as a mark, and its id is
                // the next one in m_wideCorners. Both follow file order, so one pass pairs them;
                // leaving a corner out here would shift the later pairs.
                if (corner == LX::Surface::NoPoint && wide != m_wideCorners.end()) {
                    id = *wide++;
                }
                corner = index.find(id);
                // Only the first corner without a point is recorded. The id is kept with it
                // because the face no longer holds it once the corner is overwritten.
                if (corner == LX::Surface::NoPoint && !s.unknownCorner) {
                    s.unknownCorner = LX::Surface::UnknownCorner{f, id};
                }
            }
        }
    }

    // A point id: a whole number of at most 19 digits.
    uint64_t parseId(const QStringRef& text, const wchar_t* what)
    {
        const QStringRef v = text.trimmed();
        uint64_t id = 0;
        // The largest number of 19 digits, 9999999999999999999, is below 2^64 (about 1.8 * 10^19),
        // so the sum below cannot overflow. Signs, decimal points and an empty text are refused.
        bool ok = !v.isEmpty() && v.size() <= 19;
        for (int i = 0; ok && i < v.size(); ++i) {
            const ushort c = v.at(i).unicode();
            ok = c >= '0' && c <= '9';
            id = id * 10 + (c - '0');
        }
        if (!ok) {
            refuse(std::wstring(what) + L" '" + str(text) + L"' is not a whole number");
        }
        return id;
    }

    // Growing a list of millions of entries copies it again and again. After the first
    // thousand entries, the rest of the file over their mean size bounds how many can follow;
    // reserving that touches no memory until entries are written.
    struct ListRead
    {
        qint64 start = 0; // character offset of the list's content
        size_t first = 0; // entries before the list
        bool reserved = false;
    };
    static constexpr size_t kReserveSample = 1024;

    template <class... V> void reserveAhead(ListRead& list, size_t done, V&... lists)
    {
        if (list.reserved || done < kReserveSample) {
            return;
        }
        // Set even when no estimate can be made below, so the lists are reserved at most once.
        // ListScope::scan also reads it to drop its limit.
        list.reserved = true;
        const qint64 read = offset() - list.start;
        const qint64 rest = m_size - offset();
        if (read > 0 && rest > 0) {
            // With 1024 entries in 40960 characters the mean is 40; if 4000000 are left in the
            // file, room for 100000 more is reserved. The mean is held at 1 or more, as the
            // whole-number division could give 0.
            const size_t more = static_cast<size_t>(rest / std::max<qint64>(1, read / qint64(done)));
            (ReserveHuge(lists, lists.size() + more), ...);
        }
    }

    // While a point or face list is read: whether its items may be scanned from the bytes.
    class ListScope
    {
    public:
        // Must be made while the reader stands on the list's start tag, since prefix, depth and
        // the test for an empty tag refer to it. A list at the deepest level allowed is not
        // scanned: its items would be one level too deep, and the reader has to refuse them.
        ListScope(Reader& r, LandXMLListScanner::List list)
            : m_reader(r), m_scanner(list, r.m_xml.prefix().toString().toStdString())
        {
            // An empty list element has no content to scan: what follows it is not its own.
            m_scanning = r.m_source && r.m_source->utf8() && r.m_utf8Document &&
                         r.m_depth < LandXMLParser::MaxDepth && !r.m_source->endsInEmptyTag();
            if (m_scanning) {
                r.m_source->setInList(true);
            }
        }
        ~ListScope()
        {
            // Runs also when a refusal is thrown while the list is read, so the source does not
            // stay in list mode. If scan has given up, the mode is already off and m_scanning is
            // false.
            if (m_scanning) {
                m_reader.m_source->setInList(false);
            }
        }
        ListScope(const ListScope&) = delete;
        ListScope& operator=(const ListScope&) = delete;

        // Takes the plain items that follow when the stream reader has read exactly up to
        // them. A list whose items the scanner keeps leaving is left to the reader.
        template <class... V>
        void scan(LX::Surface& s, ListRead& list, size_t (*done)(const LX::Surface&), V&... lists)
        {
            Reader& r = m_reader;
            // Bytes may be taken only when the reader has used up the characters delivered to it;
            // otherwise items still waiting in its buffer would be overtaken by later ones.
            if (!m_scanning || r.m_xml.characterOffset() != r.m_source->deliveredChars() ||
                !r.m_source->utf8()) {
                return;
            }
            const size_t before = done(s);
            for (;;) {
                // Must come before the limit is worked out: from 1024 entries on it sets reserved,
                // so the subtraction below cannot go under zero. With 200 entries read the limit
                // is 824.
                r.reserveAhead(list, done(s) - list.first, lists...);
                // Up to the sample the lists are reserved from, then all.
                const size_t limit = list.reserved ? SIZE_MAX : kReserveSample - (done(s) - list.first);
                bool limited = false;
                // The scanner works on the bytes at hand and tells where it stopped. Its wish for
                // more bytes is passed on through more, while a stop at the limit brings the outer
                // loop round again, to reserve and go on without a limit.
                r.skipTaken(r.m_source->take([&](const char* b, const char* e, bool fileEnd, bool& more) {
                    const auto run = m_scanner.scan(b, e, fileEnd, limit, s, r.m_wideCorners);
                    more = run.stop == LandXMLListScanner::Stop::NeedMore;
                    limited = run.stop == LandXMLListScanner::Stop::Limit;
                    return run.end;
                }));
                if (!limited) {
                    break;
                }
            }
            // Counts the runs in a row that added nothing; a run that adds an item sets it back to
            // 0. At the 16th the scanner is switched off for the rest of this list, and a new list
            // starts afresh.
            m_misses = done(s) == before ? m_misses + 1 : 0;
            if (m_misses == kMaxMisses) {
                m_scanning = false;
                r.m_source->setInList(false);
            }
        }

    private:
        static constexpr int kMaxMisses = 16;
        Reader& m_reader;
        const LandXMLListScanner m_scanner;
        bool m_scanning = false;
        int m_misses = 0;
    };

    // Moves the positions past bytes the scanner took, which the stream reader never sees.
    void skipTaken(const LandXMLFileSource::Taken& taken)
    {
        if (taken.bytes == 0) {
            return;
        }
        // Taken before the shift is changed, because column itself depends on it.
        const qint64 columnBefore = column();
        m_shift.chars += taken.bytes;
        m_shift.lines += taken.lineBreaks;
        // Without a line break the column moves on by the bytes taken: 10 becomes 310 after 300
        // bytes. With line breaks the earlier column no longer matters.
        m_shift.column = taken.lineBreaks > 0 ? taken.lastLineBytes : columnBefore + taken.bytes;
        m_shift.qtColumn = m_xml.columnNumber();
        // Ties the correction to the line the reader believes it is on, for the comparison in
        // column.
        m_shift.qtLineStart = m_xml.characterOffset() - m_shift.qtColumn;
    }

    // Passed to scan as function pointers, so that the same code counts points or faces.
    static size_t pointCount(const LX::Surface& s) { return s.points.size(); }
    static size_t faceCount(const LX::Surface& s) { return s.faces.size(); }

    void readSurfacePoints(LX::Surface& s)
    {
        // The surface may already hold points from an earlier list; first lets the size estimate
        // count only those of this one.
        ListRead list{offset(), s.points.size()};
        ListScope scope(*this, LandXMLListScanner::List::Points);
        for (;;) {
            // The scanner gets its chance before each child, and what it leaves is read as tokens
            // below.
            scope.scan(s, list, &pointCount, s.points, s.pointIds);
            if (!nextChild()) {
                break;
            }
            reserveAhead(list, s.points.size() - list.first, s.points, s.pointIds);
            if (m_xml.name() != QLatin1String("P")) {
                skip();
                continue;
            }
            const QXmlStreamAttributes attributes = m_xml.attributes();
            // Id and point are added as a pair, one to each list, so pointIds[i] belongs to
            // points[i]. PointIndex rests on that.
            s.pointIds.push_back(parseId(attributes.value(QLatin1String("id")), L"the point id"));
            const QStringRef pntRef = attributes.value(QLatin1String("pntRef"));
            const std::wstring ref = pntRef.isEmpty() ? std::wstring() : str(pntRef);
            std::array<double, 3> p{LX::NaN, LX::NaN, LX::NaN};
            int count = 0;
            numbers(
                text(), [&] { return L"the surface point " + std::to_wstring(s.pointIds.back()); },
                [&](double d) {
                    if (count < 3) {
                        p[count] = d;
                    }
                    ++count;
                });
            // A point given only by reference keeps NaN coordinates as a placeholder, and
            // pointRefs holds its index with the name; resolveReferences does not fill these in.
            // Unlike in readPoint, two coordinates are not enough here.
            if (count == 0 && !ref.empty()) {
                s.pointRefs.emplace_back(s.points.size(), ref);
            } else if (count != 3) {
                refuse(L"the surface point " + std::to_wstring(s.pointIds.back()) + L" has " +
                       std::to_wstring(count) + L" coordinates; it needs three");
            }
            // Northing comes first in the file, so the first two values change places.
            s.points.push_back({p[1], p[0], p[2]});
        }
    }

    void readFaces(LX::Surface& s)
    {
        ListRead list{offset(), s.faces.size()};
        ListScope scope(*this, LandXMLListScanner::List::Faces);
        for (;;) {
            scope.scan(s, list, &faceCount, s.faces);
            if (!nextChild()) {
                break;
            }
            reserveAhead(list, s.faces.size() - list.first, s.faces);
            if (m_xml.name() != QLatin1String("F")) {
                skip();
                continue;
            }
            const bool hidden = m_xml.attributes().value(QLatin1String("i")) == QLatin1String("1");
            uint64_t ids[4] = {};
            int count = 0;
            const QString& t = text();
            const QChar* d = t.constData();
            for (int i = 0, n = t.size(); i < n;) {
                while (i < n && d[i].isSpace()) {
                    ++i;
                }
                const int start = i;
                while (i < n && !d[i].isSpace()) {
                    ++i;
                }
                if (i == start) {
                    break;
                }
                // Tested before the write below, as ids has room for four.
                if (count == 4) {
                    refuse(L"a face names more than four points");
                }
                ids[count++] = parseId(t.midRef(start, i - start), L"the face corner");
            }
            if (count < 3) {
                refuse(L"a face names " + std::to_wstring(count) + L" points; it needs three");
            }
            // The corners are still point ids here, and m_wideCorners is handed over for those too
            // wide for the face. resolveFaces needs the complete surface to turn them into
            // indexes.
            AddLandXMLFace(s, ids, count, hidden, m_wideCorners);
        }
    }

    void readAlignment()
    {
        auto a = std::make_shared<LX::Alignment>();
        readObject(*a);
        a->length = attrNumber("length");
        a->staStart = attrNumber("staStart");
        while (nextChild()) {
            // Only the first CoordGeom is used; a further one falls through to skip.
            if (m_xml.name() == QLatin1String("CoordGeom") && !a->coordGeom) {
                a->coordGeom = readCoordGeom();
            } else if (m_xml.name() == QLatin1String("CrossSects") ||
                       m_xml.name() == QLatin1String("Profile")) {
                // Cross sections are counted one by one, a profile as a whole.
                skipUnread();
            } else {
                skip();
            }
        }
        m_doc.alignments.push_back(std::move(a));
    }

    LX::Rotation rotation()
    {
        const QStringRef r = m_xml.attributes().value(QLatin1String("rot"));
        // A missing rotation counts as counter-clockwise, while an unknown word is refused because
        // it would leave the side of the curve open.
        if (r.isEmpty() || same(r, "ccw")) {
            return LX::Rotation::CounterClockwise;
        }
        if (same(r, "cw")) {
            return LX::Rotation::Clockwise;
        }
        refuse(L"the rotation '" + str(r) + L"' is neither cw nor ccw");
    }

    // Reads the point children of a segment element into the named slots.
    void readSegmentPoints(LX::Point* start, LX::Point* end, LX::Point* center, LX::Point* pi,
                           std::vector<LX::Point>* list = nullptr)
    {
        // A null slot means that the segment type has no use for that child, which is then
        // skipped. The name is sorted out before readPoint or text is called, as both move the
        // reader on.
        while (nextChild()) {
            const QStringRef n = m_xml.name();
            LX::Point* slot = n == QLatin1String("Start")    ? start
                              : n == QLatin1String("End")    ? end
                              : n == QLatin1String("Center") ? center
                              : n == QLatin1String("PI")     ? pi
                                                             : nullptr;
            const bool list2d = n == QLatin1String("PntList2D");
            if (slot) {
                *slot = readPoint();
            } else if (list && (list2d || n == QLatin1String("PntList3D"))) {
                const int dims = list2d ? 2 : 3;
                std::vector<double> v;
                numbers(
                    text(), [] { return std::wstring(L"the point list"); },
                    [&](double d) { v.push_back(d); });
                // The values form one flat run. In a 2D list '10 20 30 40' gives the points x 20,
                // y 10 and x 40, y 30; seven values in a 3D list leave a remainder of 1 and are
                // refused.
                if (v.size() % dims != 0) {
                    refuse(L"the point list holds a point with too few coordinates");
                }
                for (size_t i = 0; i < v.size(); i += dims) {
                    LX::Point p;
                    p.y = v[i];
                    p.x = v[i + 1];
                    p.z = dims == 3 ? v[i + 2] : LX::NaN;
                    list->push_back(p);
                }
            } else {
                skip();
            }
        }
    }

    std::shared_ptr<LX::CoordGeom> readCoordGeom()
    {
        // Segments keep their order in the file. For each one the attributes are read before
        // readSegmentPoints, which leaves the start tag.
        auto g = std::make_shared<LX::CoordGeom>();
        while (nextChild()) {
            const QStringRef n = m_xml.name();
            if (n == QLatin1String("Line")) {
                LX::Line l;
                readSegmentPoints(&l.start, &l.end, nullptr, nullptr);
                g->segments.emplace_back(std::move(l));
            } else if (n == QLatin1String("Curve")) {
                LX::Curve c;
                c.rot = rotation();
                c.radius = attrNumber("radius");
                readSegmentPoints(&c.start, &c.end, &c.center, &c.pi);
                g->segments.emplace_back(std::move(c));
            } else if (n == QLatin1String("Spiral")) {
                LX::Spiral s;
                s.rot = rotation();
                s.length = attrNumber("length");
                s.radiusStart = attrNumber("radiusStart", true);
                s.radiusEnd = attrNumber("radiusEnd", true);
                s.spiType = attrText("spiType");
                readSegmentPoints(&s.start, &s.end, nullptr, &s.pi);
                g->segments.emplace_back(std::move(s));
            } else if (n == QLatin1String("IrregularLine")) {
                LX::Point start, end;
                LX::IrregularLine l;
                readSegmentPoints(&start, &end, nullptr, nullptr, &l.points);
                // Start and end become the first and last point of the list, so later code handles
                // a single run of points. One that has only a reference is kept too, since it can
                // get its coordinates in resolveReferences.
                if (start.valid() || !start.ref.empty()) {
                    l.points.insert(l.points.begin(), start);
                }
                if (end.valid() || !end.ref.empty()) {
                    l.points.push_back(end);
                }
                g->segments.emplace_back(std::move(l));
            } else {
                skip();
            }
        }
        return g;
    }

    void readRoadway()
    {
        auto r = std::make_shared<LX::Roadway>();
        readObject(*r);
        const QXmlStreamAttributes attributes = m_xml.attributes();
        // nullopt stands for a missing attribute, an empty list for one that holds no words.
        // getAlignmentNames in the parser relies on being able to test for the first.
        const auto list = [&](const char* name) -> std::optional<std::vector<std::wstring>> {
            if (!attributes.hasAttribute(QLatin1String(name))) {
                return std::nullopt;
            }
            std::vector<std::wstring> tokens;
            for (const QStringRef& s :
                 attributes.value(QLatin1String(name)).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                tokens.push_back(str(s.trimmed()));
            }
            return tokens;
        };
        r->alignmentRefs = list("alignmentRefs");
        r->surfaceRefs = list("surfaceRefs");
        skip();
        m_doc.roadways.push_back(std::move(r));
    }

    // Reference lists are separated by blanks, yet exported names often hold blanks too
    // ("Existing Ground"): runs of words that together name an element are one reference,
    // the longest run first.
    static void joinNames(std::optional<std::vector<std::wstring>>& refs, const std::set<std::wstring>& names)
    {
        if (!refs) {
            return;
        }
        std::vector<std::wstring> joined;
        const std::vector<std::wstring>& words = *refs;
        // With the names 'Existing Ground' and 'Design', the words Existing, Ground, Design give
        // two references: the run of two matches, take becomes 2, and Design stands alone. A word
        // that starts no known name is kept as it is, so an unknown reference is not lost.
        for (size_t i = 0; i < words.size();) {
            size_t take = 1;
            std::wstring run = words[i], best = words[i];
            // The loop goes on after a match, as a longer run may be a name too.
            for (size_t k = i + 1; k < words.size(); ++k) {
                run += L" " + words[k];
                if (names.count(run)) {
                    best = run;
                    take = k - i + 1;
                }
            }
            joined.push_back(best);
            i += take;
        }
        // words refers to the list inside refs, so the result may replace it only after the loop.
        refs = std::move(joined);
    }

    std::vector<std::shared_ptr<LX::Parcel>> readParcels(int depth)
    {
        // The top list is depth 1, so 32 levels are read. The limit also bounds the recursion over
        // parcels in resolve and in the parser's extent.
        if (depth > LandXMLParser::MaxParcelDepth) {
            refuse(L"parcels are nested deeper than " + std::to_wstring(LandXMLParser::MaxParcelDepth) +
                   L" levels");
        }
        std::vector<std::shared_ptr<LX::Parcel>> parcels;
        while (nextChild()) {
            if (m_xml.name() != QLatin1String("Parcel")) {
                skip();
                continue;
            }
            auto p = std::make_shared<LX::Parcel>();
            readObject(*p);
            while (nextChild()) {
                if (m_xml.name() == QLatin1String("CoordGeom") && !p->coordGeom) {
                    p->coordGeom = readCoordGeom();
                } else if (m_xml.name() == QLatin1String("Parcels") && !p->parcels) {
                    p->parcels = readParcels(depth + 1);
                } else {
                    skip();
                }
            }
            // Parcels without a name are kept here, and their geometry counts in the parser's
            // extent; only its name lists and maps leave them out.
            parcels.push_back(std::move(p));
        }
        return parcels;
    }

    void readPipeNetwork()
    {
        // Structures and pipes of different networks go into the same two document lists, so their
        // names share one space in the parser's maps.
        while (nextChild()) {
            if (m_xml.name() == QLatin1String("Structs")) {
                readList("Struct", [this] { readStruct(); });
            } else if (m_xml.name() == QLatin1String("Pipes")) {
                readList("Pipe", [this] { readPipe(); });
            } else {
                skip();
            }
        }
    }

    void readStruct()
    {
        auto s = std::make_shared<LX::Struct>();
        readObject(*s);
        s->elevRim = attrNumber("elevRim");
        s->elevSump = attrNumber("elevSump");
        while (nextChild()) {
            const QStringRef n = m_xml.name();
            if (n == QLatin1String("Center")) {
                s->center = readPoint();
                // readPoint has already used up the end tag of Center. The skip below would then
                // swallow the rest of the structure.
                continue;
            }
            if (n == QLatin1String("Invert")) {
                // A missing elev is stored as NaN, for which the parser takes the structure's
                // bottom height.
                s->inverts.push_back({attrNumber("elev"), attrText("flowDir"), attrText("refPipe")});
            } else if (n == QLatin1String("CircStruct")) {
                auto b = std::make_shared<LX::CircStruct>();
                b->diameter = attrNumber("diameter");
                s->body = b;
            } else if (n == QLatin1String("RectStruct")) {
                auto b = std::make_shared<LX::RectStruct>();
                b->length = attrNumber("length");
                b->width = attrNumber("width");
                s->body = b;
            } else if (n == QLatin1String("InletStruct")) {
                // No dimensions are read for an inlet, an outlet or a connection, so the parser
                // works out a wall offset of 0 for them.
                s->body = std::make_shared<LX::InletStruct>();
            } else if (n == QLatin1String("OutletStruct")) {
                s->body = std::make_shared<LX::OutletStruct>();
            } else if (n == QLatin1String("Connection")) {
                s->body = std::make_shared<LX::Connection>();
            }
            skip();
        }
        m_doc.structs.push_back(std::move(s));
    }

    void readPipe()
    {
        auto p = std::make_shared<LX::Pipe>();
        readObject(*p);
        p->refStart = attrText("refStart");
        p->refEnd = attrText("refEnd");
        while (nextChild()) {
            const QStringRef n = m_xml.name();
            if (n == QLatin1String("Center")) {
                // LandXMLPipeConverter draws a pipe as an arc when it is given a valid centre, so
                // the pointer stays null for a pipe without this element.
                p->center = std::make_shared<LX::Center>(readPoint());
                continue;
            }
            if (n == QLatin1String("CircPipe")) {
                auto c = std::make_shared<LX::CircPipe>();
                c->diameter = attrNumber("diameter");
                p->crossSection = c;
            } else if (n == QLatin1String("EggPipe") || n == QLatin1String("ElliPipe")) {
                std::shared_ptr<LX::Object> c;
                const double height = attrNumber("height"), span = attrNumber("span");
                if (n == QLatin1String("EggPipe")) {
                    auto e = std::make_shared<LX::EggPipe>();
                    e->height = height, e->span = span, c = e;
                } else {
                    auto e = std::make_shared<LX::ElliPipe>();
                    e->height = height, e->span = span, c = e;
                }
                p->crossSection = c;
            } else if (n == QLatin1String("RectPipe")) {
                auto c = std::make_shared<LX::RectPipe>();
                c->height = attrNumber("height");
                c->width = attrNumber("width");
                p->crossSection = c;
            } else if (n == QLatin1String("Channel")) {
                auto c = std::make_shared<LX::Channel>();
                c->height = attrNumber("height");
                c->widthBottom = attrNumber("widthBottom");
                c->widthTop = attrNumber("widthTop");
                p->crossSection = c;
            }
            skip();
        }
        m_doc.pipes.push_back(std::move(p));
    }

    // Points given by a CgPoint name take its coordinates, wherever the CgPoint stood in the
    // file; unknown names stay unresolved for the converters to report.
    void resolve(LX::Point& p) const
    {
        if (p.valid() || p.ref.empty()) {
            return;
        }
        const auto it = m_cgIndex.find(p.ref);
        // The CgPoint found may itself lack coordinates, when its own reference led nowhere. The
        // point then stays unresolved and keeps its reference.
        if (it != m_cgIndex.end() && m_doc.cgPoints[it->second].point.valid()) {
            const LX::Point& cg = m_doc.cgPoints[it->second].point;
            p.x = cg.x, p.y = cg.y, p.z = cg.z;
        }
    }

    void resolve(LX::CoordGeom* g) const
    {
        if (!g) {
            return;
        }
        // Each segment type has just the points it was read with resolved: both ends for all but
        // irregular lines, a PI for curves and spirals, a centre for curves alone. A new point in
        // a segment type has to be added here as well as in readCoordGeom.
        for (auto& segment : g->segments) {
            std::visit(
                [this](auto& s) {
                    using T = std::decay_t<decltype(s)>;
                    if constexpr (std::is_same_v<T, LX::IrregularLine>) {
                        for (auto& p : s.points) {
                            resolve(p);
                        }
                    } else {
                        resolve(s.start);
                        resolve(s.end);
                        if constexpr (!std::is_same_v<T, LX::Line>) {
                            resolve(s.pi);
                        }
                        if constexpr (std::is_same_v<T, LX::Curve>) {
                            resolve(s.center);
                        }
                    }
                },
                segment);
        }
    }

    void resolve(std::vector<std::shared_ptr<LX::Parcel>>& parcels) const
    {
        for (auto& p : parcels) {
            resolve(p->coordGeom.get());
            if (p->parcels) {
                resolve(*p->parcels);
            }
        }
    }

    void resolveReferences()
    {
        // joinNames needs the full sets of names, which is why the roadways' words are joined here
        // and not in readRoadway.
        std::set<std::wstring> alignments, surfaces;
        for (const auto& a : m_doc.alignments) {
            alignments.insert(a->name);
        }
        for (const auto& sf : m_doc.surfaces) {
            surfaces.insert(sf->name);
        }
        for (auto& r : m_doc.roadways) {
            joinNames(r->alignmentRefs, alignments);
            joinNames(r->surfaceRefs, surfaces);
        }
        // CgPoints go first, because the geometry below copies from them. One that refers to
        // another takes its coordinates if those are known by then.
        for (auto& cg : m_doc.cgPoints) {
            resolve(cg.point);
        }
        for (auto& a : m_doc.alignments) {
            resolve(a->coordGeom.get());
        }
        resolve(m_doc.parcels);
        for (auto& s : m_doc.structs) {
            resolve(s->center);
        }
        for (auto& p : m_doc.pipes) {
            if (p->center) {
                resolve(*p->center);
            }
        }
    }

    QXmlStreamReader m_xml;
    LX::Document& m_doc;
    // Null when a plain device is read; ListScope then leaves the lists to the stream reader.
    LandXMLFileSource* m_source;
    qint64 m_size;
    Shift m_shift;
    bool m_utf8Document = false;
    int m_depth = 0;
    QString m_text;
    // CgPoint name to its position in m_doc.cgPoints; a position stays good while that list grows,
    // which a pointer would not.
    std::unordered_map<std::wstring, size_t> m_cgIndex;
    // The face corners of the surface being read whose ids do not fit 32 bits, in file order.
    std::vector<uint64_t> m_wideCorners;
};

bool open(QFile& file, const std::wstring& path, std::wstring& error)
{
    file.setFileName(QString::fromStdWString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = L"cannot open '" + path + L"': " + file.errorString().toStdWString();
        return false;
    }
    return true;
}

// Turns a refusal and a lack of memory into error text; other exceptions pass through. After false
// the document may be partly filled, so the caller has to drop it.
bool read(Reader& reader, std::wstring& error)
{
    try {
        reader.readDocument();
    } catch (const Refusal& r) {
        error = r.reason;
        return false;
    } catch (const std::bad_alloc&) {
        error = reader.location() + L"the file is too large for the memory available";
        return false;
    }
    return true;
}

} // namespace

bool LandXMLReader::Read(const std::wstring& path, LX::Document& doc, std::wstring& error)
{
    // Serves both as the reader's device and as its byte source, and is declared first so that it
    // outlives the reader.
    LandXMLFileSource source(QString::fromStdWString(path));
    QString failure;
    if (!source.openFile(failure)) {
        error = L"cannot open '" + path + L"': " + failure.toStdWString();
        return false;
    }
    Reader reader(&source, doc, &source);
    return read(reader, error);
}

bool LandXMLReader::Read(QIODevice& device, LX::Document& doc, std::wstring& error)
{
    // Without a byte source the lists are read as tokens too. The device must already be open, as
    // nothing here opens it.
    Reader reader(&device, doc);
    return read(reader, error);
}

bool LandXMLReader::ReadRoot(const std::wstring& path, std::wstring& root, std::wstring& error)
{
    QFile file;
    if (!open(file, path, error)) {
        return false;
    }
    // Only there because Reader needs a document; readRoot writes nothing to it.
    LX::Document doc;
    Reader reader(&file, doc);
    try {
        root = reader.readRoot();
    } catch (const Refusal& r) {
        error = r.reason;
        return false;
    }
    return true;
}

} // namespace kvo
