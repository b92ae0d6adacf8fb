// The storyboard panel's lifecycle, attachments, models, listeners, icon caches and names.

#include "VireoYMR/Core/Storyboard/Storyboard.h"

#include "VireoYMR/Core/History/WalkRecorder.h"
#include "VireoYMR/Core/Playback/CameraController.h"
#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Render/ResourceIcon2D.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/ShotEditor.h"
#include "VireoYMR/Core/Storyboard/StoryboardListener.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"
#include "VireoYMR/Core/Undo/UndoQueue.h"

#include <string>

namespace Vireo {

namespace {

constexpr int kShotLabelWidth = 64;
constexpr int kLabelHeight = 16;
constexpr int kWalkIconStrings[2] = {10, 35};
constexpr int kFirstToolTipString = 76; // 76-92 are the first 17 tooltip texts
constexpr int kSequenceNameString = 74;
constexpr int kShotNameString = 75;
constexpr int kUnusedIconId = 115;

// The template with its first "%d" replaced by n. Done by hand rather than by a printf of the
// host's text, which could hold other conversions.
std::wstring formatName(const std::wstring& pattern, int n)
{
    std::wstring out = pattern;
    const std::size_t at = out.find(L"%d");
    if (at != std::wstring::npos) {
        out.replace(at, 2, std::to_wstring(n));
    }
    return out;
}

// The first name of the template, counting from 1, that taken() refuses; the built-in template
// when the host's yields none (one without a number). count + 1 numbers always hold a free one.
template <class Taken>
std::wstring freeName(const std::wstring& hostPattern, const wchar_t* builtIn, std::size_t count, Taken taken)
{
    for (const std::wstring& pattern : {hostPattern, std::wstring(builtIn)}) {
        if (pattern.empty()) {
            continue;
        }
        for (std::size_t n = 1; n <= count + 1; ++n) {
            const std::wstring name = formatName(pattern, int(n));
            if (!taken(name)) {
                return name;
            }
        }
    }
    return formatName(builtIn, int(count + 1));
}

} // namespace

Storyboard::Storyboard()
{
    for (int id = kFirstIconId; id <= kLastIconId; ++id) {
        if (id != kUnusedIconId) {
            m_icons[std::size_t(id - kFirstIconId)] = std::make_unique<ResourceIcon2D>(id);
        }
    }
}

Storyboard::~Storyboard()
{
    // The queue's commands point into the models destroyed here.
    if (m_undoQueue) {
        m_undoQueue->Clear();
    }
    delete m_walkRecorder;
    m_walkRecorder = nullptr;
    ClearCaches();
    for (Icon2D*& icon : m_walkIcons) {
        ReleaseIcon(icon);
    }
    DropGhostIcons(m_sequenceDragGhost);
    DropGhostIcons(m_shotDragGhost);
    for (StoryboardModel* model : m_models) {
        delete model;
    }
    if (m_shotEditor && m_shotEditor->GetStoryboard() == this) {
        m_shotEditor->SetStoryboard(nullptr);
    }
}

void Storyboard::SetCameraController(CameraController* controller)
{
    m_controller = controller;
}

void Storyboard::SetRenderer(Renderer* renderer)
{
    m_renderer = renderer;
}

void Storyboard::SetViewHistory(ViewHistory* viewHistory)
{
    m_viewHistory = viewHistory;
}

void Storyboard::SetShotEditor(ShotEditor* editor)
{
    if (m_shotEditor && m_shotEditor != editor && m_shotEditor->GetStoryboard() == this) {
        m_shotEditor->SetStoryboard(nullptr);
    }
    m_shotEditor = editor;
    if (editor) {
        editor->SetStoryboard(this);
    }
}

void Storyboard::SetUndoQueue(UndoQueue* queue)
{
    m_undoQueue = queue;
}

bool Storyboard::Initialize()
{
    CreateDefaultModel();
    if (!m_renderer) {
        return true;
    }
    for (int i = 0; i < 2; ++i) {
        ReleaseIcon(m_walkIcons[i]);
        m_walkIcons[i] = m_renderer->ResolveResourceString(kWalkIconStrings[i]);
    }
    for (int i = 0; i < 17; ++i) {
        m_toolTips[std::size_t(i)] = m_renderer->GetResourcePath(kFirstToolTipString + i);
    }
    return true;
}

bool Storyboard::Shutdown()
{
    // Emptied before it is detached: the editor must not keep a shot of the models cleared next.
    CloseShotEditor();
    SetShotEditor(nullptr);
    Clear();
    for (Icon2D*& icon : m_walkIcons) {
        ReleaseIcon(icon);
    }
    SetVisible(false);
    return true;
}

std::vector<StoryboardListener*> Storyboard::Listeners() const
{
    return std::vector<StoryboardListener*>(m_listeners.begin(), m_listeners.end());
}

bool Storyboard::AddListener(StoryboardListener* listener)
{
    if (!listener) {
        return false;
    }
    m_listeners.insert(listener);
    return true;
}

void Storyboard::RemoveListener(StoryboardListener* listener)
{
    m_listeners.erase(listener);
}

void Storyboard::AddModel(StoryboardModel* model)
{
    if (!model) {
        return;
    }
    Clear();
    m_models.push_back(model);
    Refresh();
}

void Storyboard::CreateDefaultModel()
{
    auto* model = new StoryboardModel();
    model->name.clear();
    AddModel(model);
}

StoryboardModel* Storyboard::GetModel() const
{
    return m_models.empty() ? nullptr : m_models.front();
}

void Storyboard::AppendSequence(Sequence* sequence)
{
    StoryboardModel* model = GetModel();
    if (!model || !sequence) {
        return;
    }
    model->AppendSequence(sequence);
    Invalidate();
}

Sequence* Storyboard::FindSequenceOfShot(const Shot* shot) const
{
    if (!shot) {
        return nullptr;
    }
    for (const StoryboardModel* model : m_models) {
        for (std::size_t i = 0; i < model->GetSequenceCount(); ++i) {
            Sequence* sequence = model->GetSequence(i);
            if (sequence && sequence->ContainsShot(shot)) {
                return sequence;
            }
        }
    }
    return nullptr;
}

void Storyboard::SetViewportSize(int32_t width, int32_t height)
{
    m_viewportWidth = width;
    m_viewportHeight = height;
    m_sequenceTiles.clear();
    if (m_visible && m_controller) {
        m_controller->Redraw();
    }
}

void Storyboard::SetMargins(int32_t x, int32_t y)
{
    if (m_marginLeft == x + 15 && m_marginTop == y + 15) {
        return;
    }
    m_marginLeft = x + 15;
    m_marginTop = y + 15;
    Invalidate();
}

void Storyboard::SetMode(int32_t mode)
{
    if (mode == m_mode) {
        return;
    }
    m_mode = mode;
    Invalidate();
    if (m_controller) {
        m_controller->Redraw();
    }
    if (mode == Presentation) {
        CloseShotEditor();
    }
    if (m_visible) {
        for (StoryboardListener* l : Listeners()) {
            l->OnModeChanged(mode);
        }
    }
}

void Storyboard::SetVisible(bool visible)
{
    if (visible == m_visible) {
        return;
    }
    m_visible = visible;
    m_pointerOverPanel = false;
    if (visible) {
        const bool laidOut = Relayout();
        if ((UpdateHover() || laidOut) && m_controller) {
            m_controller->Redraw();
        }
    }
    if (m_controller) {
        m_controller->Redraw();
    }
    if (!visible) {
        CloseShotEditor();
    }
    for (StoryboardListener* l : Listeners()) {
        if (visible) {
            l->OnShown(m_mode);
        } else {
            l->OnHidden();
        }
    }
    if (m_renderer) {
        // The panel's images are loaded while it shows, and 94-97 for the host's own use.
        const auto use = [this, visible](int first, int last) {
            for (int id = first; id <= last; ++id) {
                if (visible) {
                    m_renderer->AcquireTexture(id);
                } else {
                    m_renderer->ReleaseTexture(id);
                }
            }
        };
        use(kFirstIconId, kLastIconId);
        use(94, 97);
        m_renderer->UpdateResources();
    }
}

void Storyboard::Clear()
{
    CloseShotEditor();
    m_sequenceScroll = 0;
    m_shotScroll = 0;
    m_sequenceTiles.clear();
    m_shotTiles.clear();
    m_selectedSequenceTile = -1;
    m_selectedSequence.clear();
    m_selectedShot.clear();
    ClearCaches();
    // Nothing may point into the models once they are gone.
    Stop();
    ClearPlayState();
    m_paused = false;
    m_draggedShot = nullptr;
    m_draggedSequence = nullptr;
    m_tileDragActive = false;
    // The attached queue's commands point into the models: none may outlive them.
    if (m_undoQueue) {
        m_undoQueue->Clear();
    }
    for (StoryboardModel* model : m_models) {
        delete model;
    }
    m_models.clear();
}

void Storyboard::ForgetShot(Sequence* sequence, Shot* shot)
{
    if (!shot) {
        return;
    }
    if (m_currentShot == shot || m_savedShot == shot) {
        Stop();
        ClearPlayState();
    }
    if (m_draggedShot == shot) {
        m_draggedShot = nullptr;
    }
    for (auto& entry : m_selectedShot) {
        if (entry.second == shot) {
            entry.second = nullptr;
        }
    }
    ForgetIcon(m_shotThumbnails, shot);
    ForgetIcon(m_shotLabels, shot);
    if (sequence) {
        // The sequence's tile shows its first shot, which may have been this one.
        ForgetSequenceThumbnail(sequence);
        ForgetSequenceLabel(sequence);
    }
    Invalidate();
}

void Storyboard::ForgetSequence(Sequence* sequence)
{
    if (!sequence) {
        return;
    }
    if (m_playSequence == sequence || m_savedSequence == sequence) {
        Stop();
        ClearPlayState();
    }
    for (std::size_t i = 0; i < sequence->GetShotCount(); ++i) {
        ForgetShot(nullptr, sequence->GetShot(i));
    }
    if (m_draggedSequence == sequence) {
        m_draggedSequence = nullptr;
    }
    for (auto& entry : m_selectedSequence) {
        if (entry.second == sequence) {
            entry.second = nullptr;
        }
    }
    m_selectedShot.erase(sequence);
    ForgetSequenceThumbnail(sequence);
    ForgetSequenceLabel(sequence);
    Invalidate();
}

void Storyboard::ClearCaches()
{
    for (auto* cache : {&m_sequenceThumbnails, &m_sequenceLabels, &m_shotThumbnails, &m_shotLabels}) {
        for (auto& entry : *cache) {
            ReleaseIcon(entry.second);
        }
        cache->clear();
    }
}

void Storyboard::ReleaseIcon(Icon2D*& icon)
{
    if (!icon) {
        return;
    }
    if (m_renderer) {
        m_renderer->ReleaseIcon(&icon);
    } else {
        delete icon; // made by a renderer that is gone: nobody else can free it
    }
    icon = nullptr;
}

void Storyboard::ForgetIcon(std::map<const void*, Icon2D*>& cache, const void* key)
{
    const auto it = cache.find(key);
    if (it != cache.end()) {
        ReleaseIcon(it->second);
        cache.erase(it);
    }
}

void Storyboard::ForgetSequenceThumbnail(Sequence* sequence)
{
    ForgetIcon(m_sequenceThumbnails, sequence);
}

void Storyboard::ForgetSequenceLabel(Sequence* sequence)
{
    ForgetIcon(m_sequenceLabels, sequence);
}

void Storyboard::RefreshShotIcons(Sequence* sequence, Shot* shot)
{
    if (!shot) {
        return;
    }
    if (m_renderer) {
        if (Icon2D* thumbnail = m_renderer->CreateThumbnail(kThumbnailWidth, kThumbnailHeight, &shot->pose)) {
            ForgetIcon(m_shotThumbnails, shot);
            m_shotThumbnails[shot] = thumbnail;
        }
    }
    if (sequence && sequence->GetFirstShot() == shot) {
        ForgetSequenceThumbnail(sequence);
    }
    if (m_renderer) {
        if (Icon2D* label = m_renderer->CreateTextIcon(shot->name.c_str(), kLabelFontSize, kShotLabelWidth,
                                                       kLabelHeight)) {
            ForgetIcon(m_shotLabels, shot);
            m_shotLabels[shot] = label;
        }
    }
    ForgetSequenceLabel(sequence);
    Invalidate();
}

namespace {
Icon2D* lookup(const std::map<const void*, Icon2D*>& cache, const void* key)
{
    const auto it = cache.find(key);
    return it == cache.end() ? nullptr : it->second;
}
} // namespace

Icon2D* Storyboard::GetShotThumbnail(const Shot* shot) const
{
    return lookup(m_shotThumbnails, shot);
}

Icon2D* Storyboard::GetShotLabel(const Shot* shot) const
{
    return lookup(m_shotLabels, shot);
}

Icon2D* Storyboard::GetSequenceThumbnail(const Sequence* sequence) const
{
    return lookup(m_sequenceThumbnails, sequence);
}

Icon2D* Storyboard::GetSequenceLabel(const Sequence* sequence) const
{
    return lookup(m_sequenceLabels, sequence);
}

Sequence* Storyboard::GetSelectedSequence(const StoryboardModel* model) const
{
    const auto it = m_selectedSequence.find(model);
    return it == m_selectedSequence.end() ? nullptr : it->second;
}

Shot* Storyboard::GetSelectedShot(const Sequence* sequence) const
{
    const auto it = m_selectedShot.find(sequence);
    return it == m_selectedShot.end() ? nullptr : it->second;
}

ResourceIcon2D* Storyboard::GetIcon(int id) const
{
    if (id < kFirstIconId || id > kLastIconId) {
        return nullptr;
    }
    return m_icons[std::size_t(id - kFirstIconId)].get();
}

void Storyboard::NameNewSequence(StoryboardModel* model, Sequence* sequence)
{
    if (!sequence) {
        return;
    }
    const std::wstring pattern =
        m_renderer ? m_renderer->GetResourcePath(kSequenceNameString) : std::wstring();
    const std::size_t count = model ? model->GetSequenceCount() : 0;
    sequence->name = freeName(pattern, L"Sequence #%d", count, [model](const std::wstring& name) {
        return model && model->FindSequence(name) != nullptr;
    });
}

void Storyboard::NameNewShot(Sequence* sequence, Shot* shot)
{
    if (!shot) {
        return;
    }
    const std::wstring pattern = m_renderer ? m_renderer->GetResourcePath(kShotNameString) : std::wstring();
    const std::size_t count = sequence ? sequence->GetShotCount() : 0;
    shot->name = freeName(pattern, L"Shot #%d", count, [sequence](const std::wstring& name) {
        return sequence && sequence->FindShot(name) != nullptr;
    });
}

Shot* Storyboard::GetEditedShot() const
{
    return m_shotEditor ? m_shotEditor->GetShot() : nullptr;
}

void Storyboard::CloseShotEditor()
{
    if (m_shotEditor) {
        m_shotEditor->SetShot(nullptr, nullptr, false, false);
    }
}

} // namespace Vireo
