#include "service_plugin/Utils/JsonReader.h"

#include <QVariantList>
#include <QVariantMap>

#include <cstring>
#include <vector>

namespace kvo {

namespace {

// Member names, and many short values (ids, group names, dates, users), repeat in every record
// of a list reply; sharing one QString per distinct text keeps the tree's memory near the text
// size and saves an allocation per repeat. Bounded so that unique texts cannot grow it.
class TextCache
{
public:
    TextCache() : m_slots(256) {}

    // The shared text, or nullptr when it is not cached and the cache is full.
    const QString* Get(const ushort* data, int size)
    {
        const uint hash = Hash(data, size);
        if (m_count * 2 >= static_cast<int>(m_slots.size()) && !Grow()) {
            Slot* slot = Find(data, size, hash);
            return slot->text.isNull() ? nullptr : &slot->text;
        }
        Slot* slot = Find(data, size, hash);
        if (slot->text.isNull()) {
            slot->text = QString(reinterpret_cast<const QChar*>(data), size);
            slot->hash = hash;
            ++m_count;
        }
        return &slot->text;
    }

private:
    static constexpr size_t MaxSlots = 8192;

    struct Slot
    {
        QString text; // null when free
        uint hash = 0;
    };

    // FNV-1a over the UTF-16 units: inline and good enough for short texts.
    static uint Hash(const ushort* data, int size)
    {
        uint hash = 2166136261u;
        for (int i = 0; i < size; ++i) {
            hash = (hash ^ data[i]) * 16777619u;
        }
        return hash;
    }

    // The slot holding the text, or the free slot where it belongs.
    Slot* Find(const ushort* data, int size, uint hash)
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (slot.text.isNull() ||
                (slot.hash == hash && slot.text.size() == size &&
                 std::memcmp(slot.text.constData(), data, size * sizeof(ushort)) == 0)) {
                return &slot;
            }
        }
    }

    bool Grow()
    {
        if (m_slots.size() >= MaxSlots) {
            return false;
        }
        std::vector<Slot> old(m_slots.size() * 2);
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (Slot& s : old) {
            if (!s.text.isNull()) {
                size_t i = s.hash & mask;
                while (!m_slots[i].text.isNull()) {
                    i = (i + 1) & mask;
                }
                m_slots[i] = std::move(s);
            }
        }
        return true;
    }

    std::vector<Slot> m_slots; // size a power of two
    int m_count = 0;
};

// Scans the UTF-16 units of the text directly. Each reader looks at the next non-blank unit
// itself, so no token is scanned twice; the outcome is that of the token scan (none, a
// structural character, a string, a number or a literal) on which the lenient rules are built.
class Reader
{
public:
    explicit Reader(const QString& text)
        : m_text(text), m_data(reinterpret_cast<const ushort*>(text.constData())), m_size(text.size())
    {
    }

    QVariant Value()
    {
        if (!SkipBlanks()) {
            return Fail();
        }
        switch (m_data[m_pos]) {
        case '"': {
            QString s;
            if (!ReadString(s)) {
                return Fail();
            }
            return s;
        }
        case '{':
            return ReadObject();
        case '[':
            return ReadArray();
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            return ReadNumber();
        default:
            break;
        }
        if (LiteralAt("true", 4)) {
            m_pos += 4;
            return true;
        }
        if (LiteralAt("false", 5)) {
            m_pos += 5;
            return false;
        }
        if (LiteralAt("null", 4)) {
            m_pos += 4;
            return QVariant();
        }
        return Fail(); // a closing bracket, colon, comma or unrecognised character
    }

    bool Ok() const { return m_ok; }

private:
    QVariant Fail()
    {
        m_ok = false;
        return QVariant();
    }

    // Moves past blanks; false at the end of the text.
    bool SkipBlanks()
    {
        while (m_pos < m_size) {
            const ushort c = m_data[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return true;
            }
            ++m_pos;
        }
        return false;
    }

    bool LiteralAt(const char* word, int length) const
    {
        if (m_size - m_pos < length) {
            return false;
        }
        for (int i = 0; i < length; ++i) {
            if (m_data[m_pos + i] != static_cast<ushort>(word[i])) {
                return false;
            }
        }
        return true;
    }

    // Whether the token scan finds anything but none at the (non-blank) position.
    bool AtToken() const
    {
        switch (m_data[m_pos]) {
        case '{':
        case '}':
        case '[':
        case ']':
        case ':':
        case ',':
        case '"':
        case '-':
            return true;
        default:
            break;
        }
        const ushort c = m_data[m_pos];
        return (c >= '0' && c <= '9') || LiteralAt("true", 4) || LiteralAt("false", 5) ||
               LiteralAt("null", 4);
    }

    // Texts up to this length are shared through the cache.
    static constexpr int SharedLength = 32;

    QString Shared(const ushort* data, int size)
    {
        if (size <= SharedLength) {
            if (const QString* shared = m_texts.Get(data, size)) {
                return *shared;
            }
        }
        return QString(reinterpret_cast<const QChar*>(data), size);
    }

    // Moves past the units of a string up to its closing quotation mark or first backslash;
    // returns the position it stopped at (m_size when neither comes).
    int ScanPlain()
    {
        int pos = m_pos;
        while (pos < m_size && m_data[pos] != '"' && m_data[pos] != '\\') {
            ++pos;
        }
        return pos;
    }

    // At a (non-blank) character taken as the opening quotation mark, whatever it is.
    bool ReadString(QString& out)
    {
        ++m_pos;
        const int end = ScanPlain();
        if (end < m_size && m_data[end] == '"') {
            out = Shared(m_data + m_pos, end - m_pos);
            m_pos = end + 1;
            return true;
        }
        return ReadEscaped(out, end);
    }

