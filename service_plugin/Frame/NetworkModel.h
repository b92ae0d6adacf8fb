#pragma once
// The traffic capture: one row per HTTP exchange of the plug-in while capturing is on (off at
// construction; the monitor switches it), for diagnosing the service protocol. Columns: "URL",
// "Method", "Result", "Sent(Byte)", "Received(Byte)", "Spent(ms)".
//
// The first model constructed registers itself as the process-wide one (Instance), which the
// request frame records into; its destructor clears the registration.
//
// Threads: AddRequest and AddReply may be called from any thread. Rows change only on the
// model's own thread, as Qt's views require: calls from other threads queue their change to it.
// Hence AddRequest hands out a capture number rather than a row: the number equals the row
// until the next Clear, and numbers are never reused, so a reply that arrives after Clear
// changes nothing.
//
// Nothing secret is kept: the URL without user info, credential headers as their scheme word,
// token, secret and password members of textual bodies hidden. Bodies of other content types
// are not kept, only their sizes.

#include "service_plugin/Frame/NetworkRecord.h"
#include "service_plugin/ServicePluginExport.h"

#include <QAbstractTableModel>
#include <QList>
#include <QRecursiveMutex>

#include <atomic>

class QNetworkReply;
class QNetworkRequest;

namespace kvo {

class YMR_SERVICE_EXPORT NetworkModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit NetworkModel(QObject* parent = nullptr);
    ~NetworkModel() override;

    // The registered model, or null.
    static NetworkModel* Instance();
    // Completes the exchange in the registered model, if there is one.
    static void AddReplyToInstance(int number, QNetworkReply* reply, const QByteArray& body);
    // "text..." or containing "json", "xml", "script" or "urlencoded", in any case.
    static bool IsTextual(const QString& contentType);

    // -1 when not capturing; else records the request (sent now) and returns its number.
    int AddRequest(const QNetworkRequest& request, const QString& method, const QByteArray& body);
    // Completes the exchange of that number with the reply's status, headers and body (received
    // now). Nothing when not capturing or when the number is -1 or cleared.
    void AddReply(int number, QNetworkReply* reply, const QByteArray& body);

    void SetStartCapturing(bool capturing);
    bool IsCapturing() const { return m_capturing; }
    // Removes every row (no notification when empty). Call on the model's thread.
    void Clear();
    // A copy of the record shown in the row; an empty record for a row out of range.
    NetworkRecord GetRecord(int row) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private slots:
    void flushPending();
    void notifyChanged(int number);

private:
    // With the mutex held, on the model's thread: the waiting requests become rows.
    void flushLocked();
    bool onModelThread() const;
    // With the mutex held: the record of that number, visible or pending; null when gone.
    NetworkRecord* findLocked(int number);

    // Recursive: the model's thread holds it across its change notifications, during which the
    // views read the model again.
    mutable QRecursiveMutex m_mutex;
    // Shown rows; changed in size only on the model's thread.
    QList<NetworkRecord> m_records;
    // Requests from other threads that wait to become rows.
    QList<NetworkRecord> m_pending;
    bool m_flushQueued = false;
    // Number of the first shown row; numbers below it were cleared.
    int m_firstNumber = 0;
    int m_nextNumber = 0;
    std::atomic<bool> m_capturing{false};
};

} // namespace kvo
