/*
 * Replaces the comparison that QTableWidget sorts by, so that "9" comes before "10", which a text
 * comparison would reverse.
 */
#include "service_plugin/Widgets/DecimalTableWidgetItem.h"

namespace kvo {

DecimalTableWidgetItem::DecimalTableWidgetItem(int type) : QTableWidgetItem(type) {}

DecimalTableWidgetItem::DecimalTableWidgetItem(const QString& text, int type) : QTableWidgetItem(text, type)
{
}

DecimalTableWidgetItem::DecimalTableWidgetItem(const QIcon& icon, const QString& text, int type)
    : QTableWidgetItem(icon, text, type)
{
}

DecimalTableWidgetItem::DecimalTableWidgetItem(const DecimalTableWidgetItem& other) : QTableWidgetItem(other)
{
}

DecimalTableWidgetItem::~DecimalTableWidgetItem() = default;

bool DecimalTableWidgetItem::operator<(const QTableWidgetItem& other) const
{
    bool mine = false;
    bool theirs = false;
    const double a = text().toDouble(&mine);
    const double b = other.text().toDouble(&theirs);
    return mine && theirs && a < b;
}

} // namespace kvo
