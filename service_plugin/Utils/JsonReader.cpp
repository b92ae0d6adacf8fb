#include "service_plugin/Utils/JsonReader.h"

#include <QHash>
#include <QStringView>

#include <vector>

namespace kvo {

namespace {

enum class Token
{
    None,
    ObjectOpen,
    ObjectClose,
    ArrayOpen,
    ArrayClose,
    Colon,
    Comma,
    String,
    Number,
    True,
    False,
    Null
};

// Member names, and many short values (ids, group names, dates, users), repeat in every record
// of a list reply; sharing one QString per distinct text keeps the tree's memory near the text
// size and saves an allocation per repeat. Bounded so that unique texts cannot grow it.
class TextCache
{
public:
    TextCache() : m_slots(256) {}

    // The shared text of the name, or nullptr when it is not cached and the cache is full.
    const QString* Get(const QChar* data, int size)
    {
        if (m_count * 2 >= static_cast<int>(m_slots.size()) && !Grow()) {
            return Find(data, size);
        }
        const size_t mask = m_slots.size() - 1;
        for (size_t i = qHash(QStringView(data, size)) & mask;; i = (i + 1) & mask) {
            QString& slot = m_slots[i];
            if (slot.isNull()) {
                slot = QString(data, size);
                ++m_count;
                return &slot;
            }
            if (QStringView(slot) == QStringView(data, size)) {
                return &slot;
            }
        }
    }

private:
    static constexpr size_t MaxSlots = 8192;

    const QString* Find(const QChar* data, int size) const
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = qHash(QStringView(data, size)) & mask; !m_slots[i].isNull(); i = (i + 1) & mask) {
            if (QStringView(m_slots[i]) == QStringView(data, size)) {
                return &m_slots[i];
            }
        }
        return nullptr;
    }

    bool Grow()
    {
        if (m_slots.size() >= MaxSlots) {
            return false;
        }
        std::vector<QString> old(m_slots.size() * 2);
        old.swap(m_slots);
        const size_t mask = m_slots.size() - 1;
        for (QString& s : old) {
            if (!s.isNull()) {
                size_t i = qHash(QStringView(s)) & mask;
                while (!m_slots[i].isNull()) {
                    i = (i + 1) & mask;
                }
                m_slots[i] = std::move(s);
            }
        }
        return true;
    }

    std::vector<QString> m_slots; // size a power of two; null slots are free
    int m_count = 0;
};

class Reader
{
public:
    explicit Reader(const QString& text) : m_text(text), m_data(text.constData()), m_size(text.size()) {}

    QVariant Value()
    {
        switch (Peek()) {
        case Token::String: {
            QString s;
            if (!ReadString(s)) {
                return Fail();
            }
            return s;
        }
        case Token::Number:
            return ReadNumber();
        case Token::ObjectOpen:
            return ReadObject();
        case Token::ArrayOpen:
            return ReadArray();
        case Token::True:
            Scan();
            return true;
        case Token::False:
            Scan();
            return false;
        case Token::Null:
            Scan();
            return QVariant();
        default:
            return Fail();
        }
    }

    bool Ok() const { return m_ok; }

private:
    QVariant Fail()
    {
        m_ok = false;
        return QVariant();
    }

