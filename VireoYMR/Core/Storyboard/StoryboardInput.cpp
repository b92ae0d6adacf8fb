// The storyboard panel's pointer and key events, and the edits they make: clicks on tiles and on
// the control bar, dragging tiles to reorder them, scrolling the strips, adding, deleting, moving
// and opening shots and sequences. Edits go through the undo queue when one is attached.

#include "VireoYMR/Core/History/WalkRecorder.h"
#include "VireoYMR/Core/Playback/CameraController.h"
#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Storyboard/AddSequenceCommand.h"
#include "VireoYMR/Core/Storyboard/AddShotCommand.h"
#include "VireoYMR/Core/Storyboard/DeleteSequenceCommand.h"
#include "VireoYMR/Core/Storyboard/DeleteShotCommand.h"
#include "VireoYMR/Core/Storyboard/MoveSequenceCommand.h"
#include "VireoYMR/Core/Storyboard/MoveShotCommand.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/ShotEditor.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
#include "VireoYMR/Core/Storyboard/StoryboardListener.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"
#include "VireoYMR/Core/Undo/UndoQueue.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace Vireo {

namespace {
// Pixels of horizontal pointer travel (as sqrt(2 dx²)) after which a press becomes a drag.
constexpr double kDragThreshold = 3.0;
} // namespace

bool Storyboard::OnMouseMove(int32_t x, int32_t y)
{
    if (m_walkRecorder || !m_visible) {
        return false;
    }
    const int32_t dx = x - m_pointerX;
    m_pointerX = x;
    m_pointerY = y;
    if (m_buttonDown && !m_dragging) {
        const double travel = double(x - m_pressX);
        m_dragging = std::sqrt(2.0 * travel * travel) > kDragThreshold;
    }
    if (m_dragArmed && m_dragging && !m_tileDragActive) {
        StartTileDrag();
        Refresh();
        return false;
    }
    if (m_dragging && !m_tileDragActive) {
        if (m_pressInSequenceRow) {
            m_sequenceScroll += dx;
            if (dx < 0) {
                m_shotScroll -= dx; // the shots stay put while the sequences move left
            }
            m_sequenceTiles.clear();
        } else if ((dx < 0 && m_shotsStackedRight > 0) || (dx > 0 && m_shotsStackedLeft > 0)) {
            m_shotScroll += dx;
            m_sequenceTiles.clear();
        }
        m_shotScroll = std::min(m_shotScroll, 0);
    }
    const bool result = m_dragging && m_tileDragActive;
    Refresh();
    return result;
}

