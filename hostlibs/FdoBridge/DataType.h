#pragma once

namespace fdo {

// Data type of a column. The numbers are stored in schema metadata; keep them.
enum class DataType : int
{
    Int64 = 0,
    Double = 1,
    Text = 2,
    Blob = 3,
    Geometry = 4,
    DateTime = 5,
    Bool = 6
};

} // namespace fdo
