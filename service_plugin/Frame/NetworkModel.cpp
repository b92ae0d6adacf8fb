/*
 * Records HTTP exchanges as table rows in two steps: AddRequest masks and stores the request and
 * hands out a number, and AddReply later finds the record by that number and completes it.
 * Requests from other threads wait in m_pending until a queued flushPending turns them into rows
 * on the model's thread. One mutex guards the records, the waiting list and the numbering, and row
 * n always holds number m_firstNumber + n.
 */
#include "service_plugin/Frame/NetworkModel.h"

#include "service_plugin/Utils/PlainText.h"
#include "service_plugin/Utils/SecretMask.h"

#include <QMetaObject>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <atomic>

namespace kvo {

namespace {

std::atomic<NetworkModel*> s_networkModel{nullptr};

const char* const kTitles[] = {"URL", "Method", "Result", "Sent(Byte)", "Received(Byte)", "Spent(ms)"};
constexpr int kColumns = 6;

// Masks each value by its header name. A name that occurs twice keeps only its last value, since
// insert replaces the earlier one.
template <typename Pairs> QMap<QByteArray, QByteArray> maskedHeaders(const Pairs& pairs)
{
    QMap<QByteArray, QByteArray> headers;
    for (const auto& pair : pairs) {
        headers.insert(pair.first, SecretMask::HeaderValue(pair.first, pair.second));
    }
    return headers;
}

QByteArray keptBody(const QString& contentType, const QByteArray& body)
{
    return NetworkModel::IsTextual(contentType) ? SecretMask::Body(body) : QByteArray();
}

} // namespace

NetworkModel::NetworkModel(QObject* parent) : QAbstractTableModel(parent)
{
    // Registers only if no model is registered yet. The exchange needs a local variable because a
    // failed one overwrites it with the pointer found.
    NetworkModel* none = nullptr;
    s_networkModel.compare_exchange_strong(none, this);
}

NetworkModel::~NetworkModel()
{
    // Clears the registration only if it is this model's, so destroying a second model leaves the
    // first one registered.
    NetworkModel* self = this;
    s_networkModel.compare_exchange_strong(self, nullptr);
}

NetworkModel* NetworkModel::Instance()
{
    return s_networkModel.load();
}

void NetworkModel::AddReplyToInstance(int number, QNetworkReply* reply, const QByteArray& body)
{
    if (NetworkModel* model = Instance()) {
        model->AddReply(number, reply, body);
    }
}

bool NetworkModel::IsTextual(const QString& contentType)
{
    const QString type = contentType.toLower();
    return type.startsWith(QLatin1String("text")) || type.contains(QLatin1String("json")) ||
           type.contains(QLatin1String("xml")) || type.contains(QLatin1String("script")) ||
           type.contains(QLatin1String("urlencoded"));
}

bool NetworkModel::onModelThread() const
{
    return QThread::currentThread() == thread();
}

int NetworkModel::AddRequest(const QNetworkRequest& request, const QString& method, const QByteArray& body)
{
    if (!m_capturing) {
        return -1;
    }
    // The record is built and masked before the lock is taken, so other threads don't wait for
    // that work.
    NetworkRecord record;
    record.url = SecretMask::Url(request.url());
    record.method = method;
    QList<QPair<QByteArray, QByteArray>> pairs;
    for (const QByteArray& name : request.rawHeaderList()) {
        pairs.append({name, request.rawHeader(name)});
    }
    record.requestHeaders = maskedHeaders(pairs);
    record.sentBytes = body.size();
    record.requestBody = keptBody(QString::fromLatin1(request.rawHeader("Content-Type")), body);
    record.sentAt = QDateTime::currentDateTime();

    QMutexLocker lock(&m_mutex);
    if (onModelThread()) {
        // Waiting requests first, so rows stay in number order.
        flushLocked();
        record.number = m_nextNumber++;
        const int row = m_records.size();
        beginInsertRows(QModelIndex(), row, row);
        m_records.append(record);
        endInsertRows();
        return record.number;
    }
    // The number is taken under the same lock as the append, which keeps m_pending in number
    // order; findLocked and the row arithmetic depend on that.
    record.number = m_nextNumber++;
    m_pending.append(record);
    // One queued flush serves all requests that arrive before it runs.
    if (!m_flushQueued) {
        m_flushQueued = true;
        QMetaObject::invokeMethod(this, "flushPending", Qt::QueuedConnection);
    }
    return record.number;
}

// The record is filled in under the lock, even while it is still pending; only the change
// notification has to reach the model's thread. Switching capturing off between request and reply
// leaves the record without its reply.
void NetworkModel::AddReply(int number, QNetworkReply* reply, const QByteArray& body)
{
    if (!m_capturing || number < 0 || !reply) {
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        NetworkRecord* record = findLocked(number);
        if (!record) {
            return;
        }
        // Gives 0 when the reply carries no HTTP status, for instance after a failed connection;
        // data() then shows an empty cell.
        record->status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        record->receivedBytes = body.size();
        record->responseHeaders = maskedHeaders(reply->rawHeaderPairs());
        record->responseBody = keptBody(reply->header(QNetworkRequest::ContentTypeHeader).toString(), body);
        record->receivedAt = QDateTime::currentDateTime();
    }
    if (onModelThread()) {
        notifyChanged(number);
    } else {
        // Queued after the flush that AddRequest posted, so the row normally exists by the time
        // this runs.
        QMetaObject::invokeMethod(this, "notifyChanged", Qt::QueuedConnection, Q_ARG(int, number));
    }
}

NetworkRecord* NetworkModel::findLocked(int number)
{
    if (number < m_firstNumber) {
        return nullptr;
    }
    // With m_firstNumber 7 and three rows, number 9 is row 2, while number 10 can only be among
    // the pending ones.
    const int row = number - m_firstNumber;
    if (row < m_records.size()) {
        return &m_records[row];
    }
    for (NetworkRecord& pending : m_pending) {
        if (pending.number == number) {
            return &pending;
        }
    }
    return nullptr;
}

void NetworkModel::flushPending()
{
    QMutexLocker lock(&m_mutex);
    flushLocked();
}

void NetworkModel::flushLocked()
{
    // Reset even when nothing waits, otherwise later requests from other threads would never queue
    // a flush again.
    m_flushQueued = false;
    if (m_pending.isEmpty()) {
        return;
    }
    const int first = m_records.size();
    // The last row is inclusive: two waiting requests after five rows become rows 5 to 6.
    beginInsertRows(QModelIndex(), first, first + m_pending.size() - 1);
    m_records.append(m_pending);
    m_pending.clear();
    endInsertRows();
}

void NetworkModel::notifyChanged(int number)
{
    QMutexLocker lock(&m_mutex);
    // Worked out anew because a Clear may have come in between, which makes the row negative. A
    // record still pending lies past the end and needs no signal, as its insertion will show it
    // complete.
    const int row = number - m_firstNumber;
    if (row >= 0 && row < m_records.size()) {
        emit dataChanged(index(row, 0), index(row, kColumns - 1));
    }
}

void NetworkModel::SetStartCapturing(bool capturing)
{
    m_capturing = capturing;
}

void NetworkModel::Clear()
{
    QMutexLocker lock(&m_mutex);
    m_pending.clear();
    // Done before the early return so that pending requests lose their numbers too. If the next
    // number is 7, a late reply to number 5 finds nothing and the next request becomes row 0 as
    // number 7.
    m_firstNumber = m_nextNumber;
    if (m_records.isEmpty()) {
        return;
    }
    beginRemoveRows(QModelIndex(), 0, m_records.size() - 1);
    m_records.clear();
    endRemoveRows();
}

// Returns a copy, since a reference into m_records could change or dangle once the lock is
// released.
NetworkRecord NetworkModel::GetRecord(int row) const
{
    QMutexLocker lock(&m_mutex);
    return row >= 0 && row < m_records.size() ? m_records.at(row) : NetworkRecord();
}

QModelIndex NetworkModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only cells that exist: views and proxies rely on it.
    return hasIndex(row, column, parent) ? createIndex(row, column) : QModelIndex();
}

