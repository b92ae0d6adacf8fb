/*
 * Rebuilds stand-alone CityGML documents in one forward pass of a streaming XML reader. open()
 * checks the root element, keeps its start and end tags as text and moves on to the first member,
 * so it must succeed before next() is called. next() wraps copied elements in those root tags, and
 * copyElement() writes each one token by token. The calls share the reader's position: m_atMember
 * says that it stands on a start tag still to be copied, m_done that no further batch will come.
 */
#include "FME/CityGmlSplitter.h"

namespace fme {

namespace {
// Members of the model that are city objects.
bool isMember(const QStringRef& name)
{
    // Compares local names, so the prefix does not matter. A featureMembers element is copied
    // whole and counts as one member, however many objects it holds.
    return name == QLatin1String("cityObjectMember") || name == QLatin1String("featureMember") ||
           name == QLatin1String("featureMembers");
}

// An attribute value, escaped for its double quotes.
void appendAttributeValue(std::string& out, const QStringRef& text)
{
    // The reader hands values over with their references resolved, so they must be escaped again:
    // a value read as A&B "x" is written as A&amp;B &quot;x&quot;.
    const QByteArray utf8 = text.toUtf8();
    out.reserve(out.size() + static_cast<size_t>(utf8.size()));
    for (char c : utf8) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
}

void appendName(std::string& out, const QStringRef& name)
{
    out += name.toUtf8().constData();
}

// The start tag of the current element with its namespace declarations and attributes.
void appendStartTag(std::string& out, const QXmlStreamReader& xml)
{
    out += '<';
    appendName(out, xml.qualifiedName());
    // Qt reports namespace declarations apart from the attributes; without this loop, prefixes
    // declared on a copied element would be unbound in the batch.
    for (const QXmlStreamNamespaceDeclaration& ns : xml.namespaceDeclarations()) {
        out += ns.prefix().isEmpty() ? " xmlns=\"" : " xmlns:";
        if (!ns.prefix().isEmpty()) {
            appendName(out, ns.prefix());
            out += "=\"";
        }
        appendAttributeValue(out, ns.namespaceUri());
        out += '"';
    }
    for (const QXmlStreamAttribute& a : xml.attributes()) {
        out += ' ';
        appendName(out, a.qualifiedName());
        out += "=\"";
        appendAttributeValue(out, a.value());
        out += '"';
    }
    out += '>';
}

} // namespace

CityGmlSplitter::CityGmlSplitter(const std::wstring& path) : m_file(QString::fromStdWString(path)) {}

// Meant for errors the reader itself has raised, since the text and line come from it. Setting
// m_done makes later next() calls return false at once.
bool CityGmlSplitter::fail(std::string& error)
{
    error = "The CityGML file is not well formed (line " + std::to_string(m_xml.lineNumber()) +
            "): " + m_xml.errorString().toStdString();
    m_done = true;
    return false;
}

void CityGmlSplitter::noteSrsName()
{
    // The first srsName that is not empty wins; later ones, in the envelope or in members, leave
    // it as it is.
    if (m_srsName.empty()) {
        const QStringRef srs = m_xml.attributes().value(QLatin1String("srsName"));
        if (!srs.isEmpty()) {
            m_srsName = srs.toString().toStdString();
        }
    }
}

bool CityGmlSplitter::open(std::string& error)
{
    if (!m_file.open(QIODevice::ReadOnly)) {
        error = "The CityGML file cannot be read: " + m_file.errorString().toStdString();
        return false;
    }
    m_wholeFile = HasModelAppearances(m_file.fileName().toStdWString());
    m_xml.setDevice(&m_file);
    // The root element, with nothing before it but the declaration, comments and
    // processing instructions: a DTD is refused.
    while (!m_xml.atEnd()) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            error = "The CityGML file declares a document type (DTD) or entities; such files are refused "
                    "(nothing they refer to is read).";
            m_done = true;
            return false;
        }
        if (token == QXmlStreamReader::StartElement) {
            break;
        }
    }
    // Checked before the root's name, so that an empty or broken file is reported with its line
    // and not as a file of another kind.
    if (m_xml.hasError()) {
        return fail(error);
    }
    // The namespace is compared by its beginning only, so the version that follows it in the URI
    // is left open.
    if (!m_xml.isStartElement() || m_xml.name() != QLatin1String("CityModel") ||
        !m_xml.namespaceUri().startsWith(QLatin1String("http://www.opengis.net/citygml"))) {
        error = "The file is no CityGML file (its root element is not a CityGML CityModel).";
        m_done = true;
        return false;
    }
    // Repeated at the head of each batch: the members rely on the namespace prefixes declared
    // here.
    appendStartTag(m_rootOpen, m_xml);
    m_rootClose = "</" + m_xml.qualifiedName().toString().toStdString() + ">";
    // Up to the first member: the envelope names the coordinate system.
    while (!m_xml.atEnd()) {
        const QXmlStreamReader::TokenType token = m_xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // For a whole file the first child of any name stops the search, even boundedBy;
            // copyElement() then notes the srsName while copying it.
            if (isMember(m_xml.name()) || m_wholeFile) {
                m_atMember = true;
                break;
            }
            if (m_xml.name() == QLatin1String("boundedBy")) {
                while (!m_xml.atEnd() &&
                       !(m_xml.isEndElement() && m_xml.name() == QLatin1String("boundedBy"))) {
                    if (m_xml.readNext() == QXmlStreamReader::StartElement) {
                        noteSrsName();
                    }
                }
            } else {
                // Skipping the whole subtree keeps the loop at the root's children, so an end tag
                // seen here is the root's own.
                m_xml.skipCurrentElement();
            }
        } else if (token == QXmlStreamReader::EndElement) {
            m_done = true; // a model without members
            break;
        }
    }
    if (m_xml.hasError()) {
        return fail(error);
    }
    return true;
}

