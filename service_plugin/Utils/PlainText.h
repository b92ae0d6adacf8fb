#pragma once
// What members write (names, descriptions, comments) and what the service says, shown in widgets
// as the text it is. Qt takes a tooltip, a label or a message box text for rich text when it
// merely looks like markup, and a button or group box title takes "&" for a shortcut mark; these
// put the text in the form each of them shows literally, escaped once.

#include "service_plugin/ServicePluginExport.h"

#include <QString>

namespace kvo {

class YMR_SERVICE_EXPORT PlainText
{
public:
    // A tooltip showing exactly the text, blanks and line breaks kept; "" stays "" (no tooltip).
    static QString ToolTip(const QString& text);
    // A button, action or group box title showing exactly the text: each "&" doubled.
    static QString Mnemonic(const QString& text);

private:
    PlainText() = delete;
};

} // namespace kvo
