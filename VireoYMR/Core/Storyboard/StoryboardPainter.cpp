/*
 * Draws the storyboard panel on each call from state kept elsewhere: tiles from the layout, hover
 * flags, drags from the input and the play state from the playback. Frames, buttons and drop
 * markers are single shared icons fetched by id; each is moved to its place, given an opacity
 * where needed and drawn before the next tile moves it again. Setting an icon up and drawing it
 * must therefore stay together. What is drawn later lies on top, so the order of calls decides how
 * the bar, the tiles and a drag ghost overlap.
 */
#include "VireoYMR/Core/Storyboard/StoryboardPainter.h"

#include "VireoYMR/Core/Render/DrawStyle.h"
#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Render/ResourceIcon2D.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/ShotEditor.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
#include "VireoYMR/Core/Storyboard/StoryboardHover.h"
#include "VireoYMR/Core/Storyboard/StoryboardIcons.h"
#include "VireoYMR/Core/Storyboard/StoryboardInput.h"
#include "VireoYMR/Core/Storyboard/StoryboardLayout.h"
#include "VireoYMR/Core/Storyboard/StoryboardPlayback.h"

#include <initializer_list>

namespace Vireo {

namespace {

// Images of the panel by resource id.
enum IconId
{
    // These values are handed straight to the icon set as ids, so a new entry needs the id of its
    // own image and not simply the next free number.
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

// Frames and buttons that share the rectangle of a shot tile. The drop marker is left out because
// it has its own size and place.
constexpr int kShotTileIcons[] = {108, 109, 110, 111, 112, 113, 117, 118, 119, 120, 121, 122, 123, 124};
constexpr int kSequenceTileIcons[] = {102, 103, 104, 105, 106, 107, 125, 126, 127, 128, 129, 130, 131, 132};

} // namespace

// Rect takes a centre and half extents, so using half the viewport for all four covers it from the
// origin: 800 by 600 gives centre (400, 300) and reaches 0 to 800 and 0 to 600.
void StoryboardPainter::DrawFade(float alpha, float level)
{
    DrawStyle style;
    style.color[0] = style.color[1] = style.color[2] = level;
    style.color[3] = alpha;
    style.textureId = Renderer::kNoTexture;
    style.mode = 6;
    style.lineWidth = 1.0f;
    float vertices[12];
    const double hw = m_panel.GetViewportWidth() * 0.5;
    const double hh = m_panel.GetViewportHeight() * 0.5;
    Rect(hw, hh, hw, hh).QuadVertices(0.0f, vertices);
    m_panel.GetRenderer()->FillRect(4, vertices, 0, &style);
}

void StoryboardPainter::DrawIconAt(int id, const Rect& rect)
{
    // An id without an icon draws nothing here. The methods that use the result of Get directly
    // need their icons to be present.
    if (ResourceIcon2D* icon = m_panel.GetIcons().Get(id)) {
        icon->SetRect(rect);
        m_panel.GetRenderer()->DrawIconValue(*icon);
    }
}

void StoryboardPainter::DrawPanel()
{
    DrawControlBar();
    // Only the size matters here: half extents of 4 by 64 and 4 by 128. The tile methods later
    // move just the centre, so this has to come before any tile is drawn.
    m_panel.GetIcons().Get(ShotDropMarker)->SetRect(100, 100, 4, 64);
    m_panel.GetIcons().Get(SequenceDropMarker)->SetRect(100, 100, 4, 128);

    // Signed, because the selected index can be negative when no tile is expanded, and the loops
    // below count down.
    const long count = long(m_panel.GetLayout().SequenceTiles().size());
    const long selected = m_panel.GetLayout().GetSelectedSequenceTile();
    long ghost = -1;
    if (selected < 0 || selected >= count) {
        for (SequenceTile& tile : m_panel.GetLayout().SequenceTiles()) {
            DrawSequenceTile(tile);
        }
    } else {
        // Tiles overlap towards the expanded one, which lies on top.
        for (long i = 0; i < selected; ++i) {
            DrawSequenceTile(m_panel.GetLayout().SequenceTiles()[std::size_t(i)]);
        }
        // The right side runs from the far end inwards. With five tiles and tile 2 selected the
        // order is 0, 1, 4, 3, 2. If tile 3 is a drag ghost, it is held back and drawn after the
        // shots.
        for (long i = count - 1; i > selected; --i) {
            if (m_panel.GetLayout().SequenceTiles()[std::size_t(i)].isDragGhost) {
                ghost = i;
                continue;
            }
            DrawSequenceTile(m_panel.GetLayout().SequenceTiles()[std::size_t(i)]);
        }
        DrawSequenceTile(m_panel.GetLayout().SequenceTiles()[std::size_t(selected)]);
    }
    // Tiles stacked at the right edge lie under their left neighbours: drawn first, last first.
    for (long i = long(m_panel.GetLayout().ShotTiles().size()) - 1; i >= 0; --i) {
        ShotTile& tile = m_panel.GetLayout().ShotTiles()[std::size_t(i)];
        if (tile.stackedRight) {
            DrawShotTile(tile);
        } else if (tile.thumbnail && !tile.isDragGhost) {
            // Stacked tiles are expected at the end of the strip, so the first ordinary tile ends
            // the search. Tiles without a thumbnail and ghosts do not end it. A stacked tile
            // further left would be drawn by neither loop.
            break;
        }
    }
    for (ShotTile& tile : m_panel.GetLayout().ShotTiles()) {
        if (!tile.stackedRight) {
            DrawShotTile(tile);
        }
    }
    // Last of all, so that the dragged sequence floats above both strips.
    if (ghost >= 0) {
        DrawSequenceTile(m_panel.GetLayout().SequenceTiles()[std::size_t(ghost)]);
    }
}

void StoryboardPainter::DrawControlBar()
{
    const double x0 = m_panel.GetMarginLeft();
    const double y0 = m_panel.GetMarginTop();
    // Half extents of 256 by 128 around this centre put the top left corner of the bar exactly on
    // the margins.
    DrawIconAt(ControlBar, Rect(x0 + 256, y0 + 128, 256, 128));

    // Puts every variant of a button on the same 16 by 16 square, so whichever one is chosen below
    // is already in position.
    const auto place = [this, x0, y0](int button, std::initializer_list<int> ids) {
        for (int id : ids) {
            m_panel.GetIcons().Get(id)->SetRect(x0 + Storyboard::kControlX[button], y0 + 243, 8, 8);
        }
    };
    place(Storyboard::ControlPlay, {Playing, PlayActiveHover, Paused, PlayIdle, PlayIdleHover, PlayPlaced});
    place(Storyboard::ControlStop, {StopButton, StopHover, StopPlaced});
    place(Storyboard::ControlLoop, {LoopOn, LoopOnHover, LoopOff, LoopOffHover});
    place(Storyboard::ControlHost1, {Host1, Host1Hover});
    place(Storyboard::ControlHost2, {Host2, Host2Hover});
    place(Storyboard::ControlClose, {Close, CloseHover, ClosePlaced});

    const auto draw = [this](int id) { m_panel.GetRenderer()->DrawIconValue(*m_panel.GetIcons().Get(id)); };
    const bool idle = !m_panel.GetPlayback().IsPlaying() && !m_panel.GetPlayback().IsPaused();
    // Under the mouse, playing and paused share one image; without hover they have separate ones.
    if (m_panel.GetHover().GetControlHover(Storyboard::ControlPlay)) {
        draw(idle ? PlayIdleHover : PlayActiveHover);
    } else {
        draw(m_panel.GetPlayback().IsPlaying() ? Playing
                                               : (m_panel.GetPlayback().IsPaused() ? Paused : PlayIdle));
    }
    draw(m_panel.GetHover().GetControlHover(Storyboard::ControlStop) ? StopHover : StopButton);
    if (m_panel.GetPlayback().IsLooping()) {
        draw(m_panel.GetHover().GetControlHover(Storyboard::ControlLoop) ? LoopOnHover : LoopOn);
    } else {
        draw(m_panel.GetHover().GetControlHover(Storyboard::ControlLoop) ? LoopOffHover : LoopOff);
    }
    draw(m_panel.GetHover().GetControlHover(Storyboard::ControlHost1) ? Host1Hover : Host1);
    draw(m_panel.GetHover().GetControlHover(Storyboard::ControlHost2) ? Host2Hover : Host2);
    draw(m_panel.GetHover().GetControlHover(Storyboard::ControlClose) ? CloseHover : Close);
}

// Layers from bottom to top: thumbnail, frame, buttons, label, drop marker.
void StoryboardPainter::DrawShotTile(ShotTile& tile)
{
    // Fades the ghost and also the dragged shot at its old place. The test for a null shot
    // matters: with no drag going on, a tile without a shot would otherwise equal the null dragged
    // shot.
    const bool faded = tile.isDragGhost || (tile.shot && tile.shot == m_panel.GetInput().GetDraggedShot());
    const double alpha = faded ? 0.4 : 1.0;
    if (tile.thumbnail) {
        tile.thumbnail->SetOpacity(alpha);
        m_panel.GetRenderer()->DrawIcon(tile.thumbnail);
    }
    for (int id : kShotTileIcons) {
        m_panel.GetIcons().Get(id)->SetRect(tile.rect);
    }
    const bool current = (m_panel.GetShotEditor() && m_panel.GetShotEditor()->IsOpen() && tile.selected) ||
                         (tile.shot && tile.shot == m_panel.GetPlayback().GetCurrentShot());
    // Tiles do not light up or show buttons during a drag.
    const bool lit = tile.hovered && !m_panel.GetInput().GetDraggedShot() && !m_panel.GetInput().IsDragging();
    int frame;
    if (current) {
        frame = tile.hovered ? CurrentShotFrameHover : CurrentShotFrame;
    } else if (!tile.thumbnail) {
        frame = lit ? AddShotFrameHover : AddShotFrame;
    } else {
        frame = lit ? ShotFrameHover : ShotFrame;
    }
    ResourceIcon2D* frameIcon = m_panel.GetIcons().Get(frame);
    // Written even when it is 1.0, because the icon is shared and a faded tile drawn earlier has
    // set it to 0.4.
    frameIcon->SetOpacity(alpha);
    m_panel.GetRenderer()->DrawIconValue(*frameIcon);
    if (lit && tile.thumbnail) {
        const bool playing = tile.shot && tile.shot == m_panel.GetPlayback().GetCurrentShot();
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
        m_panel.GetRenderer()->DrawIcon(tile.label);
    }
    if (m_panel.GetInput().GetDraggedShot() && !tile.isDragGhost && (tile.dropBefore || tile.dropAfter)) {
        ResourceIcon2D* marker = m_panel.GetIcons().Get(ShotDropMarker);
        // The marker goes beside the tile: for a centre at 200 it stands at 165 to drop before and
        // 235 to drop after. Before wins if both flags are set.
        marker->SetCenter(tile.rect.centerX + (tile.dropBefore ? -35 : 35), tile.rect.centerY);
        m_panel.GetRenderer()->DrawIconValue(*marker);
    }
}

// Works like DrawShotTile, but puts a backdrop under the expanded tile and uses the sequence
// images.
void StoryboardPainter::DrawSequenceTile(SequenceTile& tile)
{
    if (tile.selected && !tile.isDragGhost) {
        // Drawn first so the tile covers it. It is 256 wide and shifted to the right: a tile
        // centred at 300 gets a backdrop from 232 to 488.
        DrawIconAt(ExpandedBackdrop, Rect(tile.rect.centerX + 60, m_panel.GetMarginTop() + 137, 128, 128));
    }
    const bool faded =
        tile.isDragGhost || (tile.sequence && tile.sequence == m_panel.GetInput().GetDraggedSequence());
    const double alpha = faded ? 0.4 : 1.0;
    if (tile.thumbnail) {
        tile.thumbnail->SetOpacity(alpha);
        m_panel.GetRenderer()->DrawIcon(tile.thumbnail);
    }
    for (int id : kSequenceTileIcons) {
        m_panel.GetIcons().Get(id)->SetRect(tile.rect);
    }
    const bool lit =
        tile.hovered && !m_panel.GetInput().GetDraggedSequence() && !m_panel.GetInput().IsDragging();
    int frame;
    if (tile.thumbnail) {
        frame = lit ? SequenceFrameHover : SequenceFrame;
    } else {
        frame = tile.hovered ? AddSequenceFrameHover : AddSequenceFrame;
    }
    ResourceIcon2D* frameIcon = m_panel.GetIcons().Get(frame);
    frameIcon->SetOpacity(alpha);
    m_panel.GetRenderer()->DrawIconValue(*frameIcon);
    if (lit && tile.thumbnail) {
        // This also holds while a whole model plays, since the playback tracks the current
        // sequence in that case too.
        if (m_panel.GetPlayback().IsPlayingSequence(tile.sequence)) {
            DrawIconAt(tile.playHovered ? SequencePauseHover : SequencePause, tile.rect);
        } else {
            DrawIconAt(tile.playHovered ? SequencePlayHover : SequencePlay, tile.rect);
        }
        DrawIconAt(tile.goToHovered ? SequenceGoToHover : SequenceGoTo, tile.rect);
        DrawIconAt(tile.propertiesHovered ? SequencePropertiesHover : SequenceProperties, tile.rect);
    }
    if (tile.label) {
        m_panel.GetRenderer()->DrawIcon(tile.label);
    }
    if (m_panel.GetInput().GetDraggedSequence() && !tile.isDragGhost && (tile.dropBefore || tile.dropAfter)) {
        ResourceIcon2D* marker = m_panel.GetIcons().Get(SequenceDropMarker);
        // The same rule as for shots with a wider offset: a centre at 200 gives 133 or 267.
        marker->SetCenter(tile.rect.centerX + (tile.dropBefore ? -67 : 67), tile.rect.centerY);
        m_panel.GetRenderer()->DrawIconValue(*marker);
    }
}

} // namespace Vireo
