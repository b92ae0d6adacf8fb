// The engine's session and workspace runner: what a caller gets back when something is wrong.

#include "FmeFixture.h"

#include "support/CityGmlFiles.h"

namespace {

using fmetest::FmeFixture;

// Directives go in as a flat list of names and values, so a list of one entry is incomplete. The
// failed init does not end the session's life: it still hands out strings, arrays and a runner,
// and it must still be destroyed.
TEST_F(FmeFixture, SessionsRefuseBadDirectivesAndDestroyOnce)
{
    IFMESession* session = nullptr;
    ASSERT_EQ(FME_createSession(&session), 0);
    IFMEStringArray* directives = session->createStringArray();
    directives->append("FME_USE_RICH_GEOMETRY");
    EXPECT_NE(session->init(directives), 0) << "a name without a value";
    IFMEString* error = session->createString();
    session->getLastErrorMsg(*error);
    EXPECT_NE(std::string(error->data()).find("pairs"), std::string::npos);
    session->destroyString(error);
    session->destroyStringArray(directives);

    // A runner of a session that is not set up runs nothing.
    IFMEWorkspaceRunner* runner = session->createWorkspaceRunner();
    IFMEString* workspace = session->createString();
    IFMEStringArray* none = session->createStringArray();
    // The earlier init failed, so the run has to return an error code, whatever the empty path and
    // list would otherwise lead to.
    EXPECT_NE(runner->runWithParameters(*workspace, *none), 0);
    session->destroyStringArray(none);
    session->destroyString(workspace);
    session->destroyWorkspaceRunner(runner);

    // The call takes the address of the pointer and sets it to null, which is how the second call
    // can see that nothing is left to destroy.
    EXPECT_EQ(FME_destroySession(&session), 0);
    EXPECT_EQ(session, nullptr);
    EXPECT_NE(FME_destroySession(&session), 0) << "nothing is destroyed twice";
}

TEST_F(FmeFixture, RunsFailWithTheirReason)
{
    const std::string city = root + "city.gml";
    // The source has to be real, so that each case fails for its own reason and not for a missing
    // city.
    ASSERT_TRUE(ymrtest::writeCity(city));
    struct Case
    {
        const char* name;
        std::string workspace;
        std::vector<std::pair<std::string, std::string>> parameters;
        // A part of the expected message, searched for in the error text, so the rest of the
        // wording may change.
        const char* reason;
    } cases[] = {
        {"no such workspace",
         "Missing_To_QMX.fmw",
         {{"SourceDataset_CITYGML", city}, {"DestDataset_QMX", root + "a.qmx"}},
         "Workspace not found"},
        {"no destination", "CityGML_To_QMX.fmw", {{"SourceDataset_CITYGML", city}}, "destination"},
        {"no source file",
         "CityGML_To_QMX.fmw",
         {{"SourceDataset_CITYGML", root + "none.gml"}, {"DestDataset_QMX", root + "a.qmx"}},
         "does not exist"},
        {"an unknown level",
         "CityGML_To_QMX.fmw",
         {{"SourceDataset_CITYGML", city}, {"DestDataset_QMX", root + "a.qmx"}, {"LOD", "7"}},
         "level of detail"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fmetest::Outcome r = run(c.workspace, c.parameters);
        EXPECT_NE(r.result, 0);
        EXPECT_NE(r.error.find(c.reason), std::string::npos) << r.error;
        // A failed run must leave no destination file. The cases share one folder and run in
        // order, so a file left by one would also fail those after it.
        EXPECT_FALSE(kvo::File::Exists(kvo::U2W(root + "a.qmx")));
    }
}

} // namespace