// Must be called with the reader on a start tag. For <a><b/></a> depth runs 1, 2, 1, 0, and the
// return at 0 leaves the reader on the closing tag of a. A reader error ends the loop early with
// out incomplete, so the caller has to check hasError().
void CityGmlSplitter::copyElement(std::string& out)
{
    int depth = 0;
    do {
        // A text goes on across comments and instructions: the parser must get it whole.
        if ((m_xml.isStartElement() || m_xml.isEndElement()) && !m_text.isEmpty()) {
            const QByteArray utf8 = m_text.toUtf8();
            AppendText(out, utf8.constData(), static_cast<size_t>(utf8.size()));
            m_text.clear();
        }
        switch (m_xml.tokenType()) {
        case QXmlStreamReader::StartElement:
            noteSrsName();
            appendStartTag(out, m_xml);
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            out += "</";
            appendName(out, m_xml.qualifiedName());
            out += '>';
            --depth;
            break;
        case QXmlStreamReader::Characters:
            // Only collected here and written at the next tag: ab<!-- x -->cd arrives as two
            // tokens but goes out as the single text abcd.
            m_text += m_xml.text();
            break;
        default:
            break; // comments, processing instructions
        }
        if (depth == 0) {
            return;
        }
        m_xml.readNext();
    } while (!m_xml.atEnd() && !m_xml.hasError());
}

// False with an empty error means the end, false with a message a failure; document may hold a
// partial batch then and must not be used.
bool CityGmlSplitter::next(size_t maxMembers, std::string& document, size_t& members, std::string& error)
{
    error.clear();
    members = 0;
    document.clear();
    if (m_done) {
        return false;
    }
    document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + m_rootOpen + "\n";
    // A whole file ignores maxMembers and leaves the loop only at the root's end or on an error.
    while (m_wholeFile || members < maxMembers) {
        // Already true on the first call when open() stopped at a member; reading on here would
        // lose that element.
        if (!m_atMember) {
            // To the next member (or, for the whole file, the next element) of the model.
            while (!m_xml.atEnd()) {
                const QXmlStreamReader::TokenType token = m_xml.readNext();
                if (token == QXmlStreamReader::StartElement) {
                    if (isMember(m_xml.name()) || m_wholeFile) {
                        m_atMember = true;
                        break;
                    }
                    m_xml.skipCurrentElement();
                } else if (token == QXmlStreamReader::EndElement) {
                    // The end of the root: whatever follows must still be well formed.
                    while (!m_xml.atEnd()) {
                        m_xml.readNext();
                    }
                    m_done = !m_xml.hasError();
                    break;
                }
            }
            if (m_xml.hasError()) {
                return fail(error);
            }
            // With 64 members and batches of 32, the second call stops before the root's end tag
            // is read; the third gets here with members at 0 and returns false without an error.
            if (!m_atMember) {
                m_done = true;
                break;
            }
        }
        copyElement(document);
        m_atMember = false;
        if (m_xml.hasError()) {
            return fail(error);
        }
        ++members;
    }
    document += m_rootClose + "\n";
    return members > 0;
}

} // namespace fme
