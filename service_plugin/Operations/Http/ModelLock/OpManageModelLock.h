#pragma once
// Base of the four model-lock calls under "/api/account/<account id>/model/<model id>/lock"
// (the access's own account id, not "@me"). The request body is a document that the subclasses
// fill in their Initialize and that is written as JSON when the request goes out. Unsigned; the
// client-info header goes with each. Nothing is checked before sending: what a failure means
// (locked by someone else, a failed renewal) is the caller's to decide.

#include "service_plugin/Operations/Http/HttpOperation.h"

#include "YMR_Core/Dom.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpManageModelLock : public HttpOperation
{
    Q_OBJECT
public:
    OpManageModelLock(const QString& name, const QString& version, HttpMethod method,
                      const QString& contentType);
    ~OpManageModelLock() override;

    // The body document as JSON (tab indentation, CRLF line ends) for "application/json";
    // otherwise the base's body.
    QByteArray GetRequestData() const override;

    using HttpOperation::Initialize;
    // The lock path of the model; the body document starts empty.
    virtual void Initialize(const AccessInfo& access, bool wait, int modelId);

protected:
    Dom& Body() { return m_body; }

private:
    Dom m_body{Dom::DomType(0)};
};

} // namespace kvo
