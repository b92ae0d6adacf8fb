#include "VireoYMR/Core/Storyboard/Storyboard.h"

#include "VireoYMR/Core/History/WalkRecorder.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"
#include "VireoYMR/Core/Render/Icon2D.h"
#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/ShotEditor.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"

namespace Vireo {

namespace {
constexpr float kLabelFontSize = 10.0f;
constexpr int kLabelWidth = 64;
constexpr int kLabelHeight = 16;
} // namespace

Storyboard::Storyboard() = default;

Storyboard::~Storyboard()
{
    delete m_walkRecorder;
    m_walkRecorder = nullptr;
    for (auto* cache : {&m_sequenceThumbnails, &m_sequenceLabels, &m_shotThumbnails, &m_shotLabels}) {
        for (auto& entry : *cache) {
            ReleaseIcon(entry.second);
        }
        cache->clear();
    }
    for (StoryboardModel* model : m_models) {
        delete model;
    }
}

void Storyboard::SetNavigationHost(NavigationHost* host)
{
    m_host = host;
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
    m_shotEditor = editor;
    if (editor) {
        editor->SetStoryboard(this);
    }
}

void Storyboard::SetUndoQueue(UndoQueue* queue)
{
    m_undoQueue = queue;
}

void Storyboard::SetViewportSize(int width, int height)
{
    m_viewportWidth = width;
    m_viewportHeight = height;
}

void Storyboard::SetWalkIcons(Icon2D* banner, Icon2D* spare)
{
    m_walkIcons[0] = banner;
    m_walkIcons[1] = spare;
}

void Storyboard::AddModel(StoryboardModel* model)
{
    if (model) {
        m_models.push_back(model);
    }
}

StoryboardModel* Storyboard::GetModel() const
{
    return m_models.empty() ? nullptr : m_models.front();
}

Sequence* Storyboard::FindSequenceOfShot(const Shot* shot) const
{
    const StoryboardModel* model = GetModel();
    if (!model || !shot) {
        return nullptr;
    }
    for (std::size_t i = 0; i < model->GetSequenceCount(); ++i) {
        Sequence* sequence = model->GetSequence(i);
        if (sequence && sequence->ContainsShot(shot)) {
            return sequence;
        }
    }
    return nullptr;
}

void Storyboard::Invalidate()
{
    ++m_invalidations;
}

void Storyboard::ReleaseIcon(Icon2D*& icon)
{
    if (!icon) {
        return;
    }
    if (m_renderer) {
        m_renderer->ReleaseIcon(&icon);
    } else {
        delete icon;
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
        if (Icon2D* label =
                m_renderer->CreateTextIcon(shot->name.c_str(), kLabelFontSize, kLabelWidth, kLabelHeight)) {
            ForgetIcon(m_shotLabels, shot);
            m_shotLabels[shot] = label;
        }
    }
    ForgetSequenceLabel(sequence);
    Invalidate();
}

Icon2D* Storyboard::GetShotThumbnail(const Shot* shot) const
{
    const auto it = m_shotThumbnails.find(shot);
    return it == m_shotThumbnails.end() ? nullptr : it->second;
}

Icon2D* Storyboard::GetShotLabel(const Shot* shot) const
{
    const auto it = m_shotLabels.find(shot);
    return it == m_shotLabels.end() ? nullptr : it->second;
}

bool Storyboard::EditShot(Shot* shot)
{
    if (m_playing) {
        return false;
    }
    Stop();
    CancelWalkRecording();
    Sequence* sequence = FindSequenceOfShot(shot);
    if (!sequence || !m_shotEditor) {
        return false;
    }
    m_shotEditor->SetShot(sequence, shot, false, false);
    m_shotEditor->Show(0, 0, 0);
    return true;
}

Shot* Storyboard::GetEditedShot() const
{
    return m_shotEditor ? m_shotEditor->GetShot() : nullptr;
}

bool Storyboard::PreviewShot(Shot*, bool)
{
    return false;
}

bool Storyboard::Stop()
{
    if (!m_playing) {
        return false;
    }
    m_playing = false;
    if (m_shotEditor) {
        m_shotEditor->SetPlaying(false);
    }
    return true;
}

bool Storyboard::CanStartWalkRecording() const
{
    if (m_walkRecorder || !m_host || !m_renderer) {
        return false;
    }
    const CameraPose* camera = m_host->GetCamera();
    return camera && !camera->IsParallel() && camera->poseFlag == 0;
}

bool Storyboard::StartWalkRecording()
{
    if (!CanStartWalkRecording()) {
        return false;
    }
    m_walkRecorder = new WalkRecorder(m_host, m_renderer, m_viewHistory, this, m_walkIcons[0], m_walkIcons[1],
                                      m_viewportWidth, m_viewportHeight);
    if (m_shotEditor) {
        m_shotEditor->SetRecording(true);
    }
    return true;
}

bool Storyboard::CancelWalkRecording()
{
    if (!m_walkRecorder) {
        return false;
    }
    delete m_walkRecorder;
    m_walkRecorder = nullptr;
    if (m_shotEditor) {
        m_shotEditor->SetRecording(false);
    }
    return true;
}

void Storyboard::FinishWalkRecording(WalkRecorder* recorder)
{
    if (!recorder || recorder != m_walkRecorder) {
        return;
    }
    m_walkRecorder = nullptr;
    if (m_shotEditor) {
        m_shotEditor->SetRecording(false);
        m_shotEditor->TakeRecording(recorder);
    }
    delete recorder;
}

void Storyboard::Update(bool)
{
    if (m_walkRecorder) {
        m_walkRecorder->Draw();
    }
}

bool Storyboard::OnKeyDown(int key)
{
    return m_walkRecorder ? m_walkRecorder->OnKey(key) : false;
}

} // namespace Vireo
