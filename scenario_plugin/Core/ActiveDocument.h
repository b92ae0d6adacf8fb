#pragma once
// What the scenario code needs of the host's active document: its city model and the coordinate
// system of the model's database. GUI thread only.

#include "YMR_Core/SRSCoordSys.h"

#include <string>

namespace kvo {

namespace api {
class CoreCityModel;
}

class ActiveDocument
{
public:
    // Null without an active document or without a city model in it.
    static api::CoreCityModel* coreModel();
    // Null without a document, a model or a system; missing then says what was missing
    // ("missing document", "missing city").
    static SRSCoordSysPtr coordinateSystem(std::wstring* missing = nullptr);

private:
    ActiveDocument() = delete;
};

} // namespace kvo