QModelIndex NetworkModel::parent(const QModelIndex&) const
{
    return QModelIndex();
}

int NetworkModel::rowCount(const QModelIndex& parent) const
{
    // The table is flat, so a cell has no child rows.
    if (parent.isValid()) {
        return 0;
    }
    QMutexLocker lock(&m_mutex);
    return m_records.size();
}

int NetworkModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumns;
}

QVariant NetworkModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole) {
        return QVariant();
    }
    QMutexLocker lock(&m_mutex);
    // Indexes may outlive a Clear, so the row is checked again under the lock.
    if (index.row() < 0 || index.row() >= m_records.size()) {
        return QVariant();
    }
    const NetworkRecord& r = m_records.at(index.row());
    switch (index.column()) {
    case 0:
        // The address holds names members chose; as a tooltip it would otherwise be markup.
        return role == Qt::ToolTipRole ? PlainText::ToolTip(r.url) : r.url;
    case 1:
        return r.method;
    case 2:
        return r.status < 1 ? QVariant() : QVariant(r.status);
    case 3:
        return r.sentBytes;
    case 4:
        // A reply with an empty body shows an empty cell, just like one that hasn't arrived.
        return r.receivedBytes < 1 ? QVariant() : QVariant(r.receivedBytes);
    case 5:
        // Needs both times, so the cell stays empty until the reply is recorded.
        return r.sentAt.isValid() && r.receivedAt.isValid() ? QVariant(r.sentAt.msecsTo(r.receivedAt))
                                                            : QVariant();
    default:
        return QVariant();
    }
}

QVariant NetworkModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < kColumns) {
        return QString::fromLatin1(kTitles[section]);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags NetworkModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsSelectable | Qt::ItemIsEnabled : Qt::NoItemFlags;
}

} // namespace kvo