    void SkipBlanks()
    {
        while (m_pos < m_size) {
            const ushort c = m_data[m_pos].unicode();
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r') {
                return;
            }
            ++m_pos;
        }
    }

    bool LiteralAt(const char* word, int length) const
    {
        if (m_size - m_pos < length) {
            return false;
        }
        for (int i = 0; i < length; ++i) {
            if (m_data[m_pos + i].unicode() != static_cast<ushort>(word[i])) {
                return false;
            }
        }
        return true;
    }

    Token Scan()
    {
        SkipBlanks();
        if (m_pos >= m_size) {
            return Token::None;
        }
        const ushort c = m_data[m_pos++].unicode();
        switch (c) {
        case '{':
            return Token::ObjectOpen;
        case '}':
            return Token::ObjectClose;
        case '[':
            return Token::ArrayOpen;
        case ']':
            return Token::ArrayClose;
        case ':':
            return Token::Colon;
        case ',':
            return Token::Comma;
        case '"':
            return Token::String;
        default:
            break;
        }
        if (c == '-' || (c >= '0' && c <= '9')) {
            return Token::Number;
        }
        --m_pos;
        if (LiteralAt("true", 4)) {
            m_pos += 4;
            return Token::True;
        }
        if (LiteralAt("false", 5)) {
            m_pos += 5;
            return Token::False;
        }
        if (LiteralAt("null", 4)) {
            m_pos += 4;
            return Token::Null;
        }
        return Token::None;
    }

    Token Peek()
    {
        const int saved = m_pos;
        const Token token = Scan();
        m_pos = saved;
        return token;
    }

    // Texts up to this length are shared through the cache.
    static constexpr int SharedLength = 32;

    QString Shared(const QChar* data, int size)
    {
        if (size <= SharedLength) {
            if (const QString* shared = m_texts.Get(data, size)) {
                return *shared;
            }
        }
        return QString(data, size);
    }

    // Skips blanks and passes over one character as the opening quotation mark, whatever it is.
    bool ReadString(QString& out)
    {
        SkipBlanks();
        ++m_pos;
        const int start = m_pos;
        while (m_pos < m_size) {
            const ushort c = m_data[m_pos].unicode();
            if (c == '"') {
                const int size = m_pos - start;
                ++m_pos;
                out = Shared(m_data + start, size);
                return true;
            }
            if (c == '\\') {
                break;
            }
            ++m_pos;
        }
        if (m_pos >= m_size) {
            return false;
        }
        out = QString(m_data + start, m_pos - start);
        while (m_pos < m_size) {
            const QChar ch = m_data[m_pos++];
            if (ch == QLatin1Char('"')) {
                return true;
            }
            if (ch != QLatin1Char('\\')) {
                out += ch;
                continue;
            }
            if (m_pos >= m_size) {
                return false;
            }
            switch (m_data[m_pos++].unicode()) {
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
                const uint unit = QString::fromRawData(m_data + m_pos, 4).toUInt(nullptr, 16);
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

    QVariant ReadNumber()
    {
        SkipBlanks();
        const int start = m_pos;
        while (m_pos < m_size) {
            const ushort c = m_data[m_pos].unicode();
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
            return false;
        }
        return true;
    }

    QVariant ReadObject()
    {
        Scan();
        if (!Enter()) {
            --m_depth;
            return QVariantMap();
        }
        QVariantMap map;
        for (;;) {
            const int saved = m_pos;
            const Token token = Scan();
            if (token == Token::None) {
                return FailLeave<QVariantMap>();
            }
            if (token == Token::Comma) {
                continue;
            }
            if (token == Token::ObjectClose) {
                return Leave(map);
            }
            m_pos = saved;
            QString name;
            if (!ReadString(name)) {
                return FailLeave<QVariantMap>();
            }
            if (Scan() != Token::Colon) {
                return FailLeave<QVariantMap>();
            }
            QVariant value = Value();
            if (!m_ok) {
                return FailLeave<QVariantMap>();
            }
            map.insert(name, value);
        }
    }

    QVariant ReadArray()
    {
        Scan();
        if (!Enter()) {
            --m_depth;
            return QVariantList();
        }
        QVariantList list;
        for (;;) {
            const Token token = Peek();
            if (token == Token::None) {
                return FailLeave<QVariantList>();
            }
            if (token == Token::Comma || token == Token::ArrayClose) {
                Scan();
                if (token == Token::ArrayClose) {
                    return Leave(list);
                }
                continue;
            }
            QVariant value = Value();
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
    const QChar* m_data;
    int m_size;
    int m_pos = 0;
    int m_depth = 0;
    bool m_ok = true;
    TextCache m_texts;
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
