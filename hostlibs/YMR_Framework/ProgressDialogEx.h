#pragma once
// The progress window of one long operation: while it lives, the host's progress reports
// (kvo::Progress, from any thread) show in it, scaled to their total, and its Cancel button
// interrupts them (kvo::Progress::isInterrupted). It takes over the process-wide progress
// listener and gives the previous one back when destroyed. GUI thread only.

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QProgressDialog;
class QWidget;

namespace kvo {

class ProgressDialogEx : public QObject
{
    Q_OBJECT
public:
    // show: show the window at once (true), else only the reports are followed.
    ProgressDialogEx(const QString& text, QWidget* parent, bool show);
    ~ProgressDialogEx() override;

    bool WasCanceled() const { return m_canceled->load(); }
    // The last report's value in thousandths of its total (percent × 10 for percentages).
    int GetPermille() const;

    // Gives window a label that shows its texts as written: they carry account, model and
    // scenario names, which a label of automatic format would take for markup when they look
    // like it.
    static void UsePlainLabel(QProgressDialog& window);

private slots:
    void showReport(const QString& description, int permille);

private:
    struct Previous;
    struct Target;
    std::unique_ptr<Previous> m_previous;
    std::shared_ptr<Target> m_target;
    std::shared_ptr<std::atomic<bool>> m_canceled;
    std::unique_ptr<QProgressDialog> m_window;
    int m_permille = 0;
};

} // namespace kvo
