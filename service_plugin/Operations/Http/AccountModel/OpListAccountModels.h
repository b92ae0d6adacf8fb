#pragma once
// Lists the models of the signed-in user's account: the family path, "/" and a scope such as
// "@proposals" when one is given; only the given models when there are any. The reply's models
// land in the result, sorted by name (greatest first); every Reset empties it.

#include "service_plugin/Operations/Http/AccountModel/OpManageAccountModels.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpListAccountModels : public OpManageAccountModels
{
    Q_OBJECT
public:
    OpListAccountModels();
    ~OpListAccountModels() override;

    void Reset() override;
    using OpManageAccountModels::Initialize;
    // Waits. Checks nothing: no models lists them all.
    void Initialize(const AccessInfo& access, const QString& suffix, const QList<ModelInfo>& models);

    const QList<ModelInfo>& GetModels() const { return m_models; }

protected:
    void ParseReplyData(QNetworkReply* reply) override;

private:
    static const QString CurrentVersion;
    QList<ModelInfo> m_models;
};

} // namespace kvo
