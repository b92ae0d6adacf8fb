/*
 * Replaces the item comparison that QTableWidget uses for sorting; the constructors only pass
 * their arguments on to the base item.
 */
#include "service_plugin/Widgets/CaseInsensitiveTableWidgetItem.h"

namespace kvo {

CaseInsensitiveTableWidgetItem::CaseInsensitiveTableWidgetItem(int type) : QTableWidgetItem(type) {}

CaseInsensitiveTableWidgetItem::CaseInsensitiveTableWidgetItem(const QString& text)
    : QTableWidgetItem(text, Type)
{
}

CaseInsensitiveTableWidgetItem::CaseInsensitiveTableWidgetItem(const QIcon& icon, const QString& text,
                                                               int type)
    : QTableWidgetItem(icon, text, type)
{
}

CaseInsensitiveTableWidgetItem::CaseInsensitiveTableWidgetItem(const CaseInsensitiveTableWidgetItem& other)
    : QTableWidgetItem(other)
{
}

CaseInsensitiveTableWidgetItem::~CaseInsensitiveTableWidgetItem() = default;

bool CaseInsensitiveTableWidgetItem::operator<(const QTableWidgetItem& other) const
{
    // Texts that differ only in case, such as "abc" and "ABC", are equal here: neither is less
    // than the other.
    return text().compare(other.text(), Qt::CaseInsensitive) < 0;
}

} // namespace kvo
