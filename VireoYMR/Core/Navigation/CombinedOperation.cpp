/*
 * Passes gesture calls on to a list of owned children in the order they were added. The base class
 * handles Begin and device motion before the children do. Update is not forwarded here.
 */
#include "VireoYMR/Core/Navigation/CombinedOperation.h"

namespace Vireo {

CombinedOperation::~CombinedOperation()
{
    ClearOperations();
}

void CombinedOperation::Begin(int x, int y, NavigationHost* host)
{
    Operation::Begin(x, y, host);
    for (Operation* child : m_children) {
        if (child) {
            child->Begin(x, y, host);
        }
    }
}

void CombinedOperation::AddDeviceMotion(const Vector3& translation, const Vector3& rotation)
{
    Operation::AddDeviceMotion(translation, rotation);
    for (Operation* child : m_children) {
        if (child) {
            child->AddDeviceMotion(translation, rotation);
        }
    }
}

void CombinedOperation::SetDeviceMode(bool on)
{
    for (Operation* child : m_children) {
        if (child) {
            child->SetDeviceMode(on);
        }
    }
    Operation::SetDeviceMode(on);
}

void CombinedOperation::AddOperation(Operation* operation)
{
    // A child added now gets no replay of earlier Begin or SetDeviceMode calls.
    m_children.push_back(operation);
}

Operation* CombinedOperation::GetOperation(std::size_t index) const
{
    return index < m_children.size() ? m_children[index] : nullptr;
}

void CombinedOperation::ClearOperations()
{
    std::vector<Operation*> children;
    // Empties the member list before deleting, so a child's destructor that reaches this object
    // finds no dangling entries.
    children.swap(m_children);
    for (Operation* child : children) {
        delete child;
    }
}

} // namespace Vireo
