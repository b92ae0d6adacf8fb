#pragma once
// The entry through which the model flows reach a model's git repository: hands out the
// repository of a city model, fetches the service's changes into a model, and pushes a model's
// branches to the service. Holds no state between calls; each call runs its git operation on the
// caller's thread and destroys it before returning. Git failures never throw: the result is false,
// and the texts forwarded to the handler say what failed.

#include "service_plugin/ServicePluginExport.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace kvo {

class Database;
class DiffStat;
class GitRepo;
class KvoDocument;
class MessageHandler;
class ModelCity;

class YMR_SERVICE_EXPORT ModelGitManager : public QObject
{
    Q_OBJECT
public:
    ModelGitManager();
    ~ModelGitManager() override;

    // Puts the signed-in user's git credentials into the git children's environment and returns
    // the repository of the model's database (owned by the database); null when the model has no
    // database. model must not be null.
    GitRepo* GetGitInterface(ModelCity* model) const;

    // Commits, fetches and merges (document may be null: the database is used). diffStat receives
    // what the merge into the current branch changed, branches the remote branches the fetch
    // brought; both outlive the operation.
    bool FetchModel(KvoDocument* document, std::shared_ptr<Database> database,
                    std::shared_ptr<DiffStat>& diffStat, std::shared_ptr<std::vector<std::wstring>>& branches,
                    const std::shared_ptr<MessageHandler>& handler);

    // Commits, then per branch an empty commit by the signed-in user with a tag, and a push.
    // failedBranches is replaced by the branches whose tag commit or push failed.
    bool PushModel(KvoDocument* document, std::shared_ptr<Database> database, const QStringList& branches,
                   QStringList& failedBranches, const QString& message,
                   const std::shared_ptr<MessageHandler>& handler);
};

} // namespace kvo
