/*
 * Builds a dialog over the registered NetworkModel: two tool buttons above a table whose rows come
 * from that model. The slots look the model up through NetworkModel::Instance on each call instead
 * of keeping a pointer, so they do nothing while none is registered. The table itself is given its
 * model only in the constructor, so a window that was opened without one stays empty. A double
 * click takes one record out of the model and shows it as text in a nested modal dialog.
 */
#include "service_plugin/Frame/QuillonMonitor.h"

#include "service_plugin/Frame/NetworkModel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QSpacerItem>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace kvo {

namespace {

// The form's texts are translated in the context "QuillonMonitor".
QString translated(const char* text)
{
    return QCoreApplication::translate("QuillonMonitor", text);
}

// The parent owns the button through Qt's object tree, so callers keep plain pointers and never
// delete them.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const char* icon)
{
    auto* button = new QToolButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setText(text);
    button->setIcon(QIcon(QLatin1String(icon)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    return button;
}

// QMap iterates in ascending key order, so headers are listed sorted by name and not in the order
// they were sent. The two-argument arg() fills both places in one pass, so a header value that
// itself contains "%1" is left as it is.
void appendHeaders(QStringList& paragraphs, const QMap<QByteArray, QByteArray>& headers)
{
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        paragraphs << QStringLiteral("%1 : %2").arg(QString::fromLatin1(it.key()),
                                                    QString::fromUtf8(it.value()));
    }
}

} // namespace

// Qt::Window keeps the dialog a top-level window of its own even when it has a parent.
QuillonMonitor::QuillonMonitor(QWidget* parent) : QDialog(parent, Qt::Window)
{
    if (objectName().isEmpty()) {
        setObjectName(QStringLiteral("QuillonMonitor"));
    }
    resize(756, 613);
    setSizeGripEnabled(true);
    setWindowTitle(translated("Quillon Monitor"));

    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout();
    m_startCapturing =
        toolButton(this, "btnStartCapturing", translated("Start capturing"), ":/Icons/run_32.png");
    m_startCapturing->setCheckable(true);
    m_clear = toolButton(this, "btnClear", translated("Clear"), ":/Icons/delete_32.png");
    row->addWidget(m_startCapturing);
    row->addWidget(m_clear);
    row->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    layout->addLayout(row);

    m_requestList = new QTableView(this);
    m_requestList->setObjectName(QStringLiteral("requestList"));
    m_requestList->setSortingEnabled(false);
    m_requestList->setWordWrap(true);
    m_requestList->horizontalHeader()->setStretchLastSection(true);
    m_requestList->verticalHeader()->setVisible(false);
    layout->addWidget(m_requestList);

    // The button takes over the model's capture state before toggled is connected below, so
    // opening the window does not call SetStartCapturing.
    if (NetworkModel* model = NetworkModel::Instance()) {
        m_requestList->setModel(model);
        m_startCapturing->setChecked(model->IsCapturing());
    }
    connect(m_startCapturing, &QToolButton::toggled, this, &QuillonMonitor::OnSetStartCapturing);
    connect(m_clear, &QToolButton::clicked, this, &QuillonMonitor::OnClear);
    connect(m_requestList, &QTableView::doubleClicked, this, &QuillonMonitor::OnItemDoubleClicked);
}

QuillonMonitor::~QuillonMonitor() = default;

void QuillonMonitor::OnSetStartCapturing(bool value)
{
    if (NetworkModel* model = NetworkModel::Instance()) {
        model->SetStartCapturing(value);
    }
}

void QuillonMonitor::OnClear()
{
    if (NetworkModel* model = NetworkModel::Instance()) {
        model->Clear();
    }
}

QStringList QuillonMonitor::DetailParagraphs(const NetworkRecord& record)
{
    QStringList paragraphs;
    paragraphs << QStringLiteral("Request Sent At: %1").arg(record.sentAt.toString(Qt::ISODate));
    paragraphs << QStringLiteral("Request Header:");
    appendHeaders(paragraphs, record.requestHeaders);
    // The "\n" entry is a paragraph of its own; joined with line feeds it leaves two empty lines
    // between the request and the response.
    paragraphs << QStringLiteral("Request Body:") << QString::fromUtf8(record.requestBody)
               << QStringLiteral("\n");
    paragraphs << QStringLiteral("Response Finished At: %1").arg(record.receivedAt.toString(Qt::ISODate));
    paragraphs << QStringLiteral("Response Header:");
    appendHeaders(paragraphs, record.responseHeaders);
    paragraphs << QStringLiteral("Response Body:") << QString::fromUtf8(record.responseBody);
    return paragraphs;
}

void QuillonMonitor::OnItemDoubleClicked(const QModelIndex& index)
{
    NetworkModel* model = NetworkModel::Instance();
    if (!model || !index.isValid()) {
        return;
    }
    // The record is a local copy, so the detail text does not depend on the row staying in the
    // model.
    const NetworkRecord record = model->GetRecord(index.row());
    QDialog detail(this);
    detail.setWindowTitle(record.url);
    // The layout and the text edit are children of the dialog on the stack and go with it once
    // exec returns.
    auto* layout = new QVBoxLayout(&detail);
    auto* text = new QTextEdit(&detail);
    text->setReadOnly(true);
    // Captured texts are shown as they are, never as markup.
    text->setPlainText(DetailParagraphs(record).join(QLatin1Char('\n')));
    layout->addWidget(text);
    detail.resize(640, 480);
    detail.exec();
}

} // namespace kvo
