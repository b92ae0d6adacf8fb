#pragma once
// The classes of a new model database: the system classes (City, DataSource, Layer) and the
// feature classes of a schema template, a JSON file of this form:
//
//   { "classes": [ { "name": "Buildings", "classType": 208, "displayName": "Buildings",
//                    "columns": [ { "name": "RoofHeight", "type": "double", "length": true } ] } ] }
//
// Column types: "integer", "double", "text", "blob", "datetime", "bool". Every feature class
// gets the common columns of kvo::CityObject before the template's own.

#include "FdoBridge/DatabaseDef.h"
#include "YMR_Data/SchemaInfo.h"

#include <string>

namespace kvo {

class SchemaTemplate
{
public:
    // Reads the template file (empty path: the built-in template). False, with a log line, when
    // the file cannot be read or is not a valid template.
    bool load(const std::wstring& path);
    // Reads a template from its JSON text.
    bool parse(const std::string& json);

    // System classes followed by the template's classes.
    const fdo::DatabaseDef& schema() const { return m_schema; }
    const SchemaInfo& info() const { return m_info; }

    // The definitions of the system classes alone.
    static fdo::DatabaseDef systemClasses();
    // The built-in template's JSON text.
    static const char* builtInTemplate();

private:
    bool parseJson(const std::string& json);
    // The built-in classes, "@FEATURE@" standing for the columns every feature class has.
    static const char* builtInClasses();

    fdo::DatabaseDef m_schema;
    SchemaInfo m_info;
};

} // namespace kvo
