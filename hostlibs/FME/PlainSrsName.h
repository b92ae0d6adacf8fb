#pragma once
// The answers for a GML srsName that names EPSG systems plainly, read from PROJ's database
// alone: "EPSG:n", "urn:ogc:def:crs:EPSG:[version]:n", "http(s)://www.opengis.net/def/crs/EPSG/0/n"
// and the compound URN "urn:ogc:def:crs,crs:EPSG::h,crs:EPSG::v". A name counts as plain only when
// its systems are current EPSG systems of a kind whose answer is certain here (projected or
// geographic 2D, alone or as the first part of a compound with a vertical system); for every
// other name the answer is "not plain", and the caller asks GDAL, which reads every form.

#include <optional>
#include <string>

namespace fme {

struct PlainSrs
{
    // The EPSG code of the horizontal system.
    std::string code;
    // Whether the horizontal system's first axis points north and its second east (false for
    // east and north); unset for other directions (south, west, the poles' axes), which GDAL
    // judges by more than their directions.
    std::optional<bool> northEast;
};

// The plain reading of a trimmed srsName; unset when the name is not plain.
std::optional<PlainSrs> ReadPlainSrsName(const std::string& srsName);

} // namespace fme