bool Storyboard::OnLeftButtonDown(int32_t x, int32_t y)
{
    if (m_walkRecorder || !m_visible || !m_pointerOverPanel) {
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
    m_dragArmed = false;
    if (!m_playing && !m_previewing) {
        // A pressed tile shows a freshly rendered thumbnail.
        for (const SequenceTile& tile : std::vector<SequenceTile>(m_sequenceTiles)) {
            if (tile.hovered && tile.sequence && tile.sequence->GetFirstShot()) {
                RefreshShotIcons(tile.sequence, tile.sequence->GetFirstShot());
            }
        }
        for (const ShotTile& tile : std::vector<ShotTile>(m_shotTiles)) {
            if (tile.hovered && tile.shot) {
                RefreshShotIcons(FindSequenceOfShot(tile.shot), tile.shot);
            }
        }
    }
    m_pressInSequenceRow = y < m_marginTop + 143;
    if (m_modifierDown) {
        StartTileDrag();
        m_pressHandled = true;
        return true;
    }
    m_draggedShot = nullptr;
    m_draggedSequence = nullptr;
    if (m_controlHover[ControlPlay]) {
        if (m_playing) {
            for (StoryboardListener* l : Listeners()) {
                l->OnAction(ActionPause);
            }
            Pause();
        } else if (m_paused) {
            for (StoryboardListener* l : Listeners()) {
                l->OnAction(ActionResume);
            }
            Resume();
        } else {
            for (StoryboardListener* l : Listeners()) {
                l->OnAction(ActionPlayModel);
            }
            PlayModel(GetModel());
        }
    } else if (m_controlHover[ControlStop]) {
        for (StoryboardListener* l : Listeners()) {
            l->OnAction(ActionStop);
        }
        Stop();
    } else if (m_controlHover[ControlLoop]) {
        for (StoryboardListener* l : Listeners()) {
            l->OnAction(m_loop ? ActionLoopOff : ActionLoopOn);
        }
        m_loop = !m_loop;
    }
    m_pressHandled = true;
    return true;
}

bool Storyboard::OnLeftButtonUp(int32_t x, int32_t y)
{
    if (m_walkRecorder) {
        return false;
    }
    if (!m_visible) {
        m_buttonDown = false;
        return false;
    }
    m_pointerX = x;
    m_pointerY = y;
    if (!m_buttonDown) {
        return false;
    }
    const bool dropped = FinishDrag();
    if (!dropped && !m_dragging) {
        m_buttonDown = false;
        m_dragging = false;
        const auto announce = [this](int code) {
            for (StoryboardListener* l : Listeners()) {
                l->OnAction(code);
            }
        };
        if (m_controlHover[ControlClose]) {
            announce(ActionClose);
            Stop();
            SetVisible(false);
            m_pointerOverPanel = false;
            m_pressHandled = true;
        } else if (m_controlHover[ControlHost1] && IsIdle()) {
            announce(ActionHostButton1);
            m_pressHandled = true;
        } else if (m_controlHover[ControlHost2] && IsIdle()) {
            announce(ActionHostButton2);
            m_pressHandled = true;
        } else if (HandleClick()) {
            Invalidate();
        }
    }
    const bool result = m_pressHandled;
    m_buttonDown = false;
    m_dragging = false;
    m_pressHandled = false;
    ClampSequenceScroll();
    return result;
}

bool Storyboard::OnDragButtonDown(int32_t x, int32_t y)
{
    if (!m_visible || !m_pointerOverPanel) {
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
    m_dragArmed = true;
    m_dragButtonDown = true;
    return true;
}

bool Storyboard::OnDragButtonUp(int32_t x, int32_t y)
{
    bool result = m_playing;
    if (!m_visible) {
        m_buttonDown = false;
        return result;
    }
    m_pointerX = x;
    m_pointerY = y;
    if (!m_buttonDown) {
        return result;
    }
    result = FinishDrag() || result;
    m_buttonDown = false;
    m_dragging = false;
    m_dragArmed = false;
    ClampSequenceScroll();
    return result;
}

bool Storyboard::OnKeyDown(int32_t key)
{
    if (m_walkRecorder) {
        return m_walkRecorder->OnKey(key);
    }
    if (!m_visible) {
        return false;
    }
    bool result = false;
    switch (key) {
    case KeyModifier:
        m_modifierDown = true;
        break;
    case KeyDelete:
        for (const ShotTile& tile : m_shotTiles) {
            if (tile.selected && tile.shot) {
                DeleteShot(tile.shot);
                break;
            }
        }
        break;
    case KeyStop:
        result = Stop();
        break;
    case KeyPlayPause:
        if (m_playing) {
            Pause();
        } else if (m_paused) {
            Resume();
        } else {
            PlayModel(GetModel());
        }
        break;
    default:
        break;
    }
    Refresh();
    return result;
}

bool Storyboard::OnKeyUp(int32_t key)
{
    if (m_walkRecorder) {
        return false;
    }
    if (m_visible && key == KeyModifier) {
        m_modifierDown = false;
    }
    return false;
}

bool Storyboard::StartTileDrag()
{
    if (!IsIdle()) {
        m_tileDragActive = false;
        return false;
    }
    m_tileDragActive = true;
    m_draggedShot = GetHoveredShot();
    m_draggedSequence = GetHoveredSequence();
    m_dragButtonDown = false;
    return true;
}

bool Storyboard::FinishDrag()
{
    if (m_draggedShot) {
        for (std::size_t i = 0; i < m_shotTiles.size(); ++i) {
            const ShotTile& tile = m_shotTiles[i];
            if (tile.dropBefore) {
                MoveShot(m_draggedShot, tile.shot);
                break;
            }
            if (tile.dropAfter) {
                // The tile behind, passing over the ghost, which stands in no gap.
                std::size_t next = i + 1;
                while (next < m_shotTiles.size() && m_shotTiles[next].isDragGhost) {
                    ++next;
                }
                MoveShot(m_draggedShot, next < m_shotTiles.size() ? m_shotTiles[next].shot : nullptr);
                break;
            }
        }
    } else if (m_draggedSequence) {
        for (std::size_t i = 0; i < m_sequenceTiles.size(); ++i) {
            const SequenceTile& tile = m_sequenceTiles[i];
            if (tile.dropBefore) {
                MoveSequence(m_draggedSequence, tile.sequence);
                break;
            }
            if (tile.dropAfter) {
                std::size_t next = i + 1;
                while (next < m_sequenceTiles.size() && m_sequenceTiles[next].isDragGhost) {
                    ++next;
                }
                MoveSequence(m_draggedSequence,
                             next < m_sequenceTiles.size() ? m_sequenceTiles[next].sequence : nullptr);
                break;
            }
        }
    }
    if (m_draggedShot || m_draggedSequence) {
        m_sequenceTiles.clear();
    }
    const bool result = m_tileDragActive;
    m_tileDragActive = false;
    m_draggedShot = nullptr;
    m_draggedSequence = nullptr;
    // The ghosts' icons go now; so do the ghosts' copies in the strips, which point at them.
    DropGhostIcons(m_sequenceDragGhost);
    DropGhostIcons(m_shotDragGhost);
    const auto isGhost = [](const SequenceTile& tile) { return tile.isDragGhost; };
    m_sequenceTiles.erase(std::remove_if(m_sequenceTiles.begin(), m_sequenceTiles.end(), isGhost),
                          m_sequenceTiles.end());
    m_shotTiles.erase(std::remove_if(m_shotTiles.begin(), m_shotTiles.end(), isGhost), m_shotTiles.end());
    return result;
}

bool Storyboard::HandleClick()
{
    if (m_buttonDown) {
        return false;
    }
    const auto announce = [this](int code) {
        for (StoryboardListener* l : Listeners()) {
            l->OnAction(code);
        }
    };
    for (std::size_t i = 0; i < m_sequenceTiles.size(); ++i) {
        const SequenceTile tile = m_sequenceTiles[i];
        if (!tile.hovered || tile.isDragGhost) {
            continue;
        }
        StoryboardModel* model = tile.model;
        Sequence* sequence = tile.sequence;
        if (!sequence) {
            if (!IsIdle() || m_mode != Editing || !model) {
                return false;
            }
            announce(ActionAddSequence);
            auto* added = new Sequence();
            NameNewSequence(model, added);
            model->AppendSequence(added);
            m_selectedSequenceTile = int32_t(model->GetSequenceCount() - 1);
            m_selectedSequence[model] = added;
            // A sequence without its first shot would be an empty tile nobody asked for.
            if (!AddShot(added, true)) {
                m_selectedSequence[model] = nullptr;
                m_selectedSequenceTile = -1;
                model->DeleteSequence(added);
                return false;
            }
            return true;
        }
        if (tile.playHovered) {
            if (m_previewing) {
                return false;
            }
            if (IsPlayingSequence(sequence)) {
                announce(ActionPauseSequence);
                Pause();
            } else if (m_paused && m_savedSequence == sequence) {
                announce(ActionResumeSequence);
                Resume();
            } else {
                announce(ActionPlaySequence);
                PlaySequence(sequence);
            }
            return false;
        }
        if (!IsIdle()) {
            return false;
        }
        if (tile.goToHovered) {
            announce(ActionGoToSequence);
            GoToSequence(sequence);
            return false;
        }
        if (tile.propertiesHovered) {
            announce(ActionSequenceProperties);
            ShowSequenceProperties(sequence);
            return false;
        }
        const auto selected = m_selectedSequence.find(model);
        if (selected == m_selectedSequence.end() || selected->second != sequence) {
            announce(ActionSelectSequence);
            m_selectedSequence[model] = sequence;
            m_selectedSequenceTile = int32_t(i);
            m_shotScroll = 0;
        } else {
            announce(ActionCollapseSequence);
            selected->second = nullptr;
        }
        Shot* shot = GetSelectedShot(sequence);
        if (shot && m_shotEditor) {
            m_shotEditor->SetShot(sequence, shot, false, false);
        }
        return true;
    }
    for (const ShotTile& tile : std::vector<ShotTile>(m_shotTiles)) {
        if (!tile.hovered || tile.isDragGhost) {
            continue;
        }
        Sequence* sequence = tile.sequence;
        Shot* shot = tile.shot;
        if (!shot) {
            if (!IsIdle()) {
                return false;
            }
            announce(ActionAddShot);
            AddShot(sequence, false);
            return true;
        }
        if (tile.playHovered) {
            if (m_previewing) {
                return false;
            }
            if (shot == m_currentShot) {
                announce(ActionPauseShot);
                Pause();
            } else if (m_paused && m_savedShot == shot) {
                announce(ActionResumeShot);
                Resume();
            } else {
                announce(ActionPlayShot);
                PlayShot(shot);
            }
            return true;
        }
        if (!IsIdle()) {
            return false;
        }
        if (tile.editHovered) {
            announce(ActionEditShot);
            EditShot(shot);
            return true;
        }
        if (tile.goToHovered) {
            announce(ActionGoToShot);
            GoToPose(&shot->pose);
            return true;
        }
        if (GetSelectedShot(sequence) == shot) {
            return false;
        }
        announce(ActionSelectShot);
        m_selectedShot[sequence] = shot;
        if (m_shotEditor) {
            m_shotEditor->SetShot(sequence, shot, false, false);
        }
        return true;
    }
    return false;
}

Shot* Storyboard::AddShot(Sequence* sequence, bool isNewSequence)
{
    if (m_mode != Editing || !sequence || !m_controller || !m_shotEditor) {
        return nullptr;
    }
    CameraPose pose;
    m_controller->CapturePose(pose);
    auto* shot = new Shot(pose);
    shot->type = pose.projection == 1 ? 8 : 2;
    Shot::ResetMotion(shot);
    NameNewShot(sequence, shot);
    if (m_renderer) {
        if (Icon2D* thumbnail = m_renderer->CreateThumbnail(kThumbnailWidth, kThumbnailHeight, &shot->pose)) {
            ForgetIcon(m_shotThumbnails, shot);
            m_shotThumbnails[shot] = thumbnail;
        }
        if (Icon2D* label = m_renderer->CreateTextIcon(shot->name.c_str(), kLabelFontSize, 64, 16)) {
            ForgetIcon(m_shotLabels, shot);
            m_shotLabels[shot] = label;
        }
    }
    sequence->AppendShot(shot);
    m_selectedShot[sequence] = shot;
    m_shotEditor->SetShot(sequence, shot, isNewSequence, true);
    m_shotEditor->Show(0, 0, 0);
    if (m_undoQueue) {
        if (sequence->GetShotCount() == 1) {
            m_undoQueue->Push(new AddSequenceCommand(this, GetModel(), sequence), false);
        } else {
            m_undoQueue->Push(new AddShotCommand(this, sequence, shot), false);
        }
    }
    for (StoryboardListener* l : Listeners()) {
        l->OnStoryboardChanged();
    }
    return shot;
}

bool Storyboard::EditShot(Shot* shot)
{
    if (m_mode != Editing || m_playing || m_paused) {
        return false;
    }
    Stop();
    CancelWalkRecording();
    Sequence* sequence = FindSequenceOfShot(shot);
    if (!sequence || !shot || !m_shotEditor) {
        return false;
    }
    m_shotEditor->SetShot(sequence, shot, false, false);
    m_shotEditor->Show(0, 0, 0);
    const auto selected = m_selectedShot.find(sequence);
    if (selected != m_selectedShot.end() && selected->second != shot) {
        selected->second = shot;
        Invalidate();
    }
    return true;
}

void Storyboard::DeleteShot(Shot* shot)
{
    if (m_mode != Editing || m_playing || m_paused) {
        return;
    }
    Stop();
    CancelWalkRecording();
    Sequence* sequence = FindSequenceOfShot(shot);
    if (!sequence) {
        return;
    }
    if (m_shotEditor && m_shotEditor->GetShot() == shot) {
        CloseShotEditor();
    }
    const auto selected = m_selectedShot.find(sequence);
    if (selected != m_selectedShot.end() && selected->second == shot) {
        selected->second = nullptr;
    }
    if (sequence->GetFirstShot() == shot) {
        ForgetSequenceThumbnail(sequence);
    }
    if (sequence->GetShotCount() == 1) {
        ForgetSequenceLabel(sequence);
    }
    // Icons are kept by address: a later object at the same address must not show them.
    ForgetIcon(m_shotThumbnails, shot);
    ForgetIcon(m_shotLabels, shot);
    if (!m_undoQueue) {
        sequence->DeleteShot(shot);
        if (sequence->IsEmpty()) {
            DeleteEmptySequence(sequence);
        }
        Invalidate();
        return;
    }
    if (sequence->GetShotCount() == 1) {
        m_undoQueue->Push(new DeleteSequenceCommand(this, GetModel(), sequence), true);
    } else {
        m_undoQueue->Push(new DeleteShotCommand(this, sequence, shot), true);
    }
}

void Storyboard::DeleteEmptySequence(Sequence* sequence)
{
    if (!sequence || !sequence->IsEmpty()) {
        return;
    }
    ForgetSequenceLabel(sequence);
    ForgetSequenceThumbnail(sequence);
    for (StoryboardModel* model : m_models) {
        if (model->ContainsSequence(sequence)) {
            for (auto& entry : m_selectedSequence) {
                if (entry.second == sequence) {
                    entry.second = nullptr;
                }
            }
            m_selectedShot.erase(sequence);
            model->DeleteSequence(sequence);
            return;
        }
    }
}

void Storyboard::DeleteSequence(Sequence* sequence)
{
    if (m_mode != Editing || !sequence) {
        return;
    }
    if (sequence->IsEmpty()) {
        DeleteEmptySequence(sequence);
        return;
    }
    // Last to first; the last deletion takes the sequence with it.
    for (std::size_t n = sequence->GetShotCount(); n > 0; --n) {
        const bool last = n == 1;
        DeleteShot(sequence->GetShot(n - 1));
        if (last) {
            break;
        }
    }
}

void Storyboard::MoveShot(Shot* shot, Shot* before)
{
    if (m_mode != Editing) {
        return;
    }
    Sequence* sequence = FindSequenceOfShot(shot);
    if (!sequence) {
        return;
    }
    if (m_shotEditor) {
        if (m_shotEditor->IsOpen()) {
            m_shotEditor->Close(); // its edits go into the shot before it moves
        }
        if (!m_shotEditor->CanMoveShot(sequence, shot, before)) {
            return;
        }
    }
    if (m_undoQueue) {
        m_undoQueue->Push(new MoveShotCommand(this, sequence, shot, before), true);
    } else {
        sequence->MoveShot(shot, before);
        ForgetSequenceThumbnail(sequence);
        Invalidate();
    }
    if (m_shotEditor) {
        m_shotEditor->SetShot(sequence, shot, false, false);
    }
}

void Storyboard::MoveSequence(Sequence* sequence, Sequence* before)
{
    StoryboardModel* model = GetModel();
    if (m_mode != Editing || !model) {
        return;
    }
    if (m_undoQueue) {
        m_undoQueue->Push(new MoveSequenceCommand(this, model, sequence, before), true);
    } else {
        model->MoveSequence(sequence, before);
        Invalidate();
    }
}

} // namespace Vireo
