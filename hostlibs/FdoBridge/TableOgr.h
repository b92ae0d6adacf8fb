#pragma once
// One OGR layer as a read-only table (see DatabaseOgr). Filters are evaluated over each row
// (ExprEval), so they behave as on the model database. A layer has one reading position:
// opening a cursor, GetRow or an aggregate restarts it, so one cursor at a time per table. A
// cursor reads the layer on a thread of its own (OgrCursor); every use of the layer holds the
// source's read lock.

#include "FdoBridge/OgrSandbox.h"
#include "FdoBridge/Table.h"

#include <mutex>
#include <string>
#include <vector>

namespace fdo {

class DatabaseOgr;
class ExprEval;

class TableOgr : public Table
{
public:
    // layer is an OGRLayerH of db's dataset; def is the table's entry in db's schema.
    TableOgr(DatabaseOgr* db, void* layer, const TableDef* def);
    // An open query's reading thread uses this table's members: it ends before they go.
    ~TableOgr() override { EndQuery(); }

    const TableDef& Def() const override { return *m_def; }
    void SelectColumns(const int* columns, int count) override;
    std::unique_ptr<Cursor> OpenCursor(const Expression* filter, int orderColumn, bool ascending) override;
    const Row* GetRow(int64_t id) override;
    int64_t Count(const Expression* filter) override;
    bool MinMax(int column, const Expression* filter, Value& min, Value& max) override;
    bool Distinct(int column, const Expression* filter, std::set<Value>& values) override;
    bool Statistics(int column, const Expression* filter, double& variance, double& mean) override;
    int64_t Insert(const Row& row) override;
    int64_t Update(const Expression* filter, const Row& values) override;
    int64_t Delete(const Expression* filter) override;

    // Fills row from an OGRFeatureH: the columns of the current read (the selected ones, and
    // those that the query's filter or order needs); the other columns stay empty.
    void ReadFeature(void* feature, Row& row) const;
    void* Layer() const { return m_layer; }
    // Held by whoever uses the layer: a cursor's reading thread or the caller's.
    std::mutex& ReadLock() const;
    // A sandbox for one read of this table: the network as its connection allows.
    OgrSandbox Sandbox() const;

private:
    // Calls visit for each row that passes filter (rows also read extraColumn); false when the
    // filter is not usable.
    template <typename F> bool forEach(const Expression* filter, F visit, int extraColumn = -1);
    bool validColumn(int column) const;
    // Starts a read of the selected columns, those filter tests and extraColumn (-1: none); OGR
    // is told to skip the other fields, which spares parsing them.
    void prepareRead(const ExprEval* filter, int extraColumn);

    DatabaseOgr* m_db;
    void* m_layer;
    const TableDef* m_def;
    std::vector<int> m_fields; // per column: the OGR field index, -1 for identity and geometry
    std::vector<bool> m_selected;
    std::vector<bool> m_reading;        // the columns of the current read
    std::vector<std::string> m_ignored; // the OGR fields the layer skips now
    Row m_row;
    // GDAL gives the layer's texts as UTF-8 (false: as the file's bytes, its code page unknown).
    bool m_textsUtf8 = true;
    mutable bool m_codePageNamed = false; // the log said how such texts are read
};

} // namespace fdo
