/*
 * Carries progress reports from worker threads to a window on the GUI thread. The constructor
 * installs a listener whose callbacks hold shared state rather than this object: a report is
 * scaled to thousandths and queued to showReport, while the question whether to stop is answered
 * from an atomic flag that the Cancel button sets. Since there is one listener for the process,
 * nested instances have to be destroyed in reverse order of construction.
 */
#include "YMR_Framework/ProgressDialogEx.h"

#include "YMR_Core/Progress.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>

#include <mutex>

namespace kvo {

struct ProgressDialogEx::Previous
{
    Progress::Listener listener;
};

// What the listener, called on worker threads, may reach: the window object while it lives.
struct ProgressDialogEx::Target
{
    std::mutex mutex;
    ProgressDialogEx* window = nullptr;
};

namespace {

int permilleOf(const Progress& progress)
{
    // A total of zero or less counts as 100, so a bare value reads as a percentage: 25 gives 250.
    // With a total of 120, a value of 30 gives 250 too.
    const long long total = progress.total() > 0 ? progress.total() : 100;
    const long long value = progress.value() < 0 ? 0 : progress.value();
    return static_cast<int>(value >= total ? 1000 : value * 1000 / total);
}

} // namespace

ProgressDialogEx::ProgressDialogEx(const QString& text, QWidget* parent, bool show)
    : m_previous(std::make_unique<Previous>()), m_target(std::make_shared<Target>()),
      m_canceled(std::make_shared<std::atomic<bool>>(false))
{
    // Widgets need a QApplication; without one m_window stays null and reports only update
    // m_permille.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        m_window = std::make_unique<QProgressDialog>(text, tr("Cancel"), 0, 1000, parent);
        UsePlainLabel(*m_window);
        m_window->setWindowModality(Qt::WindowModal);
        m_window->setMinimumDuration(0);
        auto canceled = m_canceled;
        connect(m_window.get(), &QProgressDialog::canceled, this, [canceled] { *canceled = true; });
        if (show) {
            m_window->show();
        }
    }
    Progress::Listener listener;
    // Reports come from worker threads: the window is updated through queued calls.
    m_target->window = this;
    auto target = m_target;
    auto report = [target](const Progress& progress) {
        const QString description = QString::fromStdWString(progress.description());
        const int permille = permilleOf(progress);
        // Held while the call is queued, so the destructor cannot clear the pointer and let the
        // object go in between.
        std::lock_guard<std::mutex> lock(target->mutex);
        if (target->window) {
            QMetaObject::invokeMethod(target->window, "showReport", Qt::QueuedConnection,
                                      Q_ARG(QString, description), Q_ARG(int, permille));
        }
    };
    listener.started = report;
    listener.changed = report;
    auto canceled = m_canceled;
    listener.interrupted = [canceled] { return canceled->load(); };
    m_previous->listener = Progress::SetListener(listener);
}

ProgressDialogEx::~ProgressDialogEx()
{
    Progress::SetListener(m_previous->listener);
    std::lock_guard<std::mutex> lock(m_target->mutex);
    // A callback that is still running after the listener was replaced finds null here and drops
    // its report.
    m_target->window = nullptr;
}

void ProgressDialogEx::UsePlainLabel(QProgressDialog& window)
{
    // Read first, because setLabel deletes the label that holds the text.
    const QString text = window.labelText();
    auto* label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter); // as the window's own label
    window.setLabel(label);               // owned and laid out by the window, the old label deleted
    window.setLabelText(text);
}

int ProgressDialogEx::GetPermille() const
{
    return m_permille;
}

void ProgressDialogEx::showReport(const QString& description, int permille)
{
    // Stored before setValue, which processes events on a modal dialog and may run a later report
    // inside this call; the newer number then stays.
    m_permille = permille;
    if (m_window) {
        if (!description.isEmpty()) {
            m_window->setLabelText(description);
        }
        m_window->setValue(permille);
    }
}

} // namespace kvo
