#pragma once
// The frame of the operations that move a model's changes between its local repository and the
// service's copy of it through the host's git library. They send no HTTP request of their own:
// git's transport reaches the service, authenticated through the askpass program with the
// signed-in user's credentials, which every constructor puts into the git children's environment.
//
// Result state as every service call reports it: Execute never throws; afterwards the error code
// is 0 on success, the error message holds the failure (or the last progress text), and the HTTP
// status field is 1 from Reset until a successful Execute sets 0. Progress and failures are told
// to the optional message handler (critical for progress, fatal for announced failures).
//
// One object is used by one thread; the message handler is called on that thread.

#include "service_plugin/Operations/ServiceOperation.h"

#include <QtGlobal>

#include <functional>
#include <memory>

namespace kvo {

class Database;
class DbVersions;
class KvoDocument;
class MessageHandler;

class YMR_SERVICE_EXPORT GitOperation : public ServiceOperation
{
    Q_OBJECT
public:
    GitOperation();
    ~GitOperation() override;

    // ServiceOperation's reset, then HTTP status 1.
    void Reset() override;
    // Resets and keeps the arguments: the document (not owned, may be null), the database to use
    // when the document gives none, and the handler (may be empty).
    virtual void Initialize(KvoDocument* document, std::shared_ptr<Database> database,
                            std::shared_ptr<MessageHandler> handler);

protected:
    // The document's model database when the document has a model, else the database given.
    // Throws code 0x101 when that is null.
    Database* GetDatabase() const;
    // The repository of GetDatabase(); throws when the database has none.
    DbVersions& GetRepository() const;
    // Makes text the error message and tells it to the handler (when set and text is not empty).
    void ForwardMessage(QtMsgType level, const QString& text);
    // Runs steps in the frame of Execute: exceptions become the result state; returns whether the
    // HTTP status ended 0.
    bool RunSteps(const std::function<void()>& steps);
    // Throws a git failure (0xA00) with the text.
    [[noreturn]] static void ThrowGit(int line, const QString& text);

    KvoDocument* m_document = nullptr;
    std::shared_ptr<Database> m_database;
    std::shared_ptr<MessageHandler> m_handler;
};

} // namespace kvo
