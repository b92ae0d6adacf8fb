#pragma once
// The property mapper of an FDO feature import: fills the row of each target object from a
// source row. The importer calls beginMapping once, mapRow and mustStop per source row, and
// endMapping once. The host registers the factory (PropertyMappingRegistry).

#include "core_api/CoreApiExport.h"

namespace fdo {
class Row;
class TableDef;
} // namespace fdo

namespace kvo {
class SchemaInfo;
} // namespace kvo

namespace kvo::api {

struct FdoDataImportConfig;

class YMR_COREAPI_EXPORT IPropertyMapping
{
public:
    IPropertyMapping() = default;
    IPropertyMapping(const IPropertyMapping&) = default;
    IPropertyMapping& operator=(const IPropertyMapping&) = default;
    virtual ~IPropertyMapping() = default;

    // Prepares the mapping of the source class into rows of the target class (schema: the
    // model database's schema information; target: the row mapRow fills, owned by the caller).
    // False: the import is not done.
    virtual bool beginMapping(const FdoDataImportConfig* config, const kvo::SchemaInfo* schema,
                              const fdo::TableDef* sourceClass, fdo::Row* target) = 0;
    // Fills the target row from the source row; false: this row is not written.
    virtual bool mapRow(const fdo::Row* source, fdo::Row* target) = 0;
    // True stops the row loop after the current row.
    virtual bool mustStop() = 0;
    virtual void endMapping(const fdo::TableDef* sourceClass, fdo::Row* target) = 0;
    // True when the mapping met an error that must fail the whole import (the importer asks
    // after the row loop); false here.
    virtual bool hasFailed() const { return false; }
};

} // namespace kvo::api
