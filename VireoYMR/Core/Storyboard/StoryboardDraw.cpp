// The storyboard panel's frame: playback, cursor, the fade quad, the control bar and the tiles,
// and the tooltip of what the pointer is over.

#include "VireoYMR/Core/History/ViewHistory.h"
#include "VireoYMR/Core/History/WalkRecorder.h"
#include "VireoYMR/Core/Playback/CameraController.h"
#include "VireoYMR/Core/Render/DrawStyle.h"
#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Render/ResourceIcon2D.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/ShotEditor.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"

namespace Vireo {

namespace {

// Images of the panel by resource id.
enum IconId
{
    SequenceFrame = 102,
    SequenceFrameHover = 103,
    AddSequenceFrame = 106,
    AddSequenceFrameHover = 107,
    ShotFrame = 108,
    ShotFrameHover = 109,
    CurrentShotFrame = 110,
    CurrentShotFrameHover = 111,
    AddShotFrame = 112,
    AddShotFrameHover = 113,
    ControlBar = 114,
    ExpandedBackdrop = 116,
    ShotGoTo = 117,
    ShotGoToHover = 118,
    ShotPause = 119,
    ShotPauseHover = 120,
    ShotEdit = 121,
    ShotEditHover = 122,
    ShotPlay = 123,
    ShotPlayHover = 124,
    SequenceGoTo = 125,
    SequenceGoToHover = 126,
    SequencePause = 127,
    SequencePauseHover = 128,
    SequencePlay = 129,
    SequencePlayHover = 130,
    SequenceProperties = 131,
    SequencePropertiesHover = 132,
    Host1 = 133,
    Host1Hover = 134,
    Host2 = 135,
    Host2Hover = 136,
    Close = 137,
    CloseHover = 138,
    ClosePlaced = 139,
    Playing = 140,
    PlayActiveHover = 141,
    Paused = 142,
    PlayIdle = 143,
    PlayIdleHover = 144,
    PlayPlaced = 145,
    LoopOn = 146,
    LoopOnHover = 147,
    LoopOff = 148,
    LoopOffHover = 149,
    StopButton = 150,
    StopHover = 151,
    StopPlaced = 152,
    ShotDropMarker = 153,
    SequenceDropMarker = 154
};

// DrawShotTile moves each of these to the tile's rectangle before drawing, because the frame it
// picks afterwards is drawn without a rectangle of its own. A new frame id for shot tiles
// therefore has to be added here too, or it is drawn wherever it was last put. Each id must
// resolve to an icon, as the loop uses GetIcon's result directly.
constexpr int kShotTileIcons[] = {108, 109, 110, 111, 112, 113, 117, 118, 119, 120, 121, 122, 123, 124};
// The same list for DrawSequenceTile, with the same rule for new frame ids.
constexpr int kSequenceTileIcons[] = {102, 103, 104, 105, 106, 107, 125, 126, 127, 128, 129, 130, 131, 132};

} // namespace

// Runs one frame: playback first, then history, cursor and layout, and the drawing last. Playback
// and its fade advance even when the panel is hidden or drawPanel is false, so the early returns
// further down skip drawing only.
void Storyboard::Update(bool drawPanel)
{
    if (!m_controller || !m_renderer) {
        return;
    }
    // A walk recording takes over the whole frame: no playback step, no fade and no panel. The
    // pointer flag is cleared so that nothing keeps acting as if the pointer were on a panel that
    // is not drawn.
    if (m_walkRecorder) {
        m_walkRecorder->Draw();
        m_pointerOverPanel = false;
        return;
    }
    // Zero alpha means no fade, so a step that leaves these alone draws no quad.
    float alpha = 0.0f;
    float level = 0.0f;
    PlaybackStep(alpha, level);
    m_fadeAlpha = alpha;
    m_fadeLevel = level;
    // The end of a storyboard camera move goes to the view history once the camera rests.
    if (m_historyPending && !m_playing && !m_controller->IsAnimating()) {
        // The pending flag is cleared below even without a history, so a history attached later
        // does not receive this old move.
        if (m_viewHistory) {
            m_viewHistory->EnterView(*m_controller->GetCurrentPose());
        }
        m_historyPending = false;
    }

    // Presentation sets the cursor in every frame. In other modes it is set only while the pointer
    // is over the panel, which leaves the cursor over the rest of the view alone.
    if (m_mode == Presentation) {
        m_renderer->SetCursor(m_playing ? 0 : Renderer::kDefaultCursor);
    } else if (m_pointerOverPanel) {
        m_renderer->SetCursor(Renderer::kDefaultCursor);
    }
    // A hidden panel still goes on while a fade is showing: with m_visible false and alpha 0.3 the
    // overlay is opened for the quad alone. Playing in Presentation returns here whatever the
    // alpha is, and the fade is then found only in m_fadeAlpha and m_fadeLevel.
    if ((!m_visible && alpha <= 0.0f) || (m_mode == Presentation && m_playing)) {
        return;
    }
    if (drawPanel) {
        Refresh();
    } else {
        m_pointerOverPanel = false;
    }
    // Rect takes a centre and half extents. A viewport of 1920 by 1080 gives Rect(960, 540, 960,
    // 540), which spans 0 to 1920 and 0 to 1080.
    const double hw = m_viewportWidth * 0.5;
    const double hh = m_viewportHeight * 0.5;
    if (!m_renderer->BeginOverlay(Rect(hw, hh, hw, hh), m_controller->GetCurrentPose(), 0)) {
        return;
    }
    // The quad goes first so that the panel stays readable on top of it.
    if (alpha > 0.0f) {
        DrawFade(alpha, level);
    }
    if (m_visible && drawPanel) {
        DrawPanel();
    }
    m_renderer->EndOverlay();
}

// Covers the viewport with one grey of the given level, blended by alpha. It must run between
// BeginOverlay and EndOverlay, as Update does.
void Storyboard::DrawFade(float alpha, float level)
{
    DrawStyle style;
    style.color[0] = style.color[1] = style.color[2] = level;
    style.color[3] = alpha;
    style.textureId = Renderer::kNoTexture;
    style.mode = 6;
    style.lineWidth = 1.0f;
    // Four corners of three coordinates each, matching the count of 4 given to FillRect.
    float vertices[12];
    const double hw = m_viewportWidth * 0.5;
    const double hh = m_viewportHeight * 0.5;
    Rect(hw, hh, hw, hh).QuadVertices(0.0f, vertices);
    m_renderer->FillRect(4, vertices, 0, &style);
}

// There is one icon object per id, shared by the tiles, so the rectangle has to be set right
// before each draw. An id without an icon draws nothing.
void Storyboard::DrawIconAt(int id, const Rect& rect)
{
    if (ResourceIcon2D* icon = GetIcon(id)) {
        icon->SetRect(rect);
        m_renderer->DrawIconValue(*icon);
    }
}

void Storyboard::DrawPanel()
{
    DrawControlBar();
    // Only the sizes matter here: the tile methods move the markers with SetCenter before drawing
    // them, which replaces the 100, 100.
    GetIcon(ShotDropMarker)->SetRect(100, 100, 4, 64);
    GetIcon(SequenceDropMarker)->SetRect(100, 100, 4, 128);

    const long count = long(m_sequenceTiles.size());
    const long selected = m_selectedSequenceTile;
    long ghost = -1;
    // Without a valid expanded tile there is no overlap order to respect, so the tiles are drawn
    // from left to right.
    if (selected < 0 || selected >= count) {
        for (SequenceTile& tile : m_sequenceTiles) {
            DrawSequenceTile(tile);
        }
    } else {
        // Tiles overlap towards the expanded one, which lies on top.
        for (long i = 0; i < selected; ++i) {
            DrawSequenceTile(m_sequenceTiles[std::size_t(i)]);
        }
        // The right side runs inwards from the end. With five tiles and tile 2 expanded the order
        // is 0, 1, 4, 3, 2.
        for (long i = count - 1; i > selected; --i) {
            if (m_sequenceTiles[std::size_t(i)].isDragGhost) {
                // A drag ghost on this side is held back until the very end, so that it lies above
                // the shot tiles as well.
                ghost = i;
                continue;
            }
            DrawSequenceTile(m_sequenceTiles[std::size_t(i)]);
        }
        DrawSequenceTile(m_sequenceTiles[std::size_t(selected)]);
    }
    // Tiles stacked at the right edge lie under their left neighbours: drawn first, last first.
    for (long i = long(m_shotTiles.size()) - 1; i >= 0; --i) {
        ShotTile& tile = m_shotTiles[std::size_t(i)];
        if (tile.stackedRight) {
            DrawShotTile(tile);
        } else if (tile.thumbnail && !tile.isDragGhost) {
            // The first ordinary tile that is not stacked ends the search. Tiles without a
            // thumbnail and drag ghosts are passed over, since they may stand among the stacked
            // ones. This relies on the stacked tiles sitting together at the end: one further left
            // would be missed here and skipped by the next loop too.
            break;
        }
    }
    for (ShotTile& tile : m_shotTiles) {
        if (!tile.stackedRight) {
            DrawShotTile(tile);
        }
    }
    if (ghost >= 0) {
        DrawSequenceTile(m_sequenceTiles[std::size_t(ghost)]);
    }
}

void Storyboard::DrawControlBar()
{
    const double x0 = m_marginLeft;
    const double y0 = m_marginTop;
    DrawIconAt(ControlBar, Rect(x0 + 256, y0 + 128, 256, 128));

    // Puts all images of a button on the same spot, so that the choice below only has to name an
    // id.
    const auto place = [this, x0, y0](int button, std::initializer_list<int> ids) {
        for (int id : ids) {
            GetIcon(id)->SetRect(x0 + kControlX[button], y0 + 243, 8, 8);
        }
    };
    place(ControlPlay, {Playing, PlayActiveHover, Paused, PlayIdle, PlayIdleHover, PlayPlaced});
    place(ControlStop, {StopButton, StopHover, StopPlaced});
    place(ControlLoop, {LoopOn, LoopOnHover, LoopOff, LoopOffHover});
    place(ControlHost1, {Host1, Host1Hover});
    place(ControlHost2, {Host2, Host2Hover});
    place(ControlClose, {Close, CloseHover, ClosePlaced});

    const auto draw = [this](int id) { m_renderer->DrawIconValue(*GetIcon(id)); };
    const bool idle = !m_playing && !m_paused;
    // Hovering has one image for playing and paused alike, and another for idle. Without hover the
    // three states each have their own.
    if (m_controlHover[ControlPlay]) {
        draw(idle ? PlayIdleHover : PlayActiveHover);
    } else {
        draw(m_playing ? Playing : (m_paused ? Paused : PlayIdle));
    }
    draw(m_controlHover[ControlStop] ? StopHover : StopButton);
    if (m_loop) {
        draw(m_controlHover[ControlLoop] ? LoopOnHover : LoopOn);
    } else {
        draw(m_controlHover[ControlLoop] ? LoopOffHover : LoopOff);
    }
    draw(m_controlHover[ControlHost1] ? Host1Hover : Host1);
    draw(m_controlHover[ControlHost2] ? Host2Hover : Host2);
    draw(m_controlHover[ControlClose] ? CloseHover : Close);
}

void Storyboard::DrawShotTile(ShotTile& tile)
{
    // While a shot is dragged, both its ghost and the tile it came from are drawn at 0.4.
    const bool faded = tile.isDragGhost || (tile.shot && tile.shot == m_draggedShot);
    const double alpha = faded ? 0.4 : 1.0;
    if (tile.thumbnail) {
        tile.thumbnail->SetOpacity(alpha);
        m_renderer->DrawIcon(tile.thumbnail);
    }
    for (int id : kShotTileIcons) {
        GetIcon(id)->SetRect(tile.rect);
    }
    const bool current = (m_shotEditor && m_shotEditor->IsOpen() && tile.selected) ||
                         (tile.shot && tile.shot == m_currentShot);
    // Hover effects are held back during a drag. The current shot's frame goes by tile.hovered
    // instead and so still reacts.
    const bool lit = tile.hovered && !m_draggedShot && !m_dragging;
    int frame;
    if (current) {
        frame = tile.hovered ? CurrentShotFrameHover : CurrentShotFrame;
    } else if (!tile.thumbnail) {
        frame = lit ? AddShotFrameHover : AddShotFrame;
    } else {
        frame = lit ? ShotFrameHover : ShotFrame;
    }
    ResourceIcon2D* frameIcon = GetIcon(frame);
    // Set for each tile, also when alpha is 1: the frame icon is shared, and would otherwise keep
    // the 0.4 of a faded tile drawn before.
    frameIcon->SetOpacity(alpha);
    m_renderer->DrawIconValue(*frameIcon);
    if (lit && tile.thumbnail) {
        const bool playing = tile.shot && tile.shot == m_currentShot;
        if (playing) {
            DrawIconAt(tile.playHovered ? ShotPauseHover : ShotPause, tile.rect);
        } else {
            DrawIconAt(tile.playHovered ? ShotPlayHover : ShotPlay, tile.rect);
        }
        DrawIconAt(tile.editHovered ? ShotEditHover : ShotEdit, tile.rect);
        DrawIconAt(tile.goToHovered ? ShotGoToHover : ShotGoTo, tile.rect);
    }
    if (tile.label) {
        tile.label->SetOpacity(alpha);
        m_renderer->DrawIcon(tile.label);
    }
    // The marker sits 35 to the side of the tile's centre: for a centre of 200 that is 165 before
    // or 235 after. If both flags are set, before wins.
    if (m_draggedShot && !tile.isDragGhost && (tile.dropBefore || tile.dropAfter)) {
        ResourceIcon2D* marker = GetIcon(ShotDropMarker);
        marker->SetCenter(tile.rect.centerX + (tile.dropBefore ? -35 : 35), tile.rect.centerY);
        m_renderer->DrawIconValue(*marker);
    }
}

void Storyboard::DrawSequenceTile(SequenceTile& tile)
{
    // Drawn first so that it lies under the tile. Its height comes from the panel's margin and
    // only its x follows the tile: a centre of 100 puts the backdrop at 160.
    if (tile.selected && !tile.isDragGhost) {
        DrawIconAt(ExpandedBackdrop, Rect(tile.rect.centerX + 60, m_marginTop + 137, 128, 128));
    }
    const bool faded = tile.isDragGhost || (tile.sequence && tile.sequence == m_draggedSequence);
    const double alpha = faded ? 0.4 : 1.0;
    if (tile.thumbnail) {
        tile.thumbnail->SetOpacity(alpha);
        m_renderer->DrawIcon(tile.thumbnail);
    }
    for (int id : kSequenceTileIcons) {
        GetIcon(id)->SetRect(tile.rect);
    }
    const bool lit = tile.hovered && !m_draggedSequence && !m_dragging;
    int frame;
    if (tile.thumbnail) {
        frame = lit ? SequenceFrameHover : SequenceFrame;
    } else {
        frame = tile.hovered ? AddSequenceFrameHover : AddSequenceFrame;
    }
    ResourceIcon2D* frameIcon = GetIcon(frame);
    frameIcon->SetOpacity(alpha);
    m_renderer->DrawIconValue(*frameIcon);
    if (lit && tile.thumbnail) {
        // A paused sequence counts as not playing here and offers the play image.
        if (IsPlayingSequence(tile.sequence)) {
            DrawIconAt(tile.playHovered ? SequencePauseHover : SequencePause, tile.rect);
        } else {
            DrawIconAt(tile.playHovered ? SequencePlayHover : SequencePlay, tile.rect);
        }
        DrawIconAt(tile.goToHovered ? SequenceGoToHover : SequenceGoTo, tile.rect);
        DrawIconAt(tile.propertiesHovered ? SequencePropertiesHover : SequenceProperties, tile.rect);
    }
    if (tile.label) {
        m_renderer->DrawIcon(tile.label);
    }
    if (m_draggedSequence && !tile.isDragGhost && (tile.dropBefore || tile.dropAfter)) {
        ResourceIcon2D* marker = GetIcon(SequenceDropMarker);
        // As for shots, but 67 from the centre: a centre of 200 gives 133 or 267.
        marker->SetCenter(tile.rect.centerX + (tile.dropBefore ? -67 : 67), tile.rect.centerY);
        m_renderer->DrawIconValue(*marker);
    }
}

bool Storyboard::IsPlayingSequence(const Sequence* sequence) const
{
    // The null test matters when m_playSequence is null too: a tile without a sequence would
    // otherwise match it.
    return m_playing && sequence && sequence == m_playSequence;
}

// Relies on the hover flags being up to date. The control buttons are asked first, then the
// sequence tiles, then the shot tiles, and the first hovered one decides.
std::wstring Storyboard::GetToolTip() const
{
    // Texts are numbered from 1 as the host's table lists them; 18 is the empty one.
    const auto text = [this](int number) { return m_toolTips[std::size_t(number - 1)]; };
    // An empty first text is taken to mean that the table has not been filled. text(18) reads
    // index 17, so the table needs at least 18 entries.
    if (!m_visible || m_toolTips[0].empty() || m_tileDragActive) {
        return text(18);
    }
    if (m_controlHover[ControlPlay]) {
        return text(m_playing ? 4 : 3);
    }
    if (m_controlHover[ControlStop]) {
        return text(5);
    }
    if (m_controlHover[ControlLoop]) {
        return text(m_loop ? 7 : 6);
    }
    if (m_controlHover[ControlHost1]) {
        return text(8);
    }
    if (m_controlHover[ControlHost2]) {
        return text(9);
    }
    if (m_controlHover[ControlClose]) {
        return text(10);
    }
    for (const SequenceTile& tile : m_sequenceTiles) {
        if (!tile.hovered) {
            continue;
        }
        // A tile without a sequence is the one for adding, and has to be answered before the
        // pointer is used below.
        if (!tile.sequence) {
            return text(14);
        }
        if (tile.playHovered) {
            return text(IsPlayingSequence(tile.sequence) ? 4 : 2);
        }
        if (tile.goToHovered) {
            return text(12);
        }
        if (tile.propertiesHovered) {
            return text(13);
        }
        // Away from the tile's buttons the tip is the sequence's name behind a prefix chosen by
        // its path mode. Shots further down show the bare name.
        return text(tile.sequence->GetPathMode() == 0 ? 16 : 17) + tile.sequence->name;
    }
    for (const ShotTile& tile : m_shotTiles) {
        if (!tile.hovered) {
            continue;
        }
        if (!tile.shot) {
            return text(15);
        }
        if (tile.playHovered) {
            return text(m_playing && tile.shot == m_currentShot ? 4 : 1);
        }
        if (tile.editHovered) {
            return text(11);
        }
        if (tile.goToHovered) {
            return text(12);
        }
        return tile.shot->name;
    }
    return text(18);
}

} // namespace Vireo
