#pragma once
// The open document of a model copy, as the host leaves it for the service plug-in: named name,
// its file the copy's database with the ".city" extension, its city model over the copy's
// database, save and reload succeeding at once, and its proposals the copy's git branches.

#include "support/ModelCopy.h"

#include "YMR_Core/File.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace ymrtest {

inline std::unique_ptr<kvo::KvoDocument> CopyDocument(ModelCopy& copy, const QString& name)
{
    auto document = std::make_unique<kvo::KvoDocument>(
        name, kvo::toQ(kvo::File::ReplaceExtensionName(copy.path, L".city")));
    document->SetCityModel(
        std::make_unique<kvo::ModelCity>(std::shared_ptr<kvo::Database>(&copy.db, [](kvo::Database*) {})));
    document->SetSaveAction([] { return true; });
    document->SetReloadAction([] { return true; });
    kvo::DbVersions* repo = &copy.Repo();
    document->GetProposalHandler().SetLister([repo](QStringList& names, QString&) {
        std::vector<std::wstring> branches;
        std::wstring current;
        if (!repo->ListBranches(branches, current)) {
            return false;
        }
        for (const std::wstring& branch : branches) {
            names << QString::fromStdWString(branch);
        }
        return true;
    });
    return document;
}

} // namespace ymrtest
