#pragma once
// The enumerations of thematic display.

namespace kvo {

// Which kind of theme a theme object is.
enum ThemingType
{
    ThemingTypeFeature = 0, // ThemingItem: features of a class by a property
    ThemingTypeTerrain = 1  // TerrainShading: the terrain by height, aspect or slope
};

// How values are divided into buckets.
enum ThemingDistributionType
{
    DistributionIndividual = 0,    // one bucket per distinct value
    DistributionQuantile = 1,      // equal numbers of features per bucket
    DistributionEqualInterval = 2, // buckets of equal width
    DistributionLogarithmic = 3,   // equal widths on a logarithmic scale
    DistributionStandardDev = 4,   // buckets one standard deviation wide around the mean
    DistributionJenks = 5          // Jenks natural breaks
};

// What a terrain theme classifies.
enum TerrainAnalysisType
{
    TerrainElevation = 0, // the height
    TerrainAspect = 1,    // compass direction of the downhill slope, 0 ... 360 degrees
    TerrainSlope = 2      // steepness, 0 ... 90 degrees
};

} // namespace kvo
