#pragma once
// The scenario package of the scenario test sets: the test configuration's file, its scenario name
// (the file's base name), and whether the suite's group holds that scenario already.

#include "service_plugin/ServicePluginExport.h"
#include "service_plugin/Utils/LogSources.h"

#include <QString>

namespace kvo {

class ScenarioPackage
{
public:
    // Throws ServiceException 0x102 when no package is configured or the file is missing.
    ScenarioPackage(const LogSource& source, int line);

    const QString& File() const { return m_file; }
    const QString& Name() const { return m_name; }
    // Asks the service (throws what the listing throws).
    bool IsOnService() const;

private:
    QString m_file;
    QString m_name;
};

} // namespace kvo
