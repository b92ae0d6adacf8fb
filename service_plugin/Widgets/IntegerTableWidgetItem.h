#pragma once
// A table item whose text sorts as a whole number (9 before 10); a text that is no number is never
// less than another item, nor is any item less than it.

#include "service_plugin/ServicePluginExport.h"

#include <QTableWidgetItem>

namespace kvo {

class YMR_SERVICE_EXPORT IntegerTableWidgetItem : public QTableWidgetItem
{
public:
    explicit IntegerTableWidgetItem(int type = Type);
    explicit IntegerTableWidgetItem(const QString& text, int type = Type);
    IntegerTableWidgetItem(const QIcon& icon, const QString& text, int type = Type);
    IntegerTableWidgetItem(const IntegerTableWidgetItem& other);
    ~IntegerTableWidgetItem() override;

    bool operator<(const QTableWidgetItem& other) const override;
};

} // namespace kvo
