/*
 * Turns a signed diff line into a row and a callback: ParseDiffLine checks the sign and passes the
 * rest to ParseLine, which splits it with RowLine and fills the row by column name.
 */
#include "YMR_Git/JsonFeatureReader.h"

#include "FdoBridge/TableDef.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Git/RowLine.h"

namespace kvo {

JsonFeatureReader::JsonFeatureReader(const fdo::TableDef* def, IDiffFeatureCallback* callback,
                                     fdo::Database* database, const fdo::TableDef*)
    : m_def(def), m_callback(callback), m_database(database), m_row(def)
{
}

bool JsonFeatureReader::ParseLine(const char* line, fdo::Row& row) const
{
    row.SetDef(m_def);
    RowLine::Columns columns;
    if (!m_def || !line || !RowLine::Parse(line, columns)) {
        return false;
    }
    for (const auto& [name, value] : columns) {
        const int index = m_def->IndexOf(U2W(name));
        if (index >= 0) {
            row.Set(index, value.ToValue());
        }
    }
    return true;
}

bool JsonFeatureReader::ParseDiffLine(const char* line)
{
    // An empty line fails the sign test on its terminating zero, so line + 1 never points past the
    // text.
    if (!line || (line[0] != '+' && line[0] != '-') || !ParseLine(line + 1, m_row)) {
        return false;
    }
    if (m_callback) {
        m_callback->FeatureRead(line[0] == '+' ? FeatureChange::Added : FeatureChange::Removed, m_row);
    }
    return true;
}

} // namespace kvo
