#include "service_plugin/Frame/DirectReplyGroup.h"

#include "service_plugin/Frame/DirectReply.h"

#include <curl/curl.h>

#include <vector>

namespace kvo {

// A multi handle with its connections, and easy handles kept for the next transfers.
struct DirectReplyGroup::Multi
{
    CURLM* multi = nullptr;
    std::vector<CURL*> spare;
    bool inUse = false;
    Multi()
    {
        // Thread-safe in the libcurl versions built against; a lone DirectReply calls it too.
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
    }
    ~Multi()
    {
        for (CURL* curl : spare) {
            curl_easy_cleanup(curl);
        }
        if (multi) {
            curl_multi_cleanup(multi);
        }
    }
    CURL* take()
    {
        if (spare.empty()) {
            return curl_easy_init();
        }
        CURL* curl = spare.back();
        spare.pop_back();
        return curl;
    }
};

DirectReplyGroup::DirectReplyGroup()
{
    static thread_local Multi shared;
    if (shared.inUse || !shared.multi) {
        m_multi = new Multi;
        m_ownMulti = true;
    } else {
        m_multi = &shared;
        shared.inUse = true;
    }
}

DirectReplyGroup::~DirectReplyGroup()
{
    AbortAll();
    if (m_ownMulti) {
        delete m_multi;
    } else {
        m_multi->inUse = false;
    }
}

void DirectReplyGroup::Add(DirectReply* reply)
{
    if (!reply) {
        return;
    }
    CURL* curl = m_multi->multi ? m_multi->take() : nullptr;
    if (curl) {
        reply->begin(curl);
        if (curl_multi_add_handle(m_multi->multi, curl) == CURLM_OK) {
            m_running.append({reply, curl});
            return;
        }
    }
    m_unstarted.append({reply, curl});
}

void DirectReplyGroup::endTransfer(const Transfer& transfer, int result)
{
    CURL* curl = static_cast<CURL*>(transfer.curl);
    if (!curl) {
        // No handle: the reply fails as a lone one without a handle does.
        transfer.reply->m_ran = true;
        transfer.reply->fail(QNetworkReply::UnknownNetworkError,
                             QStringLiteral("The transfer library did not start."));
        transfer.reply->setFinished(true);
        emit transfer.reply->finished();
        return;
    }
    // The handle is free again before the reply's slots run (they may add a transfer).
    transfer.reply->end(curl, result);
    m_multi->spare.push_back(curl);
}

void DirectReplyGroup::RunUntilOneEnds()
{
    if (!m_unstarted.isEmpty()) {
        const QList<Transfer> failed = m_unstarted;
        m_unstarted.clear();
        for (const Transfer& transfer : failed) {
            endTransfer(transfer, CURLE_FAILED_INIT);
        }
        return;
    }
    while (!m_running.isEmpty()) {
        int active = 0;
        const CURLMcode code = curl_multi_perform(m_multi->multi, &active);
        QList<QPair<Transfer, int>> ended;
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi->multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            for (int i = 0; i < m_running.size(); ++i) {
                if (m_running.at(i).curl == message->easy_handle) {
                    ended.append({m_running.takeAt(i), int(message->data.result)});
                    break;
                }
            }
        }
        if (ended.isEmpty() && code != CURLM_OK) {
            // The multi handle itself failed: every transfer ends with the failure.
            for (const Transfer& transfer : m_running) {
                ended.append({transfer, int(CURLE_FAILED_INIT)});
            }
            m_running.clear();
        }
        // Out of the multi handle before any reply's slots run.
        for (const auto& item : ended) {
            curl_multi_remove_handle(m_multi->multi, item.first.curl);
        }
        for (const auto& item : ended) {
            endTransfer(item.first, item.second);
        }
        if (!ended.isEmpty()) {
            return;
        }
        // A second at most: the transfer timeout is looked at by each transfer's progress.
        curl_multi_poll(m_multi->multi, nullptr, 0, 1000, nullptr);
    }
}

void DirectReplyGroup::AbortAll()
{
    const QList<Transfer> running = m_running + m_unstarted;
    m_running.clear();
    m_unstarted.clear();
    for (const Transfer& transfer : running) {
        if (transfer.curl) {
            curl_multi_remove_handle(m_multi->multi, transfer.curl);
        }
    }
    for (const Transfer& transfer : running) {
        transfer.reply->abort();
        endTransfer(transfer, CURLE_ABORTED_BY_CALLBACK);
    }
}

} // namespace kvo
