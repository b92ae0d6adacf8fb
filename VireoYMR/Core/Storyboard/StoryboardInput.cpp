/*
 * Turns mouse and key events into panel commands. A press records where it began, moves decide
 * whether it becomes a drag, and the release either finishes the drag or counts as a click. Play,
 * stop and loop act on the press; the other controls and the tiles act on the release. A tile drag
 * starts at once on a left press with the modifier held, or after some travel with the drag
 * button; other drags scroll a strip. Hit testing is left to the hover object, whose flags and
 * drop markers must be current when an event arrives.
 */
#include "VireoYMR/Core/Storyboard/StoryboardInput.h"

#include "VireoYMR/Core/History/WalkRecorder.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/ShotEditor.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
#include "VireoYMR/Core/Storyboard/StoryboardEditing.h"
#include "VireoYMR/Core/Storyboard/StoryboardHover.h"
#include "VireoYMR/Core/Storyboard/StoryboardLayout.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"
#include "VireoYMR/Core/Storyboard/StoryboardPlayback.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace Vireo {

namespace {
// Pixels of horizontal pointer travel (as sqrt(2 dx²)) after which a press becomes a drag.
constexpr double kDragThreshold = 3.0;
} // namespace

// Returns true just while a tile is being dragged; scrolling and plain moves return false.
bool StoryboardInput::OnMouseMove(int32_t x, int32_t y)
{
    if (m_panel.GetPlayback().GetWalkRecorder() || !m_panel.IsVisible()) {
        return false;
    }
    // The step since the last event must be taken before the stored position is overwritten;
    // scrolling uses it.
    const int32_t dx = x - m_pointerX;
    m_pointerX = x;
    m_pointerY = y;
    if (m_buttonDown && !m_dragging) {
        const double travel = double(x - m_pressX);
        // Vertical travel is ignored. 2 pixels give 2.83, still a click; 3 pixels give 4.24, a
        // drag. Once set, the flag holds until a release or the next press, so moving back does
        // not turn the drag into a click.
        m_dragging = std::sqrt(2.0 * travel * travel) > kDragThreshold;
    }
    // The drag button's press has waited for enough travel. If StartTileDrag refuses because
    // playback is not idle, later moves come here again, so this button does not scroll.
    if (m_dragArmed && m_dragging && !m_tileDragActive) {
        StartTileDrag();
        m_panel.Refresh();
        return false;
    }
    if (m_dragging && !m_tileDragActive) {
        StoryboardLayout& layout = m_panel.GetLayout();
        int32_t shotScroll = layout.GetShotScroll();
        if (m_pressInSequenceRow) {
            layout.SetSequenceScroll(layout.GetSequenceScroll() + dx);
            // For a step of -10 the sequences move 10 left and the shot scroll grows by 10 to make
            // up for it. Steps to the right get no such correction.
            if (dx < 0) {
                shotScroll -= dx; // the shots stay put while the sequences move left
            }
            // The tiles were placed for the old scroll value, so they have to be laid out again.
            layout.Discard();
        } else if ((dx < 0 && layout.ShotsStackedRight() > 0) || (dx > 0 && layout.ShotsStackedLeft() > 0)) {
            // Shots move left only while some are stacked at the right edge, and right only while
            // some are stacked at the left; otherwise that side has nothing more to bring out.
            shotScroll += dx;
            layout.Discard();
        }
        layout.SetShotScroll(shotScroll);
    }
    const bool result = m_dragging && m_tileDragActive;
    m_panel.Refresh();
    return result;
}

