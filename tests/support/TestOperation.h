#pragma once
// A plain HTTP operation for tests of the request frame: any method, content type, signing and
// path, with the frame's protected readers opened up.

#include "service_plugin/Operations/Http/HttpOperation.h"

namespace ymrtest {

class TestOperation : public kvo::HttpOperation
{
public:
    explicit TestOperation(HttpMethod method = GET,
                           const QString& mimeType = QStringLiteral("application/json"), bool sign = false,
                           const QString& name = QStringLiteral("testop"))
        : kvo::HttpOperation(name, QStringLiteral("2.0.0"), method, mimeType, sign)
    {
    }

    void Initialize(const kvo::AccessInfo& access, bool wait, const QString& path)
    {
        kvo::HttpOperation::Initialize(access, wait);
        SetPath(path);
    }

    QList<QVariant> JsonList() { return GetJsonDataList(); }
    QMap<QString, QVariant> JsonMap() { return GetJsonDataMap(); }
};

} // namespace ymrtest
