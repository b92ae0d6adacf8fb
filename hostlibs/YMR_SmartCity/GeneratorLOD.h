#pragma once
// The city generator's level of detail.

namespace kvo {

enum GeneratorLOD : int
{
    GeneratorLOD_Low = 0,
    GeneratorLOD_Medium = 1,
    GeneratorLOD_High = 2
};

} // namespace kvo