    // The rest of a string from its first backslash at `end` (or the end of the text).
    bool ReadEscaped(QString& out, int end)
    {
        if (end >= m_size) {
            m_pos = end;
            return false;
        }
        out = QString(reinterpret_cast<const QChar*>(m_data + m_pos), end - m_pos);
        m_pos = end;
        while (m_pos < m_size) {
            const ushort c = m_data[m_pos++];
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                out += QChar(c);
                continue;
            }
            if (m_pos >= m_size) {
                return false;
            }
            switch (m_data[m_pos++]) {
            case '"':
                out += QLatin1Char('"');
                break;
            case '\\':
                out += QLatin1Char('\\');
                break;
            case '/':
                out += QLatin1Char('/');
                break;
            case 'b':
                out += QChar(0x0008);
                break;
            case 'f':
                out += QChar(0x000C);
                break;
            case 'n':
                out += QChar(0x000A);
                break;
            case 'r':
                out += QChar(0x000D);
                break;
            case 't':
                out += QChar(0x0009);
                break;
            case 'u': {
                if (m_size - m_pos < 4) {
                    return false;
                }
                // Not a hexadecimal number reads as 0; the low 16 bits make one UTF-16 unit.
                const QChar* digits = reinterpret_cast<const QChar*>(m_data + m_pos);
                const uint unit = QString::fromRawData(digits, 4).toUInt(nullptr, 16);
                out += QChar(static_cast<ushort>(unit & 0xFFFF));
                m_pos += 4;
                break;
            }
            default:
                break; // an unknown escape is dropped with its backslash
            }
        }
        return false;
    }

    // A member name; the previous object at the same depth usually had the same name at the same
    // place, so that name is tried before the cache.
    bool ReadName(std::vector<QString>& previous, size_t index, QString& out)
    {
        ++m_pos;
        const int end = ScanPlain();
        if (end >= m_size || m_data[end] != '"') {
            return ReadEscaped(out, end);
        }
        const int size = end - m_pos;
        if (index < previous.size()) {
            const QString& hint = previous[index];
            if (hint.size() == size &&
                std::memcmp(hint.constData(), m_data + m_pos, size * sizeof(ushort)) == 0) {
                out = hint;
                m_pos = end + 1;
                return true;
            }
        } else {
            previous.resize(index + 1);
        }
        out = Shared(m_data + m_pos, size);
        previous[index] = out;
        m_pos = end + 1;
        return true;
    }

    QVariant ReadNumber()
    {
        const int start = m_pos;
        while (m_pos < m_size) {
            const ushort c = m_data[m_pos];
            if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) {
                break;
            }
            ++m_pos;
        }
        return Shared(m_data + start, m_pos - start);
    }

    bool Enter()
    {
        if (++m_depth > JsonReader::MaxDepth) {
            m_ok = false;
            --m_depth;
            return false;
        }
        if (static_cast<int>(m_names.size()) < m_depth) {
            m_names.resize(m_depth);
        }
        return true;
    }

    QVariant ReadObject()
    {
        ++m_pos;
        if (!Enter()) {
            return QVariantMap();
        }
        QVariantMap map;
        for (size_t index = 0;; ++index) {
            if (!SkipBlanks()) {
                return FailLeave<QVariantMap>();
            }
            const ushort c = m_data[m_pos];
            if (c == ',') {
                ++m_pos;
                continue;
            }
            if (c == '}') {
                ++m_pos;
                return Leave(map);
            }
            // Any other token opens the name: its first character is taken as the quotation mark.
            QString name;
            // Looked up each time: deeper levels may grow m_names.
            if (!AtToken() || !ReadName(m_names[m_depth - 1], index, name)) {
                return FailLeave<QVariantMap>();
            }
            if (!SkipBlanks() || m_data[m_pos] != ':') {
                return FailLeave<QVariantMap>();
            }
            ++m_pos;
            const QVariant value = Value();
            if (!m_ok) {
                return FailLeave<QVariantMap>();
            }
            map.insert(name, value);
        }
    }

    QVariant ReadArray()
    {
        ++m_pos;
        if (!Enter()) {
            return QVariantList();
        }
        QVariantList list;
        for (;;) {
            if (!SkipBlanks()) {
                return FailLeave<QVariantList>();
            }
            const ushort c = m_data[m_pos];
            if (c == ',') {
                ++m_pos;
                continue;
            }
            if (c == ']') {
                ++m_pos;
                return Leave(list);
            }
            const QVariant value = Value();
            if (!m_ok) {
                return FailLeave<QVariantList>();
            }
            list.append(value);
        }
    }

    // The depth follows the recursion; a failure at any level empties this one.
    template <typename Container> QVariant Leave(const Container& result)
    {
        --m_depth;
        return result;
    }
    template <typename Container> QVariant FailLeave()
    {
        m_ok = false;
        --m_depth;
        return Container();
    }

    const QString m_text; // keeps the data alive for the whole read
    const ushort* m_data;
    int m_size;
    int m_pos = 0;
    int m_depth = 0;
    bool m_ok = true;
    TextCache m_texts;
    std::vector<std::vector<QString>> m_names; // per depth: the member names of the last object
};

} // namespace

QVariant JsonReader::Parse(const QString& text, bool& ok)
{
    ok = true;
    if (text.isNull()) {
        return QVariant();
    }
    Reader reader(text);
    QVariant result = reader.Value();
    ok = reader.Ok();
    return result;
}

QVariant JsonReader::Parse(const QString& text)
{
    bool ok = true;
    return Parse(text, ok);
}

} // namespace kvo
