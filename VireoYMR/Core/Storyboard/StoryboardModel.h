#pragma once
// A storyboard: named sequences, owned by the model.

#include "VireoYMR/VireoYMRExport.h"

#include <cstddef>
#include <string>
#include <vector>

namespace Vireo {

class Sequence;

class VIREO_YMR_EXPORT StoryboardModel
{
public:
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);

    StoryboardModel() = default;
    // Destroys the sequences.
    ~StoryboardModel();
    StoryboardModel(const StoryboardModel&) = delete;
    StoryboardModel& operator=(const StoryboardModel&) = delete;

    std::size_t GetSequenceCount() const { return m_sequences.size(); }
    // Null when out of range.
    Sequence* GetSequence(std::size_t index) const;
    Sequence* GetFirstSequence() const { return GetSequence(0); }
    // npos when absent.
    std::size_t IndexOfSequence(const Sequence* sequence) const;
    bool ContainsSequence(const Sequence* sequence) const { return IndexOfSequence(sequence) != npos; }
    // The first sequence of exactly that name, or null.
    Sequence* FindSequence(const std::wstring& name) const;

    // The sequence operations below refuse a null sequence (changing nothing).
    // Takes ownership and appends; returns the former count, or npos for a null sequence.
    std::size_t AppendSequence(Sequence* sequence);
    // Takes ownership and inserts before index (appends when index is past the end).
    void InsertSequence(std::size_t index, Sequence* sequence);
    // Moves (or inserts) sequence in front of before (null: to the end). A before that is not in
    // the model, or the sequence itself, changes nothing.
    void MoveSequence(Sequence* sequence, Sequence* before);
    // Hands the sequence back to the caller; null when absent.
    Sequence* RemoveSequence(Sequence* sequence);
    // Removes and destroys the sequence; false when absent.
    bool DeleteSequence(Sequence* sequence);

    // Seconds all sequences play, one after the other.
    double GetTotalDuration() const;

    std::wstring name;

private:
    std::vector<Sequence*> m_sequences;
};

} // namespace Vireo
