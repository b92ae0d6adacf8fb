#pragma once
// The widget that carries the storyboard panel over the host's 3D view: it hands the panel the
// view's size, its pointer and key events (translated into the panel's key codes) and its frames,
// and shows the panel's tooltips. Events the panel does not take are left to the widget's parent
// (the view's own navigation). The panel is not owned.

#include <QWidget>

namespace Vireo {
class Storyboard;
}

namespace ymr::host {

class StoryboardWidget : public QWidget
{
    Q_OBJECT

public:
    explicit StoryboardWidget(Vireo::Storyboard* panel, QWidget* parent = nullptr);

    // The panel's key code of a Qt key, 0 for keys it does not know: Control and Shift hold the
    // modifier, Delete deletes the selected shot, Escape and Backspace stop, Space plays or
    // pauses, Return and Enter finish a walk recording.
    static int KeyCode(int qtKey);

public slots:
    // One frame of the view: the panel's frame step, drawing the panel.
    void frame();

protected:
    bool event(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Vireo::Storyboard* m_panel;
    QPoint m_pointer{-1, -1}; // the last position the panel was told
};

} // namespace ymr::host
