#pragma once
// Asks the host to run every command's enable rule again: after a change that the rules read
// (the sign-in, the publish state of the active model), as a host does on idle. Callable from any
// thread: off the GUI thread the request is queued to it. Nothing without a host window.

namespace kvo::HostCommands {

void Refresh();

} // namespace kvo::HostCommands
