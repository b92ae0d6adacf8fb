#pragma once
// Several DirectReply transfers at once on the calling thread, each on a connection of its own
// (libcurl's multi interface): while the service answers one request, the next ones are on their
// way and the last one's data is written. The connections of a thread's groups stay alive from one
// group to the next, as those of a lone DirectReply do. A reply behaves as when it runs alone:
// the same signals, errors, transfer timeout and abort(), emitted from within RunUntilOneEnds.
//
// Belongs to the thread that made it. A group made while another one of the thread is alive keeps
// connections of its own, dropped with it.

#include "service_plugin/ServicePluginExport.h"

#include <QList>

namespace kvo {

class DirectReply;

class YMR_SERVICE_EXPORT DirectReplyGroup
{
public:
    DirectReplyGroup();
    // Ends the replies still running as AbortAll does.
    ~DirectReplyGroup();
    DirectReplyGroup(const DirectReplyGroup&) = delete;
    DirectReplyGroup& operator=(const DirectReplyGroup&) = delete;

    // Starts reply (not run yet, not owned; it must outlive its end) with the next RunUntilOneEnds.
    void Add(DirectReply* reply);
    // Replies added and not ended yet.
    int Running() const { return m_running.size() + m_unstarted.size(); }
    // Moves the transfers on until at least one has ended (its finished signal emitted) or none
    // runs. A slot of an ending reply may Add or AbortAll.
    void RunUntilOneEnds();
    // Ends every running reply at once, as its abort() would: OperationCanceledError, closed.
    void AbortAll();

private:
    struct Transfer
    {
        DirectReply* reply;
        void* curl;
    };
    void endTransfer(const Transfer& transfer, int result);

    struct Multi;
    Multi* m_multi = nullptr;
    bool m_ownMulti = false;
    QList<Transfer> m_running;
    // Replies that libcurl did not take: they end (failed) with the next RunUntilOneEnds.
    QList<Transfer> m_unstarted;
};

} // namespace kvo