bool StoryboardInput::OnLeftButtonDown(int32_t x, int32_t y)
{
    if (m_panel.GetPlayback().GetWalkRecorder() || !m_panel.IsVisible() ||
        !m_panel.GetHover().IsPointerOverPanel()) {
        return false;
    }
    m_pointerX = x;
    m_pointerY = y;
    // A second press before the release just updates the position and leaves the running press
    // alone.
    if (m_buttonDown) {
        return false;
    }
    m_buttonDown = true;
    m_pressX = x;
    m_pressY = y;
    m_dragging = false;
    m_dragArmed = false;
    // Skipped while playing or previewing, but not while paused.
    if (!m_panel.GetPlayback().IsPlaying() && !m_panel.GetPlayback().IsPreviewing()) {
        // A pressed tile shows a freshly rendered thumbnail.
        for (const SequenceTile& tile : std::vector<SequenceTile>(m_panel.GetLayout().SequenceTiles())) {
            if (tile.hovered && tile.sequence && tile.sequence->GetFirstShot()) {
                m_panel.RefreshShotIcons(tile.sequence, tile.sequence->GetFirstShot());
            }
        }
        // Loops over a copy, as above, so the loop stays valid even if refreshing icons changes
        // the layout's tiles.
        for (const ShotTile& tile : std::vector<ShotTile>(m_panel.GetLayout().ShotTiles())) {
            if (tile.hovered && tile.shot) {
                m_panel.RefreshShotIcons(m_panel.FindSequenceOfShot(tile.shot), tile.shot);
            }
        }
    }
    // Decides which strip a scroll drag moves. It is fixed at the press, so the pointer may cross
    // into the other row without switching strips.
    m_pressInSequenceRow = y < m_panel.GetMarginTop() + 143;
    // With the modifier held the press goes to the tile drag alone and the control buttons are not
    // tried. It counts as handled even if StartTileDrag refuses.
    if (m_modifierDown) {
        StartTileDrag();
        m_pressHandled = true;
        return true;
    }
    m_draggedShot = nullptr;
    m_draggedSequence = nullptr;
    // One button for three states: playing pauses, paused resumes, and otherwise the model starts.
    // Each action is announced before it is carried out.
    if (m_panel.GetHover().GetControlHover(Storyboard::ControlPlay)) {
        if (m_panel.GetPlayback().IsPlaying()) {
            m_panel.Announce(Storyboard::ActionPause);
            m_panel.Pause();
        } else if (m_panel.GetPlayback().IsPaused()) {
            m_panel.Announce(Storyboard::ActionResume);
            m_panel.Resume();
        } else {
            m_panel.Announce(Storyboard::ActionPlayModel);
            m_panel.PlayModel(m_panel.GetModel());
        }
    } else if (m_panel.GetHover().GetControlHover(Storyboard::ControlStop)) {
        m_panel.Announce(Storyboard::ActionStop);
        m_panel.Stop();
    } else if (m_panel.GetHover().GetControlHover(Storyboard::ControlLoop)) {
        m_panel.Announce(m_panel.GetPlayback().IsLooping() ? Storyboard::ActionLoopOff
                                                           : Storyboard::ActionLoopOn);
        m_panel.SetLoop(!m_panel.IsLooping());
    }
    // Any press taken on the panel counts as handled, even one that hit no button, so the matching
    // release returns true as well.
    m_pressHandled = true;
    return true;
}

bool StoryboardInput::OnLeftButtonUp(int32_t x, int32_t y)
{
    if (m_panel.GetPlayback().GetWalkRecorder()) {
        return false;
    }
    if (!m_panel.IsVisible()) {
        // Without this a panel hidden during a press would take the next press for a repeat and
        // ignore it.
        m_buttonDown = false;
        return false;
    }
    m_pointerX = x;
    m_pointerY = y;
    if (!m_buttonDown) {
        return false;
    }
    // Runs before the click test: it carries out a drop and tells whether a tile drag was active.
    // Neither a drop nor a scroll drag may also count as a click.
    const bool dropped = FinishDrag();
    if (!dropped && !m_dragging) {
        // HandleClick refuses to work while the button counts as down, so the flag is cleared
        // before it is called.
        m_buttonDown = false;
        m_dragging = false;
        if (m_panel.GetHover().GetControlHover(Storyboard::ControlClose)) {
            m_panel.Announce(Storyboard::ActionClose);
            m_panel.Stop();
            m_panel.SetVisible(false);
            // OnLeftButtonDown relies on this flag, so it must not stay set from the time the
            // panel was shown.
            m_panel.GetHover().SetPointerOverPanel(false);
            m_pressHandled = true;
        } else if (m_panel.GetHover().GetControlHover(Storyboard::ControlHost1) &&
                   m_panel.GetPlayback().IsIdle()) {
            m_panel.Announce(Storyboard::ActionHostButton1);
            m_pressHandled = true;
        } else if (m_panel.GetHover().GetControlHover(Storyboard::ControlHost2) &&
                   m_panel.GetPlayback().IsIdle()) {
            m_panel.Announce(Storyboard::ActionHostButton2);
            m_pressHandled = true;
        } else if (HandleClick()) {
            m_panel.Invalidate();
        }
    }
    // Saved before the flags are reset for the next press.
    const bool result = m_pressHandled;
    m_buttonDown = false;
    m_dragging = false;
    m_pressHandled = false;
    // The sequence scroll is not limited during the drag, so it is brought back into range here.
    m_panel.GetLayout().ClampSequenceScroll();
    return result;
}

