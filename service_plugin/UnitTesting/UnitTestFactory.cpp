#include "service_plugin/UnitTesting/UnitTestFactory.h"

#include "service_plugin/UnitTesting/ServiceUnitTest.h"
#include "service_plugin/Utils/LogSources.h"

#include "YMR_Core/Log.h"

#include <QMap>

namespace kvo {

namespace {

constexpr unsigned kKindCount = 21;

QMap<int, UnitTestFactory::Creator>& replacements()
{
    static QMap<int, UnitTestFactory::Creator> map;
    return map;
}

template <typename Test> std::shared_ptr<ServiceUnitTest> makeTest()
{
    return std::make_shared<Test>();
}

// The suite's own test set of a kind; null for a kind not built yet.
std::shared_ptr<ServiceUnitTest> builtIn(int kind)
{
    switch (kind) {
    default:
        return nullptr;
    }
}

} // namespace

std::shared_ptr<ServiceUnitTest> UnitTestFactory::Create(int kind)
{
    if (static_cast<unsigned>(kind) >= kKindCount) {
        KVO_LOG_ERROR(logsrc::UnitTestFactory, std::wstring(L"Unknown unit test.\n"));
        return nullptr;
    }
    const auto replaced = replacements().constFind(kind);
    std::shared_ptr<ServiceUnitTest> test =
        replaced != replacements().constEnd() ? (*replaced)() : builtIn(kind);
    if (!test) {
        KVO_LOG_ERROR(
            logsrc::UnitTestFactory,
            QStringLiteral("The test kind %1 is not part of the suite yet.").arg(kind).toStdWString());
    }
    return test;
}

void UnitTestFactory::Replace(int kind, Creator creator)
{
    if (creator) {
        replacements().insert(kind, std::move(creator));
    } else {
        replacements().remove(kind);
    }
}

} // namespace kvo
