#pragma once
// The scan behind JsonReader and JsonTree, for their sources only: one pass over the code units
// of a JSON text (UTF-16, or well-formed UTF-8) under JsonReader's lenient rules, handing values
// to a sink that builds the result. A sink provides:
//   size_t Mark() const;                      where the next value will go
//   void Text(QString), Bool(bool), Null();   a value
//   void Name(QString);                       a member's name, given just before its value
//   void CloseArray(size_t mark), CloseObject(size_t mark);   what came from mark on are its
//                                             elements, or its names and values in turn

#include "service_plugin/Utils/JsonReader.h"
#include "service_plugin/Utils/Utf8Text.h"

#include <QString>

#include <cstring>
#include <string>
#include <vector>

namespace kvo {
namespace jsonscan {

// What the scanner needs of its code units: UTF-16 from a QString, or the bytes of well-formed
// UTF-8. The units that matter to the grammar are ASCII in both, and in UTF-8 an ASCII byte is
// never part of a longer sequence, so the same scan serves both.
struct Utf16Units
{
    using Unit = ushort;
    using Key = std::u16string;

    static QString Text(const ushort* data, int size)
    {
        return QString(reinterpret_cast<const QChar*>(data), size);
    }
    static Key MakeKey(const ushort*, int) { return Key(); }
    static bool Digits(const ushort* data, QString& out)
    {
        out = Text(data, 4);
        return true;
    }
    static bool Droppable(ushort) { return true; }
    static bool Same(const QString& text, const Key&, const ushort* data, int size)
    {
        return text.size() == size && std::memcmp(text.constData(), data, size * sizeof(ushort)) == 0;
    }
};

struct Utf8Units
{
    using Unit = uchar;
    using Key = std::string;

