#pragma once
// The administration dialogs' test frame: nimbra-local with the administration fixture (signed in
// as the account administrator admin.ann) and the dialog frame over it (DialogFrame.h).

#include "DialogFrame.h"
#include "support/AdministrationServer.h"

#include <ostream>

// Readable QStrings in failure messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace ymrtest {

using DialogServer = DialogFrame<AdministrationServer>;

} // namespace ymrtest
