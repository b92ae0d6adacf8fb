#pragma once

namespace kvo {

// Class types of the model database's feature classes. The numbers are stored; keep them.
enum class ClassType : int
{
    None = 0, // system tables (City, DataSource, Layer, ...)
    TerrainSurface = 102,
    TerrainTexture = 104, // image tiles draped on the terrain; not exported as features
    Water = 201,
    Coverage = 202,
    Tree = 203,
    Point = 204,
    Road = 205,
    Rail = 206,
    Unnamed207 = 207,
    Building = 208,
    Pipe = 209,
    Structure = 210,
    PipeConnector = 211,
    Annotation = 213, // labels: a text at a point
};

// Sky of a model. The numbers are stored; keep them.
enum class SkyType : int
{
    None = 0,
    Color = 1,
    Texture = 2,
    Procedural = 3
};

} // namespace kvo
