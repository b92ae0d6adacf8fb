/*
 * Holds the out-of-line constructor, copy operations and destructor of a plain value record; the
 * arguments are stored as given, with no check of name, commit id or date.
 */
#include "service_plugin/Common/ModelProposalInfo.h"

namespace kvo {

ModelProposalInfo::ModelProposalInfo(const QString& proposalName, const QString& sha1,
                                     const QDateTime& modificationDate)
    : m_proposalName(proposalName), m_sha1(sha1), m_modificationDate(modificationDate)
{
}

ModelProposalInfo::ModelProposalInfo(const ModelProposalInfo& other) = default;
ModelProposalInfo& ModelProposalInfo::operator=(const ModelProposalInfo& other) = default;
ModelProposalInfo::~ModelProposalInfo() = default;

} // namespace kvo
