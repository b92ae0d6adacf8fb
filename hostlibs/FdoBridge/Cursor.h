#pragma once
// An open row query of a table. It reads rows one by one; the row it gives stays valid until the
// next call or its end. A cursor must be deleted before its database.

#include "FdoBridge/Row.h"

#include <string>

namespace fdo {

class Cursor
{
public:
    virtual ~Cursor() = default;
    // The next row; null at the end or on failure (which is logged).
    virtual const Row* Next() = 0;
    // Why the rows ended before the end of the data (a read error, a source that holds fewer rows
    // than it announces); empty while reading goes well and after a complete read. A caller that
    // must see every row checks it once Next gave null.
    virtual std::wstring Error() const { return {}; }
};

} // namespace fdo
