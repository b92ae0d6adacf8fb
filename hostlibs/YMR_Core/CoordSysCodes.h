#pragma once
// The table of the maker's coordinate system codes: geographic WGS 84 ("LL84" and aliases),
// WGS 84 UTM zones ("UTM84-32N"), web Mercator ("WGS84.PseudoMercator") and the arbitrary
// systems "XY-<unit>" (a plane without geo-reference, with a length unit); the two parts of a
// compound code.

#include <string>

namespace kvo::coordsys {

// The PROJ definition ("EPSG:n" or a LOCAL_CS WKT) of a maker's code (case-insensitive);
// empty when the code is not in the table.
std::string definitionOfCode(const std::wstring& code);
// The maker's code of an EPSG code, or empty.
std::wstring codeOfEpsg(int epsg);
// The "XY-*" code whose unit has this many metres, or empty.
std::wstring codeOfArbitraryUnit(double metresPerUnit);
// "UTM84-<zone><N|S>"; zone 1..60.
std::wstring utm84Code(int zone, bool north);

// A compound code, "AUTH:h+v" or "AUTH:h+AUTH2:v" (a horizontal and a vertical system, as
// GDAL's tools take them), in its two parts, each trimmed and with its authority: the second
// part's is the first's unless it names its own. False when there is no "+" or a part is empty.
bool splitCompoundCode(const std::string& code, std::string& horizontal, std::string& vertical);
// The spelling of a compound code from its two "AUTH:code" parts, as it is shown and stored:
// the second part's authority is left out when it is the first's ("EPSG:25832+5783").
std::string joinCompoundCode(const std::string& horizontal, const std::string& vertical);

} // namespace kvo::coordsys
