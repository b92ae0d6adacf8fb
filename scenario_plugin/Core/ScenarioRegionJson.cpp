#include "scenario_plugin/Core/ScenarioRegionJson.h"

namespace kvo {

namespace {

// A position of two or three numbers; is3d tells which (all positions of a geometry agree).
bool readPosition(const Dom& value, GeometryBuffer::Point& point, int& dimension)
{
    if (!value.isArray() || (value.size() != 2 && value.size() != 3)) {
        return false;
    }
    for (size_t i = 0; i < value.size(); ++i) {
        if (!value[i].isNumber()) {
            return false;
        }
    }
    const int dim = static_cast<int>(value.size());
    if (dimension != 0 && dimension != dim) {
        return false;
    }
    dimension = dim;
    point.x = value[0].asDouble();
    point.y = value[1].asDouble();
    point.z = dim == 3 ? value[2].asDouble() : 0.0;
    return true;
}

bool readPositions(const Dom& value, std::vector<GeometryBuffer::Point>& points, int& dimension)
{
    if (!value.isArray()) {
        return false;
    }
    for (size_t i = 0; i < value.size(); ++i) {
        GeometryBuffer::Point point;
        if (!readPosition(value[i], point, dimension)) {
            return false;
        }
        points.push_back(point);
    }
    return true;
}

} // namespace

std::shared_ptr<GeometryBuffer> regionFromGeoJson(const Dom& geometry)
{
    using Type = GeometryBuffer::Type;
    const std::wstring type = geometry[L"type"].asString();
    const Dom& coordinates = geometry[L"coordinates"];
    auto buffer = std::make_shared<GeometryBuffer>();
    int dimension = 0;
    // Each entry: one part, the group (polygon or line) it belongs to.
    auto addParts = [&](const Dom& parts, int group) {
        if (!parts.isArray()) {
            return false;
        }
        for (size_t i = 0; i < parts.size(); ++i) {
            std::vector<GeometryBuffer::Point> points;
            if (!readPositions(parts[i], points, dimension)) {
                return false;
            }
            buffer->addPart(std::move(points), group);
        }
        return true;
    };

    bool ok = false;
    Type kind = Type::Point;
    if (type == L"Point") {
        kind = Type::Point;
        GeometryBuffer::Point point;
        ok =
            coordinates.isArray() && (coordinates.size() == 0 || readPosition(coordinates, point, dimension));
        if (ok && coordinates.size() != 0) {
            buffer->addPart({point});
        }
    } else if (type == L"MultiPoint") {
        kind = Type::MultiPoint;
        ok = coordinates.isArray();
        for (size_t i = 0; ok && i < coordinates.size(); ++i) {
            GeometryBuffer::Point point;
            ok = readPosition(coordinates[i], point, dimension);
            if (ok) {
                buffer->addPart({point}, static_cast<int>(i));
            }
        }
    } else if (type == L"LineString") {
        kind = Type::LineString;
        std::vector<GeometryBuffer::Point> points;
        ok = readPositions(coordinates, points, dimension);
        if (ok) {
            buffer->addPart(std::move(points));
        }
    } else if (type == L"MultiLineString") {
        kind = Type::MultiLineString;
        ok = coordinates.isArray();
        for (size_t i = 0; ok && i < coordinates.size(); ++i) {
            std::vector<GeometryBuffer::Point> points;
            ok = readPositions(coordinates[i], points, dimension);
            if (ok) {
                buffer->addPart(std::move(points), static_cast<int>(i));
            }
        }
    } else if (type == L"Polygon") {
        kind = Type::Polygon;
        ok = addParts(coordinates, 0);
    } else if (type == L"MultiPolygon") {
        kind = Type::MultiPolygon;
        ok = coordinates.isArray();
        for (size_t i = 0; ok && i < coordinates.size(); ++i) {
            ok = addParts(coordinates[i], static_cast<int>(i));
        }
    }
    if (!ok) {
        return nullptr;
    }
    buffer->setType(kind, dimension == 3);
    return buffer;
}

} // namespace kvo
