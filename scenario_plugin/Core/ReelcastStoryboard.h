#pragma once
// Questions about the camera library's sequences of a 3D view: from the view's Vireo manager to
// its storyboard panel and the panel's storyboard model. A missing link answers "none": no
// sequences, an empty sequence, an empty name. GUI thread only.

#include <QString>

#include <cstdint>
#include <map>
#include <string>

namespace Vireo {
class Sequence;
class StoryboardModel;
} // namespace Vireo

namespace kvo {

class KvoVireoManager;
class RGXView;

class ReelcastStoryboard
{
public:
    // view may be null.
    explicit ReelcastStoryboard(const RGXView* view);

    uint64_t sequenceCount() const;
    // Not owned; null when there is no such sequence.
    Vireo::Sequence* sequence(uint64_t index) const;
    bool isSequenceEmpty(uint64_t index) const;
    uint64_t shotCount(uint64_t index) const;
    QString sequenceName(uint64_t index) const;
    // The first sequence of exactly that name, or null.
    Vireo::Sequence* findSequence(const std::wstring& name) const;
    bool isSequenceEmpty(const std::wstring& name) const;
    uint64_t shotCount(const std::wstring& name) const;
    // Index to name of every sequence with at least one shot.
    std::map<uint64_t, QString> nonEmptySequences() const;

    KvoVireoManager* vireoManager() const { return m_manager; }

private:
    Vireo::StoryboardModel* model() const;

    KvoVireoManager* m_manager = nullptr;
};

} // namespace kvo
