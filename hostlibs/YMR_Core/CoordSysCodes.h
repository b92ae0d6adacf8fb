#pragma once
// The table of the maker's coordinate system codes: geographic WGS 84 ("LL84" and aliases),
// WGS 84 UTM zones ("UTM84-32N"), web Mercator ("WGS84.PseudoMercator") and the arbitrary
// systems "XY-<unit>" (a plane without geo-reference, with a length unit).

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

} // namespace kvo::coordsys
