#pragma once
// Signs a user on and prints what the service holds for that user, through the plug-in's
// managers and operations: the accounts, the groups of each account (with the user's state in
// each) and the models of each group.

#include <QString>

namespace ymrtools {

// Returns 0 when every listing answered, 1 when the sign-on or a listing failed (the reason
// printed to stderr).
int ListSignedInUser(const QString& serviceHost, const QString& login, const QString& password);

} // namespace ymrtools
