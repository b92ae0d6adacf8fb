#pragma once
// How a 3D model file is read: which axis is up in the file, whether the model is split into
// its parts, and the length unit of its coordinates. All zero by default: Y up, not split,
// coordinates in the unit the file states (as stored where it states none). Written as a JSON
// object and read back from it or from the older property-bag form.

#include <cstdint>

namespace kvo {

class Dom;
class PropertyBag;

struct ModelLoadFlags
{
    enum UpAxis
    {
        YUp = 0, // turned so that the file's Y axis points up
        ZUp = 1, // taken as stored
    };
    enum Units
    {
        AsStored = 0, // in the unit the file states (FBX, COLLADA, glTF), else as stored
        Millimetres = 1,
        Centimetres = 2,
        Metres = 3,
        Inches = 4,
        Feet = 5,
    };

    int32_t upAxis = YUp;
    bool split = false;
    int32_t units = AsStored;

    // Metres per unit of the file's coordinates (1 for AsStored and unknown values).
    double unitScale() const;

    // Writes "upAxis", "split" and "units" into an object.
    void to(Dom& config) const;
    // Reads them from an object (a missing member keeps its value); false when config is not
    // an object.
    bool from(const Dom& config);
    // Reads the older form; false, flags unchanged, unless all three are there.
    bool decode(const PropertyBag& bag);

    bool operator==(const ModelLoadFlags& o) const
    {
        return upAxis == o.upAxis && split == o.split && units == o.units;
    }
};

} // namespace kvo
