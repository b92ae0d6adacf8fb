/*
 * Answers queries about a view's camera sequences by walking from the manager to the storyboard
 * and its model anew on each call; only the manager pointer is kept. Lookups by index and by name
 * yield null when a link or the sequence is missing. The queries built on them turn that null into
 * an empty answer, so callers need no checks of their own.
 */
#include "scenario_plugin/Core/ReelcastStoryboard.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Storyboard.h"
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"
#include "YMR_Visualization/KvoVireoManager.h"
#include "YMR_Visualization/RGXView.h"

namespace kvo {

ReelcastStoryboard::ReelcastStoryboard(const RGXView* view) : m_manager(view ? view->vireoManager() : nullptr)
{
}

Vireo::StoryboardModel* ReelcastStoryboard::model() const
{
    Vireo::Storyboard* panel = m_manager ? m_manager->storyboard() : nullptr;
    return panel ? panel->GetModel() : nullptr;
}

uint64_t ReelcastStoryboard::sequenceCount() const
{
    const Vireo::StoryboardModel* m = model();
    return m ? m->GetSequenceCount() : 0;
}

Vireo::Sequence* ReelcastStoryboard::sequence(uint64_t index) const
{
    const Vireo::StoryboardModel* m = model();
    // The bound is tested on the full 64-bit index before the cast, so a narrower size_t cannot
    // wrap a huge index onto an existing sequence. With three sequences, index 3 gives null.
    return m && index < m->GetSequenceCount() ? m->GetSequence(std::size_t(index)) : nullptr;
}

bool ReelcastStoryboard::isSequenceEmpty(uint64_t index) const
{
    const Vireo::Sequence* s = sequence(index);
    return !s || s->IsEmpty();
}

uint64_t ReelcastStoryboard::shotCount(uint64_t index) const
{
    const Vireo::Sequence* s = sequence(index);
    return s ? s->GetShotCount() : 0;
}

QString ReelcastStoryboard::sequenceName(uint64_t index) const
{
    const Vireo::Sequence* s = sequence(index);
    return s ? QString::fromStdWString(s->name) : QString();
}

Vireo::Sequence* ReelcastStoryboard::findSequence(const std::wstring& name) const
{
    const Vireo::StoryboardModel* m = model();
    return m ? m->FindSequence(name) : nullptr;
}

bool ReelcastStoryboard::isSequenceEmpty(const std::wstring& name) const
{
    const Vireo::Sequence* s = findSequence(name);
    return !s || s->IsEmpty();
}

uint64_t ReelcastStoryboard::shotCount(const std::wstring& name) const
{
    const Vireo::Sequence* s = findSequence(name);
    return s ? s->GetShotCount() : 0;
}

std::map<uint64_t, QString> ReelcastStoryboard::nonEmptySequences() const
{
    std::map<uint64_t, QString> out;
    for (uint64_t i = 0; i < sequenceCount(); ++i) {
        if (!isSequenceEmpty(i)) {
            // Keys stay the model's own indexes: if only sequence 1 of three is empty, the map
            // holds 0 and 2.
            out.emplace(i, sequenceName(i));
        }
    }
    return out;
}

} // namespace kvo
