// The deletion of a local proposal, a fixture of UnitTestManager (Common/UnitTestManager.h).

#include "service_plugin/Common/UnitTestManager.h"

#include "YMR_Core/PlainFileName.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Git/DbVersions.h"

#include <QFileInfo>

#include <memory>
#include <string>
#include <vector>

namespace kvo {

namespace {

const QString kMainProposal = QStringLiteral("master");

// The model's database: the host's, when the active document is that model (so that the host
// sees the switch back to the main line), else opened for the call. Null when the name is no
// plain file name or the file does not open.
std::shared_ptr<Database> proposalDatabase(const QString& name, const QString& folder)
{
    if (!IsPlainFileName(name)) {
        return nullptr;
    }
    const QString where = folder.isEmpty() ? UnitTestManager::GetModelDirectory() : folder;
    const QString path = QFileInfo(where + name + QStringLiteral(".sqlite")).absoluteFilePath();
    const KvoApplication* app = KvoApplication::Instance();
    if (const KvoDocument* document = app ? app->GetActiveDocument() : nullptr) {
        if (QFileInfo(document->GetFilePath()).absoluteFilePath() == path && document->GetCityModel() &&
            document->GetCityModel()->GetDatabase()) {
            return document->GetCityModel()->GetDatabase();
        }
    }
    auto database = std::make_shared<Database>();
    if (!QFileInfo(path).isFile() || !database->Open(path.toStdWString(), nullptr) ||
        !database->FeatureRepo()) {
        return nullptr;
    }
    return database;
}

bool listBranches(Database& database, QStringList& names, QString& current)
{
    std::vector<std::wstring> branches;
    std::wstring active;
    if (!database.FeatureRepo()->ListBranches(branches, active)) {
        return false;
    }
    for (const std::wstring& branch : branches) {
        names.append(QString::fromStdWString(branch));
    }
    current = QString::fromStdWString(active);
    return true;
}

} // namespace

bool UnitTestManager::DeleteLocalProposal(const QString& name, const QString& proposal, const QString& folder)
{
    WriteLine(QStringLiteral("Deleting proposal '%1' to model '%2' ...").arg(proposal, name));
    if (proposal.isEmpty() || proposal == kMainProposal) {
        return false;
    }
    const std::shared_ptr<Database> database = proposalDatabase(name, folder);
    QStringList existing;
    QString current;
    if (!database || !listBranches(*database, existing, current)) {
        return false;
    }
    if (!existing.contains(proposal)) {
        WriteLine(QStringLiteral("Proposal '%1' doesn't exist on model '%2' ...").arg(proposal, name));
        return false;
    }
    DbVersions* repository = database->FeatureRepo();
    // The active branch cannot go: the model moves to its main line first.
    if (current == proposal && !repository->SwitchVersion(kMainProposal.toStdWString().c_str(), nullptr)) {
        return false;
    }
    return repository->DeleteBranch(proposal.toStdWString().c_str());
}

} // namespace kvo
