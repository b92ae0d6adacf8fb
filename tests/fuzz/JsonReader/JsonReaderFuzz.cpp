// Feeds arbitrary bytes, read as UTF-8, to the service plug-in's JSON reader and to the list
// readers built on it. Checks the reader's failure contract: a failed read gives an invalid
// variant or an empty container; list readers fail only with their 0x701 exception. The tree
// gives the reader's variants; the bytes read directly give what their decoded text gives, and so
// does a reply body read directly; the model reader gives from the tree what it gives from variants.

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Operations/Http/ReplyBody.h"
#include "service_plugin/Utils/JsonReader.h"
#include "service_plugin/Utils/JsonTree.h"

#include <cstdint>
#include <cstdlib>

namespace {

void expectSame(const kvo::JsonTree& a, const kvo::JsonTree& b)
{
    const QVariant va = a.Root().ToVariant();
    const QVariant vb = b.Root().ToVariant();
    if (a.Ok() != b.Ok() || va.userType() != vb.userType() || va != vb) {
        std::abort();
    }
}

bool sameModels(const QList<kvo::ModelInfo>& a, const QList<kvo::ModelInfo>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (int i = 0; i < a.size(); ++i) {
        const kvo::ModelInfo& x = a[i];
        const kvo::ModelInfo& y = b[i];
        if (x.GetGroupId() != y.GetGroupId() || x.GetModelId() != y.GetModelId() ||
            x.GetModelName() != y.GetModelName() || x.GetModelDiskUsage() != y.GetModelDiskUsage() ||
            x.GetModelUrlPath() != y.GetModelUrlPath() ||
            x.GetModificationDate() != y.GetModificationDate() || x.GetProposals() != y.GetProposals()) {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const QString text = QString::fromUtf8(bytes);
    expectSame(kvo::JsonTree::ParseUtf8(bytes), kvo::JsonTree::Parse(text));
    expectSame(kvo::ReplyBody::Json(bytes), kvo::JsonTree::Parse(kvo::ReplyBody::Text(bytes, true)));

    bool ok = true;
    const QVariant result = kvo::JsonReader::Parse(text, ok);
    const kvo::JsonTree tree = kvo::JsonTree::Parse(text);
    const QVariant fromTree = tree.Root().ToVariant();
    if (tree.Ok() != ok || fromTree.userType() != result.userType() || fromTree != result) {
        std::abort();
    }
    if (!ok) {
        const bool empty = !result.isValid() ||
                           (result.type() == QVariant::Map && result.toMap().isEmpty()) ||
                           (result.type() == QVariant::List && result.toList().isEmpty());
        if (!empty) {
            std::abort();
        }
        return 0;
    }
    QList<kvo::ModelInfo> models;
    try {
        kvo::JsonUtil::FromJson(text, models, true);
    } catch (const kvo::ServiceException&) {
        std::abort(); // the text parsed above, so the list reader must not fail
    }
    QList<kvo::ModelInfo> fromVariants;
    kvo::JsonUtil::FromDict(result.toList(), fromVariants, true);
    if (!sameModels(models, fromVariants)) {
        std::abort();
    }
    return 0;
}
