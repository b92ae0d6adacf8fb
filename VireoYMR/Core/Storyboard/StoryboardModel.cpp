/*
 * Keeps a model's sequences in order and owns them through raw pointers. Append, insert and move
 * hand a sequence to the model, RemoveSequence hands it back to the caller, and DeleteSequence and
 * the destructor free it. Positions are found by comparing pointers, so a lookup takes time in
 * proportion to the list.
 */
#include "VireoYMR/Core/Storyboard/StoryboardModel.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"

#include <algorithm>

namespace Vireo {

StoryboardModel::~StoryboardModel()
{
    for (Sequence* sequence : m_sequences) {
        delete sequence;
    }
}

Sequence* StoryboardModel::GetSequence(std::size_t index) const
{
    return index < m_sequences.size() ? m_sequences[index] : nullptr;
}

std::size_t StoryboardModel::IndexOfSequence(const Sequence* sequence) const
{
    const auto it = std::find(m_sequences.begin(), m_sequences.end(), sequence);
    return it == m_sequences.end() ? npos : std::size_t(it - m_sequences.begin());
}

// The match is exact and case-sensitive; among equal names the first in order wins.
Sequence* StoryboardModel::FindSequence(const std::wstring& sequenceName) const
{
    for (Sequence* sequence : m_sequences) {
        if (sequence && sequence->name == sequenceName) {
            return sequence;
        }
    }
    return nullptr;
}

std::size_t StoryboardModel::AppendSequence(Sequence* sequence)
{
    if (!sequence) {
        return npos;
    }
    m_sequences.push_back(sequence);
    return m_sequences.size() - 1;
}

// An index at or past the end appends. The sequence must not be in the list already, since the
// destructor deletes every entry.
void StoryboardModel::InsertSequence(std::size_t index, Sequence* sequence)
{
    if (!sequence) {
        return;
    }
    if (index >= m_sequences.size()) {
        m_sequences.push_back(sequence);
        return;
    }
    m_sequences.insert(m_sequences.begin() + std::ptrdiff_t(index), sequence);
}

void StoryboardModel::MoveSequence(Sequence* sequence, Sequence* before)
{
    // A sequence moved in front of one that is elsewhere would drop out of the model, owned by
    // nobody: it stays where it is.
    if (!sequence || sequence == before || (before && !ContainsSequence(before))) {
        return;
    }
    // A sequence not yet in this model skips the erase and is simply inserted, so the model takes
    // it over.
    const std::size_t at = IndexOfSequence(sequence);
    if (at != npos) {
        m_sequences.erase(m_sequences.begin() + std::ptrdiff_t(at));
    }
    if (!before) {
        m_sequences.push_back(sequence);
        return;
    }
    // The index is looked up after the erase, which shifts later entries. Moving A before C in A,
    // B, C leaves B, C with C at 1, giving B, A, C; the earlier index 2 would put A last.
    m_sequences.insert(m_sequences.begin() + std::ptrdiff_t(IndexOfSequence(before)), sequence);
}

double StoryboardModel::GetTotalDuration() const
{
    double total = 0.0;
    for (const Sequence* sequence : m_sequences) {
        total += sequence ? sequence->GetDuration() : 0.0;
    }
    return total;
}

Sequence* StoryboardModel::RemoveSequence(Sequence* sequence)
{
    const std::size_t at = IndexOfSequence(sequence);
    if (at == npos) {
        return nullptr;
    }
    m_sequences.erase(m_sequences.begin() + std::ptrdiff_t(at));
    return sequence;
}

// A sequence outside this model is left alone and gives false. StoryboardLayout's selections hold
// raw pointers too, and ForgetSequence is what clears them.
bool StoryboardModel::DeleteSequence(Sequence* sequence)
{
    if (!RemoveSequence(sequence)) {
        return false;
    }
    delete sequence;
    return true;
}

} // namespace Vireo
