/*
 * Wraps the host's listing function so that a failure leaves names empty and error filled.
 */
#include "YMR_Framework/ProposalHandler.h"

#include <QCoreApplication>

namespace kvo {

bool ProposalHandler::GetProposals(QStringList& names, QString& error) const
{
    names.clear();
    error.clear();
    if (!m_lister) {
        error = QCoreApplication::translate("kvo::ProposalHandler", "The model has no version repository.");
        return false;
    }
    if (!m_lister(names, error)) {
        // A failing lister may have added some names already; the caller gets none of them.
        names.clear();
        if (error.isEmpty()) {
            error = QCoreApplication::translate("kvo::ProposalHandler", "The proposals could not be read.");
        }
        return false;
    }
    return true;
}

} // namespace kvo
