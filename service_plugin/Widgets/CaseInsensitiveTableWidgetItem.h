#pragma once
// A table item whose text sorts without regard to case.

#include "service_plugin/ServicePluginExport.h"

#include <QTableWidgetItem>

namespace kvo {

class YMR_SERVICE_EXPORT CaseInsensitiveTableWidgetItem : public QTableWidgetItem
{
public:
    explicit CaseInsensitiveTableWidgetItem(int type = Type);
    // Always of the base item type.
    explicit CaseInsensitiveTableWidgetItem(const QString& text);
    CaseInsensitiveTableWidgetItem(const QIcon& icon, const QString& text, int type = Type);
    CaseInsensitiveTableWidgetItem(const CaseInsensitiveTableWidgetItem& other);
    ~CaseInsensitiveTableWidgetItem() override;

    bool operator<(const QTableWidgetItem& other) const override;
};

} // namespace kvo
