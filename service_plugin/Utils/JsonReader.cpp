#include "service_plugin/Utils/JsonReader.h"

#include "service_plugin/Utils/JsonScanner.h"

#include <QVariantList>
#include <QVariantMap>

#include <vector>

namespace kvo {

namespace {

// Collects values, and the names of open objects' members, on stacks; a closed container takes
// its children off them.
struct VariantBuilder
{
    std::vector<QVariant> stack;
    std::vector<QString> names;

    size_t Mark() const { return stack.size(); }
    void Text(QString text) { stack.emplace_back(std::move(text)); }
    void Bool(bool value) { stack.emplace_back(value); }
    void Null() { stack.emplace_back(); }
    void Name(QString name) { names.push_back(std::move(name)); }

    void CloseArray(size_t mark)
    {
        QVariantList list;
        list.reserve(static_cast<int>(stack.size() - mark));
        for (size_t i = mark; i < stack.size(); ++i) {
            list.append(stack[i]);
        }
        Replace(mark, list);
    }

    // Its values from mark on; their names are the last as many on the names' stack.
    void CloseObject(size_t mark)
    {
        QVariantMap map;
        const size_t first = names.size() - (stack.size() - mark);
        for (size_t i = mark, n = first; i < stack.size(); ++i, ++n) {
            map.insert(names[n], stack[i]);
        }
        names.resize(first);
        Replace(mark, map);
    }

    void Replace(size_t mark, QVariant container)
    {
        stack.resize(mark);
        stack.push_back(std::move(container));
    }
};

} // namespace

QVariant JsonReader::Parse(const QString& text, bool& ok)
{
    ok = true;
    if (text.isNull()) {
        return QVariant();
    }
    const auto* data = reinterpret_cast<const ushort*>(text.constData());
    VariantBuilder builder;
    jsonscan::JsonScanner<jsonscan::Utf16Units, VariantBuilder> scanner(data, text.size(), builder);
    if (scanner.Value()) {
        return std::move(builder.stack.back());
    }
    // A failure anywhere leaves the empty container of the top level, or an invalid variant.
    ok = false;
    switch (jsonscan::TopLevel(data, text.size())) {
    case '{':
        return QVariantMap();
    case '[':
        return QVariantList();
    default:
        return QVariant();
    }
}

QVariant JsonReader::Parse(const QString& text)
{
    bool ok = true;
    return Parse(text, ok);
}

} // namespace kvo