bool StoryboardInput::OnDragButtonDown(int32_t x, int32_t y)
{
    if (!m_panel.IsVisible() || !m_panel.GetHover().IsPointerOverPanel()) {
        return false;
    }
    m_pointerX = x;
    m_pointerY = y;
    if (m_buttonDown) {
        return false;
    }
    m_buttonDown = true;
    m_pressX = x;
    m_pressY = y;
    m_dragging = false;
    // The press only arms a drag. OnMouseMove starts it after enough travel, so a press and
    // release on the spot moves nothing.
    m_dragArmed = true;
    m_dragButtonDown = true;
    return true;
}

bool StoryboardInput::OnDragButtonUp(int32_t x, int32_t y)
{
    // While playing, the release returns true even if it ends no drag.
    bool result = m_panel.GetPlayback().IsPlaying();
    if (!m_panel.IsVisible()) {
        m_buttonDown = false;
        return result;
    }
    m_pointerX = x;
    m_pointerY = y;
    if (!m_buttonDown) {
        return result;
    }
    // FinishDrag stands on the left so that it runs even when result is already true; it also
    // clears the drag state.
    result = FinishDrag() || result;
    m_buttonDown = false;
    m_dragging = false;
    m_dragArmed = false;
    m_panel.GetLayout().ClampSequenceScroll();
    return result;
}

bool StoryboardInput::OnKeyDown(int32_t key)
{
    if (m_panel.GetPlayback().GetWalkRecorder()) {
        // While a walk is recorded the recorder gets all key presses and the panel's own keys do
        // nothing.
        return m_panel.GetPlayback().GetWalkRecorder()->OnKey(key);
    }
    if (!m_panel.IsVisible()) {
        return false;
    }
    bool result = false;
    switch (key) {
    case Storyboard::KeyModifier:
        m_modifierDown = true;
        break;
    case Storyboard::KeyDelete:
        for (const ShotTile& tile : m_panel.GetLayout().ShotTiles()) {
            if (tile.selected && tile.shot) {
                m_panel.DeleteShot(tile.shot);
                // Leaves the loop at once, because deleting the shot may change the tiles being
                // walked. One shot at most is deleted for a key press.
                break;
            }
        }
        break;
    case Storyboard::KeyStop:
        result = m_panel.Stop();
        break;
    // Cycles like the play button on the control bar, but without announcing the action.
    case Storyboard::KeyPlayPause:
        if (m_panel.GetPlayback().IsPlaying()) {
            m_panel.Pause();
        } else if (m_panel.GetPlayback().IsPaused()) {
            m_panel.Resume();
        } else {
            m_panel.PlayModel(m_panel.GetModel());
        }
        break;
    default:
        break;
    }
    m_panel.Refresh();
    return result;
}

bool StoryboardInput::OnKeyUp(int32_t key)
{
    if (m_panel.GetPlayback().GetWalkRecorder()) {
        return false;
    }
    if (m_panel.IsVisible() && key == Storyboard::KeyModifier) {
        m_modifierDown = false;
    }
    return false;
}

// Takes hold of whatever is hovered at this moment, and only when playback is idle. Over an add
// tile or empty space the drag still becomes active, but with nothing to move.
bool StoryboardInput::StartTileDrag()
{
    if (!m_panel.GetPlayback().IsIdle()) {
        m_tileDragActive = false;
        return false;
    }
    m_tileDragActive = true;
    m_draggedShot = m_panel.GetHover().GetHoveredShot();
    m_draggedSequence = m_panel.GetHover().GetHoveredSequence();
    m_dragButtonDown = false;
    return true;
}

