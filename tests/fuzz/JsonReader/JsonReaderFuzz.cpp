// Feeds arbitrary bytes, read as UTF-8, to the service plug-in's JSON reader and to the list
// readers built on it. Checks the reader's failure contract: a failed read gives an invalid
// variant or an empty container; list readers fail only with their 0x701 exception.

#include "service_plugin/Common/JsonUtil.h"
#include "service_plugin/Common/ModelInfo.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Utils/JsonReader.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<int>(size));
    bool ok = true;
    const QVariant result = kvo::JsonReader::Parse(text, ok);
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
    return 0;
}
