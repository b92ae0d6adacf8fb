#pragma once
// The traffic monitor of the testing tab: switches the capture on and off, clears it, lists the
// captured exchanges of the registered NetworkModel and, on a double click, shows one exchange in
// full. Capturing outlives the window; a monitor opened again shows the same rows. Shows nothing
// (and switches nothing) when no model is registered.

#include "service_plugin/ServicePluginExport.h"

#include <QDialog>
#include <QModelIndex>

class QTableView;
class QToolButton;

namespace kvo {

struct NetworkRecord;

class YMR_SERVICE_EXPORT QuillonMonitor : public QDialog
{
    Q_OBJECT
public:
    explicit QuillonMonitor(QWidget* parent = nullptr);
    ~QuillonMonitor() override;

    // The paragraphs of the detail view of one exchange: sent time, request headers and body,
    // received time, response headers and body. Bodies are read as UTF-8.
    static QStringList DetailParagraphs(const NetworkRecord& record);

public slots:
    void OnSetStartCapturing(bool value);
    void OnClear();
    void OnItemDoubleClicked(const QModelIndex& index);

private:
    QToolButton* m_startCapturing = nullptr;
    QToolButton* m_clear = nullptr;
    QTableView* m_requestList = nullptr;
};

} // namespace kvo