// Carries out the move that the hover pass marked, then clears the drag and its ghosts. The result
// tells whether a tile drag was active, not whether anything moved: a drop without a marker also
// returns true.
bool StoryboardInput::FinishDrag()
{
    StoryboardLayout& layout = m_panel.GetLayout();
    if (m_draggedShot) {
        const std::vector<ShotTile>& tiles = layout.ShotTiles();
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (tiles[i].dropBefore) {
                // The loop must end here, since the move may rebuild the tiles it walks.
                m_panel.MoveShot(m_draggedShot, tiles[i].shot);
                break;
            }
            if (tiles[i].dropAfter) {
                // The tile behind, passing over the ghost, which stands in no gap.
                std::size_t next = i + 1;
                while (next < tiles.size() && tiles[next].isDragGhost) {
                    ++next;
                }
                // With tiles A, B, ghost, C and the marker after B, next passes 2 and stops at 3,
                // so the shot goes before C. Null is passed when no tile follows, or when the one
                // that follows is an add tile.
                m_panel.MoveShot(m_draggedShot, next < tiles.size() ? tiles[next].shot : nullptr);
                break;
            }
        }
    } else if (m_draggedSequence) {
        const std::vector<SequenceTile>& tiles = layout.SequenceTiles();
        for (std::size_t i = 0; i < tiles.size(); ++i) {
            if (tiles[i].dropBefore) {
                m_panel.MoveSequence(m_draggedSequence, tiles[i].sequence);
                break;
            }
            if (tiles[i].dropAfter) {
                std::size_t next = i + 1;
                while (next < tiles.size() && tiles[next].isDragGhost) {
                    ++next;
                }
                m_panel.MoveSequence(m_draggedSequence, next < tiles.size() ? tiles[next].sequence : nullptr);
                break;
            }
        }
    }
    if (m_draggedShot || m_draggedSequence) {
        // Needed even when no marker was found, so that the tiles are laid out without the drag.
        layout.Discard();
    }
    const bool result = m_tileDragActive;
    m_tileDragActive = false;
    m_draggedShot = nullptr;
    m_draggedSequence = nullptr;
    layout.DropGhosts();
    return result;
}

// Ends the drag without moving anything. The press itself goes on, and its flags are reset by the
// release.
void StoryboardInput::CancelTileDrag()
{
    m_draggedShot = nullptr;
    m_draggedSequence = nullptr;
    m_tileDragActive = false;
}

// Must be called when a shot goes away during a drag; otherwise FinishDrag would move it through a
// dangling pointer. The drag stays active but has nothing left to drop.
void StoryboardInput::ForgetShot(const Shot* shot)
{
    if (m_draggedShot == shot) {
        m_draggedShot = nullptr;
    }
}

void StoryboardInput::ForgetSequence(const Sequence* sequence)
{
    if (m_draggedSequence == sequence) {
        m_draggedSequence = nullptr;
    }
}

