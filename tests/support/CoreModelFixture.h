/*
 * Gives each test its own directory tree on disk, filled in SetUp before the test body runs;
 * createModel then makes models through the one manager, at the paths modelPath builds.
 */
#pragma once
// A temporary world for model tests: a user folder, a resource folder with "styles/" and
// "assets/", and a manager pointed at them.

#include "core_api/Data/CoreCityModel.h"
#include "core_api/Data/CoreCityModelManager.h"

#include "YMR_Core/File.h"
#include "YMR_Core/StringUtils.h"
#include "support/LogCapture.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace ymrtest {

inline void writeFile(const std::wstring& path, const std::string& content)
{
    // The unnamed stream closes at the end of this statement, so the content is written out before
    // anything reads the file. A failed open goes unreported, so the folder must exist first.
    std::ofstream(kvo::W2U(path), std::ios::binary) << content;
}

class ModelFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_tmp.isValid());
        // The closing slash matters: the paths below are joined by plain concatenation.
        root = m_tmp.path().toStdWString() + L"/";
        users = root + L"users/";
        resources = root + L"resources/";
        ASSERT_TRUE(kvo::File::CheckCreateDirectory(users));
        ASSERT_TRUE(kvo::File::CheckCreateDirectory(resources + L"assets"));
        ASSERT_TRUE(kvo::File::CheckCreateDirectory(resources + L"styles/Library/Roads"));
        writeFile(resources + L"styles/default.style", "{\"roads\": \"asphalt\"}");
        writeFile(resources + L"styles/Library/Roads/asphalt.style", "{}");
        ASSERT_TRUE(manager.setUserDataFolder(users.c_str()));
        ASSERT_TRUE(manager.setResourceDataFolder(resources.c_str()));
    }

    // A new model "Town" (or name) in the user folder.
    kvo::api::CoreCityModelPtr createModel(const std::wstring& name = L"Town",
                                           kvo::api::NewCityModelConfig config = {})
    {
        // Only the model's name yields to config; the file still follows name, so
        // createModel(L"A", config) with config.name "B" writes users/A.sqlite.
        if (config.name.empty()) {
            config.name = name;
        }
        return manager.newCityModel(config, modelPath(name).c_str());
    }
    std::wstring modelPath(const std::wstring& name = L"Town") const { return users + name + L".sqlite"; }

    // Declared first, so destroyed last: the folder is removed only after the manager is gone.
    QTemporaryDir m_tmp;
    std::wstring root, users, resources;
    kvo::api::CoreCityModelManager manager;
    LogCapture log;
};

} // namespace ymrtest
