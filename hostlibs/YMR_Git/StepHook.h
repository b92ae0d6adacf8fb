#pragma once
// The test seam of the repository's steps: a test may stop the process at a named step boundary
// to see what the next run finds.

#include <functional>

namespace kvo::stephook {

// Process-wide; null removes it.
void Set(std::function<void(const char* step)> hook);
// Calls the hook, if any, with the step's name.
void Reach(const char* step);

} // namespace kvo::stephook
