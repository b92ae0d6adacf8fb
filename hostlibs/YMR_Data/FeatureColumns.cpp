// Column and class names of the thin row classes.
#include "YMR_Data/Building.h"
#include "YMR_Data/Coverage.h"
#include "YMR_Data/PipeConnector.h"
#include "YMR_Data/Pipeline.h"
#include "YMR_Data/TerrainSurface.h"
#include "YMR_Data/TerrainTexture.h"

namespace kvo {

// The names here are string literals with static storage, so callers may keep the pointers without
// copying or freeing them. The text has to match the schema's column: given an unknown name,
// DatabaseObject drops a written value with a log line and reads back an empty one.
const wchar_t* CityFeature::_ModelUri()
{
    return L"ModelUri";
}
const wchar_t* CityFeature::_ElevationOffset()
{
    return L"ElevationOffset";
}
const wchar_t* CityFeature::_ManualStyle()
{
    return L"ManualStyle";
}
const wchar_t* CityFeature::_ModelVisible()
{
    return L"ModelVisible";
}
const wchar_t* CityFeature::_ModelTransform()
{
    return L"ModelTransform";
}
const wchar_t* CityFeature::_ModelSplit()
{
    return L"ModelSplit";
}

const wchar_t* Building::_RoofHeight()
{
    return L"RoofHeight";
}

const wchar_t* TerrainBase::_Uri()
{
    return L"Uri";
}
const wchar_t* TerrainBase::_CSCode()
{
    return L"CSCode";
}
const wchar_t* TerrainBase::_CellsX()
{
    return L"CellsX";
}
const wchar_t* TerrainBase::_CellsY()
{
    return L"CellsY";
}
const wchar_t* TerrainBase::_CellOrientation()
{
    return L"CellOrientation";
}

// The class name is plural, unlike the C++ type. It is the text to look up with
// Database::GetClassID, which returns a negative id when the schema has no such class.
const wchar_t* TerrainSurface::ClassName()
{
    return L"TerrainSurfaces";
}
const wchar_t* TerrainSurface::_SurfaceType()
{
    return L"SurfaceType";
}
const wchar_t* TerrainSurface::_NumberOfTriangles()
{
    return L"NumberOfTriangles";
}
const wchar_t* TerrainSurface::_MinZ()
{
    return L"MinZ";
}
const wchar_t* TerrainSurface::_MaxZ()
{
    return L"MaxZ";
}

const wchar_t* TerrainTexture::ClassName()
{
    return L"TerrainTextures";
}

const wchar_t* Coverage::_SmoothRadius()
{
    return L"SmoothRadius";
}

const wchar_t* PipeConnector::_SizeX()
{
    return L"SizeX";
}
const wchar_t* PipeConnector::_SizeY()
{
    return L"SizeY";
}
const wchar_t* PipeConnector::_Orientation()
{
    return L"Orientation";
}
const wchar_t* PipeConnector::_ConnectorType()
{
    return L"ConnectorType";
}
const wchar_t* PipeConnector::_Height()
{
    return L"Height";
}

// The same text as PipeConnector::_SizeX, but each is looked up in its own class's table, so
// changing one does not require changing the other.
const wchar_t* Pipeline::_SizeX()
{
    return L"SizeX";
}
const wchar_t* Pipeline::_SizeY()
{
    return L"SizeY";
}
const wchar_t* Pipeline::_PipeType()
{
    return L"PipeType";
}

} // namespace kvo
