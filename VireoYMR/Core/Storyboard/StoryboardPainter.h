#pragma once
// Draws the storyboard panel through the renderer: the fade quad between shots, the control bar,
// and the tiles of both strips with their frames, buttons and drop markers.

namespace Vireo {

class Storyboard;
struct Rect;
struct SequenceTile;
struct ShotTile;

class StoryboardPainter
{
public:
    explicit StoryboardPainter(Storyboard& panel) : m_panel(panel) {}

    // A full-viewport quad of grey level `level` at the given opacity.
    void DrawFade(float alpha, float level);
    // The control bar and both strips, in their overlapping order.
    void DrawPanel();

private:
    void DrawControlBar();
    void DrawSequenceTile(SequenceTile& tile);
    void DrawShotTile(ShotTile& tile);
    void DrawIconAt(int id, const Rect& rect);

    Storyboard& m_panel;
};

} // namespace Vireo
