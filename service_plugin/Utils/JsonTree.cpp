/*
 * Reads JSON into a flat node array by running the shared scanner with a builder as its sink.
 * Values wait on the builder's stack until their container closes, then move together into the
 * tree's nodes, so inner containers are stored before outer ones and the root stays apart from the
 * array. Node handles only point into the tree; lookups and conversion to variants walk it by
 * index.
 */
#include "service_plugin/Utils/JsonTree.h"

#include "service_plugin/Utils/JsonScanner.h"
#include "service_plugin/Utils/Utf8Text.h"

#include <QVariantList>
#include <QVariantMap>

namespace kvo {

namespace {
using TreeNode = JsonNode::Data;
} // namespace

// Collects values on a stack; a closed container moves its children into the tree's nodes, so
// that they are contiguous.
struct JsonTreeBuilder
{
    JsonTree& tree;
    std::vector<TreeNode> stack;

    size_t Mark() const { return stack.size(); }
    void Text(QString text) { Push(TreeNode::Text).text = std::move(text); }
    void Name(QString name) { Text(std::move(name)); }
    void Bool(bool value) { Push(value ? TreeNode::True : TreeNode::False); }
    void Null() { Push(TreeNode::Null); }
    void CloseArray(size_t mark) { Close(TreeNode::Array, mark, stack.size() - mark); }
    // Names are pushed as nodes too, so {"a":1} leaves two nodes above mark but counts as one
    // member.
    void CloseObject(size_t mark) { Close(TreeNode::Object, mark, (stack.size() - mark) / 2); }

    TreeNode& Push(int kind)
    {
        stack.emplace_back();
        stack.back().kind = kind;
        return stack.back();
    }

    void Close(int kind, size_t mark, size_t count)
    {
        std::vector<TreeNode>& nodes = tree.m_nodes;
        TreeNode container;
        container.kind = kind;
        // Children are found by index, which stays right when the vector grows. For [1,[2]] the
        // inner array closes first and gets first 0, count 1; the outer one then gets first 1,
        // count 2.
        container.first = static_cast<int>(nodes.size());
        container.count = static_cast<int>(count);
        nodes.insert(nodes.end(), std::make_move_iterator(stack.begin() + mark),
                     std::make_move_iterator(stack.end()));
        stack.resize(mark);
        stack.push_back(std::move(container));
    }

    template <typename Units> static JsonTree Build(const typename Units::Unit* data, int size, bool& redo)
    {
        JsonTree tree;
        // Growing the nodes step by step touches a fresh block each time, and first touches of
        // pages cost more than the whole scan; list replies hold a node per 15 to 20 units of
        // text, and pages reserved but never used cost nothing.
        tree.m_nodes.reserve(size / 8);
        JsonTreeBuilder builder{tree, {}};
        jsonscan::JsonScanner<Units, JsonTreeBuilder> scanner(data, size, builder);
        if (scanner.Value()) {
            // After success the stack holds just the top-level value, since each closed container
            // replaced its children with one node.
            tree.m_root = std::move(builder.stack.back());
            return tree;
        }
        redo = scanner.NeedsDecoded();
        // A failure anywhere leaves the empty container of the top level, or a null scalar.
        tree.m_ok = false;
        // Containers closed before the failure have already stored their children here; the
        // emptied root refers to none of them, so they are dropped.
        tree.m_nodes.clear();
        tree.m_nodes.shrink_to_fit();
        const int top = jsonscan::TopLevel(data, size);
        tree.m_root.kind = top == '{' ? TreeNode::Object : top == '[' ? TreeNode::Array : TreeNode::Null;
        return tree;
    }
};

JsonTree JsonTree::Parse(const QString& text)
{
    if (text.isNull()) {
        return JsonTree();
    }
    bool redo = false;
    return JsonTreeBuilder::Build<jsonscan::Utf16Units>(reinterpret_cast<const ushort*>(text.constData()),
                                                        text.size(), redo);
}

JsonTree JsonTree::ParseUtf8(const QByteArray& utf8)
{
    if (utf8.isNull()) {
        return JsonTree();
    }
    // QString::fromUtf8 ends the text at the first NUL.
    const int size = qstrnlen(utf8.constData(), utf8.size());
    if (Utf8Text::WellFormed(utf8.constData(), size)) {
        bool redo = false;
        JsonTree tree = JsonTreeBuilder::Build<jsonscan::Utf8Units>(
            reinterpret_cast<const uchar*>(utf8.constData()), size, redo);
        if (!redo) {
            return tree;
        }
    }
    return Parse(QString::fromUtf8(utf8));
}

JsonNode JsonTree::Root() const
{
    // The node keeps the addresses of this tree object and its m_root, so it does not follow the
    // tree when that is moved or copied.
    return JsonNode(this, &m_root);
}

bool JsonNode::IsArray() const
{
    return m_data && m_data->kind == Data::Array;
}

bool JsonNode::IsObject() const
{
    return m_data && m_data->kind == Data::Object;
}

int JsonNode::Size() const
{
    return IsArray() || IsObject() ? m_data->count : 0;
}

JsonNode JsonNode::At(int i) const
{
    return JsonNode(m_tree, &m_tree->m_nodes[m_data->first + i]);
}

JsonNode JsonNode::Member(QLatin1String name) const
{
    if (!IsObject()) {
        return JsonNode();
    }
    const Data* members = &m_tree->m_nodes[m_data->first];
    // Searching backwards meets the last repeat first: in {"a":1,"a":2} i starts at 1, where
    // members[2] is the name and members[3] the value.
    for (int i = m_data->count - 1; i >= 0; --i) {
        if (members[2 * i].text == name) {
            return JsonNode(m_tree, &members[2 * i + 1]);
        }
    }
    return JsonNode();
}

QVariant JsonNode::ToVariant() const
{
    if (!m_data) {
        return QVariant();
    }
    switch (m_data->kind) {
    case Data::False:
        return false;
    case Data::True:
        return true;
    case Data::Text:
        return m_data->text;
    case Data::Array: {
        QVariantList list;
        list.reserve(m_data->count);
        for (int i = 0; i < m_data->count; ++i) {
            list.append(At(i).ToVariant());
        }
        return list;
    }
    case Data::Object: {
        QVariantMap map;
        const Data* members = &m_tree->m_nodes[m_data->first];
        for (int i = 0; i < m_data->count; ++i) {
            // Inserting overwrites an earlier repeat, so going forwards keeps the same member that
            // Member finds.
            map.insert(members[2 * i].text, JsonNode(m_tree, &members[2 * i + 1]).ToVariant());
        }
        return map;
    }
    default:
        return QVariant();
    }
}

} // namespace kvo
