#pragma once
// A storyboard panel with recording doubles attached, and a model of sequences built by the test.

#include "VireoYMR/Core/Path/CameraPath.h"
#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"
#include "VireoYMR/Core/Undo/UndoQueue.h"

#include "support/RecordingCameraController.h"
#include "support/RecordingRenderer.h"
#include "support/RecordingShotEditor.h"
#include "support/VireoPoses.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace ymrtest {

class StoryboardFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.camera = lookAt({0, -10, 0}, {0, 0, 0});
        panel.SetCameraController(&host);
        panel.SetRenderer(&renderer);
        panel.SetShotEditor(&editor);
        panel.SetUndoQueue(&queue);
        panel.SetViewportSize(800, 600);
        panel.Initialize(); // walk icons and tooltip texts from the renderer
        model = new Vireo::StoryboardModel();
        panel.AddModel(model);
        host.calls.clear();
        renderer.calls.clear();
        editor.calls.clear();
    }

    // A sequence named name with one shot per name in shots; outside path mode each shot gets a
    // path of its own, so a test can see by its expiry when the shot is destroyed.
    Vireo::Sequence* sequence(const std::wstring& name, const std::vector<std::wstring>& shots,
                              bool pathMode = false)
    {
        auto* s = new Vireo::Sequence();
        s->name = name;
        s->SetPathMode(pathMode ? Vireo::Sequence::kPathMode : 0);
        for (size_t i = 0; i < shots.size(); ++i) {
            s->AppendShot(shot(shots[i], double(i)));
        }
        return s;
    }
    Vireo::Shot* shot(const std::wstring& name, double x = 0)
    {
        auto* s = new Vireo::Shot(lookAt({x, -10, 0}, {x, 0, 0}));
        s->name = name;
        s->path = std::make_shared<Vireo::CameraPath>();
        return s;
    }
    static std::vector<std::wstring> names(const Vireo::Sequence* s)
    {
        std::vector<std::wstring> out;
        for (size_t i = 0; i < s->GetShotCount(); ++i) {
            out.push_back(s->GetShot(i)->name);
        }
        return out;
    }
    std::vector<std::wstring> sequenceNames() const
    {
        std::vector<std::wstring> out;
        for (size_t i = 0; i < model->GetSequenceCount(); ++i) {
            out.push_back(model->GetSequence(i)->name);
        }
        return out;
    }

    // Declared before the panel: the panel releases its icons through the renderer and its
    // editor must outlive it; the queue goes last since its commands may own what the panel
    // no longer holds.
    Vireo::UndoQueue queue;
    RecordingCameraController host;
    RecordingRenderer renderer;
    RecordingShotEditor editor;
    Vireo::Storyboard panel;
    Vireo::StoryboardModel* model = nullptr; // owned by the panel
};

} // namespace ymrtest