// Acts on the hovered tile, trying sequences before shots. True asks the caller to redraw the
// panel; false does not mean that nothing happened, since playing a sequence or going to it also
// returns false.
bool StoryboardInput::HandleClick()
{
    if (m_buttonDown) {
        return false;
    }
    for (std::size_t i = 0; i < m_panel.GetLayout().SequenceTiles().size(); ++i) {
        // A copy, because the commands below may rebuild the layout and leave a reference
        // dangling.
        const SequenceTile tile = m_panel.GetLayout().SequenceTiles()[i];
        if (!tile.hovered || tile.isDragGhost) {
            continue;
        }
        StoryboardModel* model = tile.model;
        Sequence* sequence = tile.sequence;
        if (!sequence) {
            if (!m_panel.GetPlayback().IsIdle() || m_panel.GetMode() != Storyboard::Editing || !model) {
                return false;
            }
            m_panel.Announce(Storyboard::ActionAddSequence);
            auto* added = new Sequence();
            // Named before it is appended, so the model does not yet contain the new sequence when
            // its name is chosen.
            m_panel.NameNewSequence(model, added);
            model->AppendSequence(added);
            StoryboardLayout& layout = m_panel.GetLayout();
            // The new sequence is the last one: with 3 sequences its tile index is 2.
            layout.SetSelectedSequenceTile(int32_t(model->GetSequenceCount() - 1));
            layout.SelectSequence(model, added);
            // A sequence without its first shot would be an empty tile nobody asked for.
            if (!m_panel.AddShot(added, true)) {
                // The selection is cleared before the sequence is deleted, so that the layout does
                // not keep a pointer to it.
                layout.SelectSequence(model, nullptr);
                layout.SetSelectedSequenceTile(-1);
                model->DeleteSequence(added);
                return false;
            }
            return true;
        }
        // Stands before the idle check below because pausing and resuming must work while playback
        // is busy.
        if (tile.playHovered) {
            if (m_panel.GetPlayback().IsPreviewing()) {
                return false;
            }
            if (m_panel.GetPlayback().IsPlayingSequence(sequence)) {
                m_panel.Announce(Storyboard::ActionPauseSequence);
                m_panel.Pause();
            } else if (m_panel.GetPlayback().IsPaused() &&
                       m_panel.GetPlayback().GetSavedSequence() == sequence) {
                m_panel.Announce(Storyboard::ActionResumeSequence);
                m_panel.Resume();
            } else {
                m_panel.Announce(Storyboard::ActionPlaySequence);
                m_panel.PlaySequence(sequence);
            }
            return false;
        }
        if (!m_panel.GetPlayback().IsIdle()) {
            return false;
        }
        if (tile.goToHovered) {
            m_panel.Announce(Storyboard::ActionGoToSequence);
            m_panel.GoToSequence(sequence);
            return false;
        }
        if (tile.propertiesHovered) {
            m_panel.Announce(Storyboard::ActionSequenceProperties);
            m_panel.ShowSequenceProperties(sequence);
            return false;
        }
        StoryboardLayout& layout = m_panel.GetLayout();
        // A click on the selected sequence closes it; a click on another opens it and starts its
        // shots at scroll 0, as the old scroll belonged to other shots.
        if (layout.GetSelectedSequence(model) != sequence) {
            m_panel.Announce(Storyboard::ActionSelectSequence);
            layout.SelectSequence(model, sequence);
            layout.SetSelectedSequenceTile(int32_t(i));
            layout.SetShotScroll(0);
        } else {
            m_panel.Announce(Storyboard::ActionCollapseSequence);
            layout.SelectSequence(model, nullptr);
        }
        // An existing shot editor follows to the shot selected in this sequence, if there is one.
        Shot* shot = m_panel.GetLayout().GetSelectedShot(sequence);
        if (shot && m_panel.GetShotEditor()) {
            m_panel.GetShotEditor()->SetShot(sequence, shot, false, false);
        }
        return true;
    }
    for (const ShotTile& tile : std::vector<ShotTile>(m_panel.GetLayout().ShotTiles())) {
        if (!tile.hovered || tile.isDragGhost) {
            continue;
        }
        Sequence* sequence = tile.sequence;
        Shot* shot = tile.shot;
        if (!shot) {
            if (!m_panel.GetPlayback().IsIdle()) {
                return false;
            }
            m_panel.Announce(Storyboard::ActionAddShot);
            m_panel.AddShot(sequence, false);
            return true;
        }
        if (tile.playHovered) {
            if (m_panel.GetPlayback().IsPreviewing()) {
                return false;
            }
            // The same three cases as for a sequence, tested against the current and the saved
            // shot.
            if (shot == m_panel.GetPlayback().GetCurrentShot()) {
                m_panel.Announce(Storyboard::ActionPauseShot);
                m_panel.Pause();
            } else if (m_panel.GetPlayback().IsPaused() && m_panel.GetPlayback().GetSavedShot() == shot) {
                m_panel.Announce(Storyboard::ActionResumeShot);
                m_panel.Resume();
            } else {
                m_panel.Announce(Storyboard::ActionPlayShot);
                m_panel.PlayShot(shot);
            }
            return true;
        }
        // Everything from here on needs idle playback; only the play button above works without
        // it.
        if (!m_panel.GetPlayback().IsIdle()) {
            return false;
        }
        if (tile.editHovered) {
            m_panel.Announce(Storyboard::ActionEditShot);
            m_panel.EditShot(shot);
            return true;
        }
        if (tile.goToHovered) {
            m_panel.Announce(Storyboard::ActionGoToShot);
            m_panel.GoToPose(&shot->pose);
            return true;
        }
        // A second click on the selected shot does nothing, unlike a sequence, which would close.
        if (m_panel.GetLayout().GetSelectedShot(sequence) == shot) {
            return false;
        }
        m_panel.Announce(Storyboard::ActionSelectShot);
        m_panel.GetLayout().SelectShot(sequence, shot);
        if (m_panel.GetShotEditor()) {
            m_panel.GetShotEditor()->SetShot(sequence, shot, false, false);
        }
        return true;
    }
    return false;
}

} // namespace Vireo
