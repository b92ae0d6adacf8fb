#pragma once
// Uploads a scenario package to the access's group: PUT
// "/api/account/<account id>/group/<group id>/scenario/<@public|@private>/<base name>" with the
// file's bytes as application/octet-stream. The base name is the file name without its folder and
// last suffix (Downtown.final.zip gives Downtown.final).

#include "service_plugin/Operations/Http/Scenario/ScenarioOperation.h"

namespace kvo {

class YMR_SERVICE_EXPORT OpAddGroupScenario : public ScenarioOperation
{
    Q_OBJECT
public:
    OpAddGroupScenario(const QString& filePath, bool isPublic);
    ~OpAddGroupScenario() override;

    // The service stores a package under its name with every byte of the name's UTF-8 form but
    // ASCII letters, digits, '-' and '_' spelled as three characters, in a file name of limited
    // length: a name may weigh at most MaxNameWeight, counting those bytes three times.
    static constexpr int MaxNameWeight = 230;
    static int NameWeight(const QString& name);

    // Throws ServiceException 0x1003 for a group id below 1, and 0x1505 for a package file that
    // cannot be read or whose base name weighs more than MaxNameWeight, before anything is sent.
    void Initialize(const AccessInfo& access, bool wait) override;
    // The whole package file; empty when it cannot be opened.
    QByteArray GetRequestData() const override;

private:
    static const QString CurrentVersion;
    QString m_filePath;
    bool m_public;
};

} // namespace kvo
