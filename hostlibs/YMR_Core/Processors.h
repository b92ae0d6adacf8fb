#pragma once

namespace kvo {

// The processors this process may run on (its affinity mask, which taskset, cgroups' cpusets and
// container limits narrow), at least 1. The machine's count would oversubscribe a narrowed process
// and give every extra thread its own working memory for nothing.
unsigned UsableProcessors();

} // namespace kvo
