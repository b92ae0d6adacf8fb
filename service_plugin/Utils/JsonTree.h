#pragma once
// A JSON text read once into a compact tree, for readers that take a few members of many records
// (the service's list replies). The rules and results are JsonReader's: a number is a string of
// its characters as written, the lenient forms read the same, and JsonNode::ToVariant gives
// exactly the variant JsonReader::Parse gives for that value.
//
// Members stay in the order of the text; a lookup finds the last member of that name, as the
// variant map keeps the last repeat. On failure the root is the empty container of the top
// level's kind, or a null value for a failed scalar, and Ok() is false.
//
// A tree owns its nodes and texts; nodes are valid while the tree lives and is not modified.
// No shared state: any thread may parse, one thread at a time may read a tree.

#include "service_plugin/ServicePluginExport.h"

#include <QByteArray>
#include <QLatin1String>
#include <QString>
#include <QVariant>

#include <vector>

namespace kvo {

class JsonTree;

// A value of a JsonTree; the default (and a missing member) is a null value.
class YMR_SERVICE_EXPORT JsonNode
{
public:
    JsonNode() = default;

    bool IsArray() const;
    bool IsObject() const;
    // Elements of an array, members of an object; 0 for anything else.
    int Size() const;
    // Element i (0 <= i < Size()) of an array.
    JsonNode At(int i) const;
    // The last member of that name of an object; a null value when absent or not an object.
    JsonNode Member(QLatin1String name) const;
    // The value as JsonReader::Parse gives it; a whole container copies all of it.
    QVariant ToVariant() const;

    struct Data; // the node layout, shared by the tree and its builder

private:
    friend class JsonTree;
    JsonNode(const JsonTree* tree, const Data* data) : m_tree(tree), m_data(data) {}

    const JsonTree* m_tree = nullptr;
    const Data* m_data = nullptr;
};

struct JsonNode::Data
{
    enum Kind : int
    {
        Null,
        False,
        True,
        Text,
        Array,
        Object
    };

    QString text; // a string or number; an object's member name nodes hold the name
    int kind = Null;
    int first = 0; // containers: index of the first child in the tree's nodes
    int count = 0; // containers: elements, or members (each a name node then a value node)
};

class YMR_SERVICE_EXPORT JsonTree
{
public:
    // A null text gives a null root and Ok().
    static JsonTree Parse(const QString& text);
    // The same tree as Parse(QString::fromUtf8(utf8)) for every input. Well-formed UTF-8 is read
    // as it stands; other bytes go through that decode.
    static JsonTree ParseUtf8(const QByteArray& utf8);

    bool Ok() const { return m_ok; }
    JsonNode Root() const;

private:
    friend class JsonNode;
    friend struct JsonTreeBuilder;
    JsonTree() = default;

    std::vector<JsonNode::Data> m_nodes; // children of a container are contiguous
    JsonNode::Data m_root;
    bool m_ok = true;
};

} // namespace kvo
