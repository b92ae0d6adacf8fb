#pragma once
// What a service call raised: the code of its ServiceException (0 when it raised none), and the
// message when the test asks for it.

#include "service_plugin/Exceptions/ServiceException.h"

#include <QString>

#include <functional>
#include <string>

namespace ymrtest {

inline int codeOf(const std::function<void()>& call, QString* message = nullptr)
{
    try {
        call();
    } catch (const kvo::ServiceException& e) {
        if (message) {
            *message = QString::fromStdWString(e.message());
        }
        return e.GetErrorCode();
    }
    return 0;
}

// The message as UTF-8 (what()).
inline int codeOf(const std::function<void()>& call, std::string* message)
{
    QString text;
    const int code = codeOf(call, &text);
    if (message) {
        *message = text.toStdString();
    }
    return code;
}

} // namespace ymrtest
