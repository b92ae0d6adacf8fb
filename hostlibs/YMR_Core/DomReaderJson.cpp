/*
 * Turns JSON text into a Dom by feeding parser events to a builder. Each value event places its
 * value in the innermost open container, and opening or closing a container pushes or pops a
 * level. The tree grows in a local value that replaces the caller's only after the whole text has
 * parsed. The file and wide-text entry points convert to UTF-8 bytes and share that path.
 */
#include "YMR_Core/DomReaderJson.h"

#include "YMR_Core/StringUtils.h"

#include <QFile>

#include <nlohmann/json.hpp>

#include <unordered_map>

namespace kvo {

namespace {

// Builds the tree from nlohmann's event parser, which does not recurse, so the depth check
// here is the only limit and the stack stays flat for any input.
class Builder : public nlohmann::json_sax<nlohmann::json>
{
public:
    explicit Builder(Dom& root) : m_root(root) {}

    bool null() override { return put(Dom()); }
    bool boolean(bool v) override { return put(Dom(v)); }
    bool number_integer(number_integer_t v) override { return put(Dom(static_cast<int64_t>(v))); }
    // Dom's integer constructor decides here: values above INT64_MAX become doubles.
    bool number_unsigned(number_unsigned_t v) override { return put(Dom(static_cast<uint64_t>(v))); }
    bool number_float(number_float_t v, const string_t&) override { return put(Dom(static_cast<double>(v))); }
    bool string(string_t& v) override { return put(Dom(U2W(v))); }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return open(Dom(Dom::Object)); }
    bool start_array(std::size_t) override { return open(Dom(Dom::Array)); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& k) override
    {
        // Kept until the value's event arrives, when place uses it.
        m_key = U2W(k);
        return true;
    }
    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& e) override
    {
        // Returning false from an event stops the parser, and the stored message reaches the
        // caller.
        m_error = L"JSON syntax error at byte " + std::to_wstring(position) + L": " + U2W(e.what());
        return false;
    }

    const std::wstring& error() const { return m_error; }

private:
    struct Level
    {
        // Points into the tree. It stays valid while the level is open, because only the innermost
        // container grows and its ancestors' vectors do not change.
        Dom* node;
        std::unordered_map<std::wstring, size_t> keys; // objects only: member index of a key
    };

    Dom* place(Dom&& value)
    {
        // An empty stack means this is the document's top value, which need not be a container.
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Level& top = m_stack.back();
        if (top.node->isArray()) {
            return &top.node->append(std::move(value));
        }
        const auto found = top.keys.find(m_key);
        // A repeated key overwrites in place: {"a":1,"b":2,"a":3} ends with a = 3 before b = 2.
        if (found != top.keys.end()) {
            Dom& slot = (*top.node)[found->second];
            slot = std::move(value);
            return &slot;
        }
        // The size before adding is the index the new member will get, so this must come before
        // the insertion.
        top.keys.emplace(m_key, top.node->size());
        Dom& slot = (*top.node)[m_key];
        slot = std::move(value);
        return &slot;
    }

    bool put(Dom&& value)
    {
        place(std::move(value));
        return true;
    }

    bool open(Dom&& container)
    {
        // With 256 levels already open, the next container is refused.
        if (static_cast<int>(m_stack.size()) >= DomReaderJson::MaxDepth) {
            m_error = L"JSON nested deeper than " + std::to_wstring(DomReaderJson::MaxDepth) + L" levels";
            return false;
        }
        // Placed before its level is pushed, so it lands in the parent under the current key; keys
        // inside it may then overwrite m_key.
        Dom* node = place(std::move(container));
        m_stack.push_back({node, {}});
        return true;
    }

    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    Dom& m_root;
    std::vector<Level> m_stack;
    std::wstring m_key;
    std::wstring m_error;
};

} // namespace

bool DomReaderJson::FromString(const std::string& utf8, Dom& dom, std::wstring* error)
{
    std::string_view text(utf8);
    if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text.remove_prefix(3);
    }
    Dom result;
    Builder builder(result);
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text, &builder);
    } catch (const std::exception&) {
        // An exception leaves no message in the builder, so the general text below is used.
        ok = false;
    }
    if (!ok) {
        if (error) {
            *error = builder.error().empty() ? std::wstring(L"JSON could not be parsed") : builder.error();
        }
        return false;
    }
    dom = std::move(result);
    return true;
}

bool DomReaderJson::FromString(const std::wstring& text, Dom& dom, std::wstring* error)
{
    return FromString(W2U(text), dom, error);
}

bool DomReaderJson::FromFilename(const std::wstring& path, Dom& dom, std::wstring* error)
{
    QFile file(toQ(path));
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = L"cannot read " + path + L": " + fromQ(file.errorString());
        }
        return false;
    }
    return FromString(file.readAll().toStdString(), dom, error);
}

} // namespace kvo
