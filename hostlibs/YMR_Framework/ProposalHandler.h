#pragma once
// The proposals (branches) of a document's model. The host gives the handler the function that
// lists them from the model's repository; without one the document has no proposals to give.
// GUI thread, or the thread that owns the document.

#include <QString>
#include <QStringList>

#include <functional>

namespace kvo {

class ProposalHandler
{
public:
    // Fills names, or returns false with a text saying why not.
    using Lister = std::function<bool(QStringList& names, QString& error)>;

    ProposalHandler() = default;
    explicit ProposalHandler(Lister lister) : m_lister(std::move(lister)) {}

    void SetLister(Lister lister) { m_lister = std::move(lister); }
    // True with the names of the local proposals; false with the reason (names then empty).
    bool GetProposals(QStringList& names, QString& error) const;

private:
    Lister m_lister;
};

} // namespace kvo
