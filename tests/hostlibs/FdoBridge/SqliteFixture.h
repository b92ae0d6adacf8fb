/*
 * Creates the store, opens it and applies parcelsDef as its schema before each test, then keeps
 * the connection and its table for the test body. The table is a raw pointer obtained from the
 * connection, so a test that resets db must stop using it. parcelsDef stands apart from the
 * fixture, so the same class can be put into other stores.
 */
#pragma once
// A fresh SQLite store in a temporary folder with one class "Parcels".

#include "FdoBridge/DatabaseSqlite.h"
#include "YMR_Core/StringUtils.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

namespace ymrtest {

inline fdo::TableDef parcelsDef()
{
    fdo::TableDef def(L"Parcels", 202);
    def.SetID(def.AddColumn(fdo::ColumnDef(L"ID", fdo::DataType::Int64)));
    def.AddColumn(fdo::ColumnDef(L"Name", fdo::DataType::Text).SetUnique(true));
    def.AddColumn(fdo::ColumnDef(L"Area", fdo::DataType::Double));
    def.AddColumn(fdo::ColumnDef(L"Owner", fdo::DataType::Text));
    def.SetGeom(def.AddColumn(fdo::ColumnDef(L"Geometry", fdo::DataType::Geometry)
                                  .SetCoordSys(fdo::CoordSys(L"WGS84", L"LL84", L"GEOGCS[\"WGS 84\"]"))));
    return def;
}

class SqliteFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        file = kvo::fromQ(dir.filePath("store.sqlite"));
        ASSERT_TRUE(fdo::DatabaseSqlite::CreateStore(file));
        db = fdo::DatabaseSqlite::Open(file, true, false);
        ASSERT_TRUE(db);
        fdo::DatabaseDef schema;
        schema.Add(parcelsDef());
        ASSERT_TRUE(db->ApplySchema(schema));
        table = db->GetTable(L"Parcels");
        ASSERT_NE(table, nullptr);
    }

    // Inserts a parcel; a null owner stores null.
    int64_t insert(const wchar_t* name, double area, const wchar_t* owner)
    {
        // ID is left unset: the store assigns it, and Insert returns it.
        fdo::Row row(&table->Def());
        row[L"Name"] = fdo::Value(name);
        row[L"Area"] = fdo::Value(area);
        row[L"Owner"] = fdo::Value(owner);
        return table->Insert(row);
    }

    // Declared before db and so destroyed after it: the connection closes before the folder is
    // deleted.
    QTemporaryDir dir;
    std::wstring file;
    std::unique_ptr<fdo::DatabaseSqlite> db;
    fdo::Table* table = nullptr;
};

} // namespace ymrtest
