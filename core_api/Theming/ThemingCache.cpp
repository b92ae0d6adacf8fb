/*
 * Fills and reads the in-memory table of feature values. Loading and both reloads go through
 * loadValues(), which picks the columns, sizes their vectors by the largest id in the table and
 * stores each row at its id. getValue() then needs just two map lookups and an index. Reloads take
 * their column list from what is held, so a column enters the cache through a direct loadValues()
 * call first.
 */
#include "core_api/Theming/ThemingCache.h"

#include "FdoBridge/Table.h"
#include "YMR_Data/Database.h"

namespace kvo {

bool ThemingCache::hasValues(int16_t classId, int column) const
{
    if (column == 0) {
        return true;
    }
    const auto cls = m_values.find(classId);
    // A column counts as held after a filtered load too, so loading it again with another filter
    // needs force.
    return cls != m_values.end() && cls->second.count(column) != 0;
}

void ThemingCache::getValue(fdo::Value& value, int16_t classId, int column, int64_t featureId) const
{
    if (column == 0) {
        value = fdo::Value(featureId);
        return;
    }
    const auto cls = m_values.find(classId);
    if (cls == m_values.end()) {
        return;
    }
    const auto col = cls->second.find(column);
    // Features added since the last load lie past the end; they stay uncoloured.
    if (col == cls->second.end() || featureId < 0 || static_cast<uint64_t>(featureId) >= col->second.size()) {
        return;
    }
    value = col->second[static_cast<size_t>(featureId)];
}

void ThemingCache::loadValues(Database* database, int16_t classId, const std::vector<int>& columns,
                              const fdo::Expression* filter, bool force, int64_t featureId)
{
    std::vector<int> load;
    for (int c : columns) {
        if (c != 0 && (force || !hasValues(classId, c))) {
            load.push_back(c);
        }
    }
    if (load.empty() || !database) {
        return;
    }
    const ClassTable table = database->OpenClassTable(classId);
    if (!table) {
        return;
    }
    const int idColumn = table->Def().ID();
    fdo::Value minId, maxId;
    table->MinMax(idColumn, nullptr, minId, maxId);
    // Ids are used as indices, so the largest id needs one slot more: 7 gives 8 slots, 0 ... 7. An
    // empty table yields a null maximum and size 0.
    const size_t size = maxId.IsNull() || maxId.AsInt() < 0 ? 0 : static_cast<size_t>(maxId.AsInt()) + 1;
    std::vector<std::vector<fdo::Value>*> targets;
    for (int c : load) {
        std::vector<fdo::Value>& values = m_values[classId][c];
        if (featureId == 0 && !filter) {
            values.assign(size, fdo::Value()); // a full load forgets removed features
        } else {
            // A filtered or single-feature load touches some rows, so the values of the others
            // must survive; new slots start empty.
            values.resize(size);
        }
        // The pointers stay valid while further columns are added, because std::map does not move
        // its elements.
        targets.push_back(&values);
    }
    // The id column is selected along with the values, since store() places each row by its id.
    std::vector<int> selected{idColumn};
    selected.insert(selected.end(), load.begin(), load.end());
    table->SelectColumns(selected.data(), static_cast<int>(selected.size()));
    auto store = [&](const fdo::Row& row) {
        const int64_t id = row.ID();
        if (id < 0 || static_cast<uint64_t>(id) >= size) {
            return;
        }
        for (size_t i = 0; i < load.size(); ++i) {
            (*targets[i])[static_cast<size_t>(id)] = row.Get(load[i]);
        }
    };
    if (featureId != 0) {
        if (const fdo::Row* row = table->GetRow(featureId)) {
            store(*row);
        }
    } else if (table->Query(filter)) {
        while (const fdo::Row* row = table->Next()) {
            store(*row);
        }
        table->EndQuery();
    }
    // Drops the column selection made above, so that it does not stay on the table after the load.
    table->SelectColumns(nullptr, 0);
}

std::vector<int> ThemingCache::heldColumns(int16_t classId) const
{
    std::vector<int> columns;
    const auto cls = m_values.find(classId);
    if (cls != m_values.end()) {
        for (const auto& col : cls->second) {
            columns.push_back(col.first);
        }
    }
    return columns;
}

void ThemingCache::reloadClass(Database* database, int16_t classId)
{
    std::vector<int16_t> classes;
    for (const auto& cls : m_values) {
        if (classId < 0 || cls.first == classId) {
            classes.push_back(cls.first);
        }
    }
    for (int16_t c : classes) {
        // Without force nothing would be read, as loadValues() skips held columns. The class ids
        // were collected first, so no loop walks m_values while it is written.
        loadValues(database, c, heldColumns(c), nullptr, true, 0);
    }
}

void ThemingCache::reloadFeature(Database* database, int16_t classId, int64_t featureId)
{
    if (m_values.count(classId)) {
        // A class with nothing held is left alone. loadValues() reads a featureId of 0 as all
        // features, so 0 reloads the whole class here.
        loadValues(database, classId, heldColumns(classId), nullptr, true, featureId);
    }
}

} // namespace kvo
