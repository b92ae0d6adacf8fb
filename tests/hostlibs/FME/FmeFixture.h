/*
 * Gives the engine tests a temporary folder and a run that goes through the whole life of a
 * session: create, init with directive pairs, run, read the error, destroy. Each run has its own
 * session, so no engine state passes from one run to the next, and the result comes back as plain
 * values that outlive it. Tests put sources and destinations under the shared root, then open a
 * converted file and count its rows.
 */
#pragma once
// Runs the engine's workspaces as the core API does: one session, the workspace file beside
// the test program, named parameters. Opens the converted files for checks.

#include "FME/IFMESession.h"

#include "FdoBridge/DatabaseSqlite.h"
#include "YMR_Core/File.h"
#include "YMR_Core/StringUtils.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace fmetest {

struct Outcome
{
    // Starts as a failure, so an outcome that was never filled in does not pass for success, which
    // is 0.
    int result = -1;
    std::string error;
};

class FmeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the test body, so no test runs with an
        // unusable folder.
        ASSERT_TRUE(tmp.isValid());
        // Ends with a slash, so tests can append a bare file name.
        root = kvo::W2U(kvo::fromQ(tmp.path())) + "/";
    }

    // Runs a workspace with the parameters (name, value pairs).
    Outcome run(const std::string& workspace,
                const std::vector<std::pair<std::string, std::string>>& parameters)
    {
        IFMESession* session = nullptr;
        EXPECT_EQ(FME_createSession(&session), 0);
        IFMEStringArray* directives = session->createStringArray();
        directives->append("FME_USE_RICH_GEOMETRY");
        directives->append("yes");
        EXPECT_EQ(session->init(directives), 0);
        session->destroyStringArray(directives);
        IFMEWorkspaceRunner* runner = session->createWorkspaceRunner();
        IFMEString* path = session->createString();
        path->set((kvo::W2U(kvo::File::ApplicationFolder()) + workspace).c_str());
        IFMEStringArray* params = session->createStringArray();
        // Names and values alternate in one flat list: two parameters become four entries.
        for (const auto& [name, value] : parameters) {
            params->append(name.c_str());
            params->append(value.c_str());
        }
        Outcome r;
        r.result = runner->runWithParameters(*path, *params);
        IFMEString* error = session->createString();
        session->getLastErrorMsg(*error);
        // Copied before the engine's string and the session are destroyed, as data() points into
        // the engine's string.
        r.error = error->data();
        session->destroyString(error);
        session->destroyStringArray(params);
        session->destroyString(path);
        session->destroyWorkspaceRunner(runner);
        EXPECT_EQ(FME_destroySession(&session), 0);
        EXPECT_EQ(session, nullptr);
        return r;
    }

    Outcome convertCity(const std::string& source, const std::string& destination,
                        const std::string& lod = "MAX")
    {
        return run("CityGML_To_QMX.fmw", {{"SourceDataset_CITYGML", source},
                                          {"DestDataset_QMX", destination},
                                          {"LOD", lod},
                                          {"LogFile", root + "fme.log"}});
    }

    std::unique_ptr<fdo::DatabaseSqlite> open(const std::string& file)
    {
        return fdo::DatabaseSqlite::Open(kvo::U2W(file), false, false);
    }

    // Rows of a table of a file.
    int64_t count(fdo::Database& db, const wchar_t* table)
    {
        fdo::Table* t = db.GetTable(table);
        // -1 stands for a missing table and 0 for an empty one, so a failed count shows which it
        // was.
        return t ? t->Count(nullptr) : -1;
    }

    QTemporaryDir tmp;
    std::string root;
};

} // namespace fmetest
