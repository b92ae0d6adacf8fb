// A model's resource records against nimbra-local: the round of add, update, list and delete,
// empty lists, and how refusals surface.

#include "ManagerServer.h"

#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Managers/Model/ModelResourceManager.h"

#include <QDateTime>

#include <functional>

namespace {

using kvo::ModelResourceInfo;
using kvo::ModelResourceManager;

// Puts a ModelResourceManager to work as accounts with different rights and checks what its calls
// store, return or throw. Become picks the account and Access() supplies the access info handed to
// the calls. One test is a chain in which each step builds on the records left by the step before;
// the other goes from input refused without a request to refusals by the server. Failures are
// caught and turned into a pair of code and text, so that a test can compare them like plain
// values.
std::pair<int, QString> failureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const kvo::ServiceException& e) {
        return {e.GetErrorCode(), QString::fromStdWString(e.message())};
    }
    // Code 0 with an empty text means the call returned normally. An exception of another type is
    // not caught here and fails the test.
    return {0, QString()};
}

ModelResourceInfo folder(const char* name, qint64 seconds)
{
    ModelResourceInfo resource(11, QString::fromLatin1(name));
    // Seconds go in and are compared as seconds again, so the local time zone plays no part.
    resource.SetResourceModificationDate(QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC));
    return resource;
}

class ModelResourceManagerTest : public ymrtest::ManagerServer
{
protected:
    ModelResourceManager m_manager;
};

TEST_F(ModelResourceManagerTest, RecordsAreAddedUpdatedListedAndDeleted)
{
    Become(QStringLiteral("author.abe"));
    EXPECT_TRUE(m_manager.ListModelResources(Access(), true, 12).isEmpty());

    m_manager.AddModelResource(Access(), true, folder("Terrain_0", 1349699400));
    m_manager.AddModelResources(Access(), true,
                                {folder("Terrain_1", 1349699460), folder("Terrain_2", 1349699520)});
    // The bool of a change has no effect: the update has been stored when the call returns.
    m_manager.UpdateModelResource(Access(), false, folder("Terrain_0", 1349700000));
    QList<ModelResourceInfo> listed = m_manager.ListModelResources(Access(), true, 11);
    // Three and not four: the update found Terrain_0 by its name and moved its time from
    // 1349699400 to 1349700000 instead of adding a record. The check must stop the test, since
    // first() needs an element.
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed.first().GetResourceName(), "Terrain_0");
    EXPECT_EQ(listed.first().GetResourceModificationDate().toSecsSinceEpoch(), 1349700000);

    m_manager.DeleteModelResource(Access(), true, listed.first());
    m_manager.DeleteModelResources(Access(), true, listed.mid(1));
    EXPECT_TRUE(m_manager.ListModelResources(Access(), true, 11).isEmpty());
}

TEST_F(ModelResourceManagerTest, EmptyListsAndRefusals)
{
    Become(QStringLiteral("reader.rob"));
    EXPECT_EQ(failureOf([&] { m_manager.DeleteModelResources(Access(), true, {}); }).first, 0x101);
    EXPECT_EQ(failureOf([&] { m_manager.AddModelResources(Access(), true, {}); }).first, 0x101);
    // Both empty lists are refused before a request is made. This has to stay ahead of the first
    // call that reaches the server, or the log would no longer be empty.
    EXPECT_EQ(Server().RequestLog().size(), 0);

    // A reader may list but not change; the fixed texts name the call.
    EXPECT_EQ(failureOf([&] { m_manager.ListModelResources(Access(), true, 11); }).first, 0);
    const auto added = failureOf([&] { m_manager.AddModelResource(Access(), true, folder("Terrain_0", 1)); });
    EXPECT_EQ(added, std::make_pair(0xC08, QStringLiteral("Failed to add model resource.")));
    const auto addedAll =
        failureOf([&] { m_manager.AddModelResources(Access(), true, {folder("Terrain_0", 1)}); });
    EXPECT_EQ(addedAll, std::make_pair(0xC08, QStringLiteral("Failed to add model resources.")));

    // The list passes the service's own text on.
    Become(QStringLiteral("outsider.olga"));
    const auto listed = failureOf([&] { m_manager.ListModelResources(Access(), true, 11); });
    EXPECT_EQ(listed.first, 0xC0D);
    EXPECT_FALSE(listed.second.isEmpty());
    EXPECT_NE(listed.second, "Failed to add model resources.");
}

} // namespace
