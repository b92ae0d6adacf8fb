#pragma once
// A table item whose text sorts as a number. A text that is not a number is never less than
// another item, and no item is less than it.

#include "service_plugin/ServicePluginExport.h"

#include <QTableWidgetItem>

namespace kvo {

class YMR_SERVICE_EXPORT DecimalTableWidgetItem : public QTableWidgetItem
{
public:
    explicit DecimalTableWidgetItem(int type = Type);
    explicit DecimalTableWidgetItem(const QString& text, int type = Type);
    DecimalTableWidgetItem(const QIcon& icon, const QString& text, int type = Type);
    DecimalTableWidgetItem(const DecimalTableWidgetItem& other);
    ~DecimalTableWidgetItem() override;

    bool operator<(const QTableWidgetItem& other) const override;
};

} // namespace kvo
