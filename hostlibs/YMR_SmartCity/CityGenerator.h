#pragma once
// Generator-wide constants.

namespace kvo {

class CityGenerator
{
public:
    // The level of detail of exported models: footprints extruded to their roof height.
    static int GetGeneratorLOD() { return 1; }
};

} // namespace kvo
