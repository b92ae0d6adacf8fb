#pragma once
// The body of a service reply as the operations read it: UTF-8, percent-decoded when asked (list
// replies are), blanks trimmed at both ends; and that text read as JSON. No state; any thread.

#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Utils/JsonTree.h"

#include <QByteArray>
#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT ReplyBody
{
public:
    // A null body gives a null text.
    static QString Text(const QByteArray& body, bool decode);
    // Text(body, true) read into a tree. A body that those steps leave as it is (well-formed
    // UTF-8 without "%" or NUL, and no blank beyond ASCII at its start) is read from its bytes.
    static JsonTree Json(const QByteArray& body);

private:
    ReplyBody() = delete;
};

} // namespace kvo
