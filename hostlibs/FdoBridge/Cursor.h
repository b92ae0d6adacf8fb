#pragma once
// An open row query of a table. It reads rows one by one; the row it gives stays valid until the
// next call or its end. A cursor must be deleted before its database.

#include "FdoBridge/Row.h"

namespace fdo {

class Cursor
{
public:
    virtual ~Cursor() = default;
    // The next row; null at the end or on failure (which is logged).
    virtual const Row* Next() = 0;
};

} // namespace fdo
