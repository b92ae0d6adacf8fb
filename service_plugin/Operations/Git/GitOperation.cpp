/*
 * Turns a sequence of git steps into a result that callers read from the object instead of
 * catching exceptions. A derived Execute passes its work to RunSteps, which resets the state, runs
 * the steps and stores the outcome. Inside the steps, GetRepository finds the model's repository,
 * ForwardMessage reports and ThrowGit gives up. Initialize has to supply a document or database
 * first, or GetRepository throws.
 */
#include "service_plugin/Operations/Git/GitOperation.h"

#include "service_plugin/Utils/LogSources.h"

#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Git/DbVersions.h"
#include "service_plugin/Common/LoginSession.h"
#include "service_plugin/Exceptions/ServiceException.h"
#include "service_plugin/Frame/MessageHandler.h"

#include <QSourceLocation>
#include <QUrl>

namespace kvo {

GitOperation::GitOperation()
{
    // Every git command run from now on authenticates as the signed-in user.
    if (LoginSession* session = LoginSession::Current()) {
        session->SetGitUsernamePasswordEnvVars();
    }
}

GitOperation::~GitOperation() = default;

void GitOperation::Reset()
{
    ServiceOperation::Reset();
    // Starts as failed, because RunSteps returns m_httpStatus == 0 and leaves the field alone when
    // a step throws.
    m_httpStatus = 1;
}

void GitOperation::Initialize(KvoDocument* document, std::shared_ptr<Database> database,
                              std::shared_ptr<MessageHandler> handler)
{
    // Virtual, so a derived class's own result state is renewed here too.
    Reset();
    m_document = document;
    m_database = std::move(database);
    m_handler = std::move(handler);
}

Database* GitOperation::GetDatabase() const
{
    Database* db = nullptr;
    // A document with a model decides alone: if that model's database is null, m_database is not
    // tried and the check below throws.
    if (m_document && m_document->GetCityModel()) {
        db = m_document->GetCityModel()->GetDatabase().get();
    } else {
        db = m_database.get();
    }
    if (!db) {
        throw ServiceException(logsrc::GitOperation, __LINE__, SEC_MISSING_INPUT,
                               L"The model database is not specified");
    }
    return db;
}

DbVersions& GitOperation::GetRepository() const
{
    Database* db = GetDatabase();
    if (!db->FeatureRepo()) {
        throw ServiceException(logsrc::GitOperation, __LINE__, SEC_MISSING_INPUT,
                               L"The model database has no repository: " + db->FileName());
    }
    return *db->FeatureRepo();
}

void GitOperation::ForwardMessage(QtMsgType level, const QString& text)
{
    // Stored even when empty, so an empty text clears the message without a call to the handler.
    m_errorMessage = text;
    if (m_handler && !text.isEmpty()) {
        m_handler->message(level, text, QUrl(), QSourceLocation());
    }
}

bool GitOperation::RunSteps(const std::function<void()>& steps)
{
    Reset();
    m_running = true;
    std::shared_ptr<ServiceException> failure;
    try {
        steps();
    } catch (...) {
        // Capture is given no exception, so it has to be called inside the handler, while the
        // exception is still the current one.
        failure = ServiceException::Capture(logsrc::GitOperation, __LINE__);
    }
    if (failure) {
        // Replaces the last forwarded text, so the final message is the exception's and not the
        // longer ">>> ..." text the handler was told.
        m_errorMessage = QString::fromStdWString(failure->message());
        m_errorCode = failure->GetErrorCode();
    } else {
        m_errorCode = SEC_SUCCESS;
        m_httpStatus = 0;
    }
    m_running = false;
    return m_httpStatus == 0;
}

void GitOperation::ThrowGit(int line, const QString& text)
{
    throw ServiceException(logsrc::GitOperation, line, SEC_GIT, text.toStdWString());
}

} // namespace kvo
