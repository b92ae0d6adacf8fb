#pragma once
// Makes a scenario of the access's group public or private: PUT the scenario path,
// "/accessibility/" and the name, with the text/plain body "public-read" or
// "bucket-owner-full-control".

#include "service_plugin/Operations/Http/Scenario/ScenarioOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpSetScenarioAccessibility : public ScenarioOperation
{
    Q_OBJECT
public:
    OpSetScenarioAccessibility(const QString& scenarioName, bool isPublic);
    ~OpSetScenarioAccessibility() override;

    void Initialize(const AccessInfo& access, bool wait) override;
    QByteArray GetRequestData() const override;

private:
    static const QString CurrentVersion;
    QString m_name;
    bool m_public;
};

} // namespace kvo