    static QString Text(const uchar* data, int size)
    {
        return Utf8Text::Decode(reinterpret_cast<const char*>(data), size);
    }
    // The bytes a text was made from: a UTF-16 text cannot be compared with them directly.
    static Key MakeKey(const uchar* data, int size) { return Key(reinterpret_cast<const char*>(data), size); }
    // "\u" takes four UTF-16 units, and an unknown escape drops one: the same bytes only when ASCII.
    static bool Digits(const uchar* data, QString& out)
    {
        for (int i = 0; i < 4; ++i) {
            if (data[i] >= 0x80) {
                return false;
            }
        }
        out = QString::fromLatin1(reinterpret_cast<const char*>(data), 4);
        return true;
    }
    static bool Droppable(uchar c) { return c < 0x80; }
    static bool Same(const QString&, const Key& key, const uchar* data, int size)
    {
        return static_cast<int>(key.size()) == size && std::memcmp(key.data(), data, size) == 0;
    }
};

// Member names, and many short values (ids, group names, dates, users), repeat in every record
// of a list reply; sharing one QString per distinct text keeps the tree's memory near the text
// size and saves an allocation per repeat. Bounded so that unique texts cannot grow it.
template <typename Units> class JsonTextCache
{
    using Unit = typename Units::Unit;

public:
    JsonTextCache() : m_slots(256) {}

    // The shared text, or nullptr when it is not cached and the cache is full.
    const QString* Get(const Unit* data, int size)
    {
        const uint hash = Hash(data, size);
        if (m_count * 2 >= static_cast<int>(m_slots.size()) && !Grow()) {
            Slot* slot = Find(data, size, hash);
            return slot->text.isNull() ? nullptr : &slot->text;
        }
        Slot* slot = Find(data, size, hash);
        if (slot->text.isNull()) {
            slot->text = Units::Text(data, size);
            slot->key = Units::MakeKey(data, size);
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
        typename Units::Key key;
        uint hash = 0;
    };

    // FNV-1a over the units: inline and good enough for short texts.
    static uint Hash(const Unit* data, int size)
    {
        uint hash = 2166136261u;
        for (int i = 0; i < size; ++i) {
            hash = (hash ^ data[i]) * 16777619u;
        }
        return hash;
    }

    // The slot holding the text, or the free slot where it belongs.
    Slot* Find(const Unit* data, int size, uint hash)
    {
        const size_t mask = m_slots.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            Slot& slot = m_slots[i];
            if (slot.text.isNull() || (slot.hash == hash && Units::Same(slot.text, slot.key, data, size))) {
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

// Scans the units of the text once. Each reader looks at the next non-blank unit itself, so no
// token is scanned twice; the outcome is that of the token scan (none, a structural character, a
// string, a number or a literal) on which the lenient rules are built. Values go to the sink in
// the order of the text, a member's name before its value; a closed container gets the sink's
// mark from before its first child.
//
// From UTF-8 a few forms count UTF-16 units (the four after "\u", the one unit an unknown escape
// drops); when such a unit is not ASCII the scan stops and asks for the decoded text instead.
template <typename Units, typename Sink> class JsonScanner
{
    using Unit = typename Units::Unit;

public:
    JsonScanner(const Unit* data, int size, Sink& sink) : m_data(data), m_size(size), m_sink(sink) {}

    bool Value()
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
            m_sink.Text(std::move(s));
            return true;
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
            m_sink.Bool(true);
            return true;
        }
        if (LiteralAt("false", 5)) {
            m_pos += 5;
            m_sink.Bool(false);
            return true;
        }
        if (LiteralAt("null", 4)) {
            m_pos += 4;
            m_sink.Null();
            return true;
        }
        return Fail(); // a closing bracket, colon, comma or unrecognised character
    }

    bool NeedsDecoded() const { return m_redo; }

private:
    bool Fail()
    {
        m_ok = false;
        return false;
    }

    // The scan cannot tell the result from the units; the caller reads the decoded text.
    bool AskDecoded()
    {
        m_redo = true;
        return Fail();
    }

    bool Push(QString text)
    {
        m_sink.Text(std::move(text));
        return true;
    }

    bool PushName(QString name)
    {
        m_sink.Name(std::move(name));
        return true;
    }

    // Moves past blanks; false at the end of the text.
    bool SkipBlanks()
    {
        while (m_pos < m_size) {
            const Unit c = m_data[m_pos];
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
            if (m_data[m_pos + i] != static_cast<Unit>(word[i])) {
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
        const Unit c = m_data[m_pos];
        return (c >= '0' && c <= '9') || LiteralAt("true", 4) || LiteralAt("false", 5) ||
               LiteralAt("null", 4);
    }

    // Texts up to this length are shared through the cache.
    static constexpr int SharedLength = 32;

    QString Shared(const Unit* data, int size)
    {
        if (size <= SharedLength) {
            if (const QString* shared = m_texts.Get(data, size)) {
                return *shared;
            }
        }
        return Units::Text(data, size);
    }

    // Moves past the units of a string up to its closing quotation mark or first backslash;
    // returns the position it stopped at (m_size when neither comes).
    int ScanPlain() const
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
        out = Units::Text(m_data + m_pos, end - m_pos);
        m_pos = end;
        for (;;) {
            if (m_pos >= m_size) {
                return false;
            }
            if (m_data[m_pos++] == '"') {
                return true;
            }
            // At a backslash.
            if (m_pos >= m_size) {
                return false;
            }
            const Unit escaped = m_data[m_pos++];
            switch (escaped) {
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
                QString digits;
                if (!Units::Digits(m_data + m_pos, digits)) {
                    return AskDecoded();
                }
                // Not a hexadecimal number reads as 0; the low 16 bits make one UTF-16 unit.
                out += QChar(static_cast<ushort>(digits.toUInt(nullptr, 16) & 0xFFFF));
                m_pos += 4;
                break;
            }
            default:
                if (!Units::Droppable(escaped)) {
                    return AskDecoded();
                }
                break; // an unknown escape is dropped with its backslash
            }
            const int run = ScanPlain();
            out += Units::Text(m_data + m_pos, run - m_pos);
            m_pos = run;
        }
    }

    // A member name; the previous object at the same depth usually had the same name at the same
    // place, so that name is tried before the cache.
    bool ReadName(size_t index)
    {
        ++m_pos;
        const int end = ScanPlain();
        if (end >= m_size || m_data[end] != '"') {
            QString name;
            if (!ReadEscaped(name, end)) {
                return false;
            }
            return PushName(std::move(name));
        }
        const int size = end - m_pos;
        const Unit* data = m_data + m_pos;
        m_pos = end + 1;
        std::vector<Hint>& previous = m_names[m_depth - 1];
        if (index < previous.size()) {
            const Hint& hint = previous[index];
            if (Units::Same(hint.text, hint.key, data, size)) {
                return PushName(hint.text);
            }
        } else {
            previous.resize(index + 1);
        }
        previous[index].text = Shared(data, size);
        previous[index].key = Units::MakeKey(data, size);
        return PushName(previous[index].text);
    }

    bool ReadNumber()
    {
        const int start = m_pos;
        while (m_pos < m_size) {
            const Unit c = m_data[m_pos];
            if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E')) {
                break;
            }
            ++m_pos;
        }
        return Push(Shared(m_data + start, m_pos - start));
    }

    bool Enter()
    {
        if (++m_depth > JsonReader::MaxDepth) {
            --m_depth;
            return Fail();
        }
        if (static_cast<int>(m_names.size()) < m_depth) {
            m_names.resize(m_depth);
        }
        return true;
    }

    bool ReadObject()
    {
        ++m_pos;
        if (!Enter()) {
            return false;
        }
        const size_t base = m_sink.Mark();
        for (size_t index = 0;; ++index) {
            if (!SkipBlanks()) {
                return Fail();
            }
            const Unit c = m_data[m_pos];
            if (c == ',') {
                ++m_pos;
                continue;
            }
            if (c == '}') {
                ++m_pos;
                --m_depth;
                m_sink.CloseObject(base);
                return true;
            }
            // Any other token opens the name: its first character is taken as the quotation mark.
            if (!AtToken() || !ReadName(index)) {
                return Fail();
            }
            if (!SkipBlanks() || m_data[m_pos] != ':') {
                return Fail();
            }
            ++m_pos;
            if (!Value()) {
                return false;
            }
        }
    }

    bool ReadArray()
    {
        ++m_pos;
        if (!Enter()) {
            return false;
        }
        const size_t base = m_sink.Mark();
        for (;;) {
            if (!SkipBlanks()) {
                return Fail();
            }
            const Unit c = m_data[m_pos];
            if (c == ',') {
                ++m_pos;
                continue;
            }
            if (c == ']') {
                ++m_pos;
                --m_depth;
                m_sink.CloseArray(base);
                return true;
            }
            if (!Value()) {
                return false;
            }
        }
    }

    struct Hint
    {
        QString text;
        typename Units::Key key;
    };

    const Unit* m_data;
    int m_size;
    Sink& m_sink;
    int m_pos = 0;
    int m_depth = 0;
    bool m_ok = true;
    bool m_redo = false;
    JsonTextCache<Units> m_texts;
    std::vector<std::vector<Hint>> m_names; // per depth: the member names of the last object
};

// The kind of the top level a failed scan leaves empty: '{', '[' or 0 for a scalar.
template <typename Unit> int TopLevel(const Unit* data, int size)
{
    int start = 0;
    while (start < size &&
           (data[start] == ' ' || data[start] == '\t' || data[start] == '\n' || data[start] == '\r')) {
        ++start;
    }
    return start < size && (data[start] == '{' || data[start] == '[') ? data[start] : 0;
}

} // namespace jsonscan
} // namespace kvo
