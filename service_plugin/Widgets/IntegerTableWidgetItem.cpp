/*
 * Orders table cells by the whole number in their text: the constructors only forward to
 * QTableWidgetItem, and operator< is what a sorting table uses to compare two items.
 */
#include "service_plugin/Widgets/IntegerTableWidgetItem.h"

namespace kvo {

IntegerTableWidgetItem::IntegerTableWidgetItem(int type) : QTableWidgetItem(type) {}

IntegerTableWidgetItem::IntegerTableWidgetItem(const QString& text, int type) : QTableWidgetItem(text, type)
{
}

IntegerTableWidgetItem::IntegerTableWidgetItem(const QIcon& icon, const QString& text, int type)
    : QTableWidgetItem(icon, text, type)
{
}

IntegerTableWidgetItem::IntegerTableWidgetItem(const IntegerTableWidgetItem& other) : QTableWidgetItem(other)
{
}

IntegerTableWidgetItem::~IntegerTableWidgetItem() = default;

bool IntegerTableWidgetItem::operator<(const QTableWidgetItem& other) const
{
    bool ok = false;
    bool otherOk = false;
    const qlonglong mine = text().toLongLong(&ok, 10);
    const qlonglong theirs = other.text().toLongLong(&otherOk, 10);
    // A failed parse gives 0, so without both flags "abc" would sort before "5".
    return ok && otherOk && mine < theirs;
}

} // namespace kvo
