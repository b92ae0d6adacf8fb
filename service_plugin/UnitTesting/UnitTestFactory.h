#pragma once
// Turns a test kind (0 to 20) into a new test set of the built-in service test suite. A kind
// outside that range gives no test and an ERROR line "Unknown unit test."; so does a kind whose
// test set is not part of the suite yet (with a line that says so). A kind's test set can be
// replaced for the length of a test of the suite itself (Replace). GUI thread.

#include "service_plugin/ServicePluginExport.h"

#include <functional>
#include <memory>

namespace kvo {

class ServiceUnitTest;

class YMR_SERVICE_EXPORT UnitTestFactory
{
public:
    using Creator = std::function<std::shared_ptr<ServiceUnitTest>()>;

    // A new test set, or null.
    static std::shared_ptr<ServiceUnitTest> Create(int kind);
    // creator makes the kind's test sets from now on; an empty one puts the suite's own back.
    static void Replace(int kind, Creator creator);

private:
    UnitTestFactory() = delete;
};

} // namespace kvo
