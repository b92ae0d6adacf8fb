#pragma once
// What a publishing run needs of the host, read on the GUI thread: publishing runs on a worker
// thread while the GUI thread serves queued calls in the host's modal wait, and the host's
// documents and views belong to the GUI thread.

#include "YMR_Core/GeometryBuffer.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvo {

class Database;
class ModelCity;

// Runs work on the GUI thread and returns when it is done: directly when called there (or when
// there is no application object), else as a blocking queued call, which needs the GUI thread to
// run an event loop (the host's modal wait does).
void runOnGuiThread(const std::function<void()>& work);

struct ScenarioHostModel
{
    // The active document's model database; null when no model is open.
    std::shared_ptr<Database> database;
    // The model's resource root ("assets", "Mobile"), ending with "/"; empty when none.
    std::wstring resourceRoot;

    // The active document's model as it is now; call on the GUI thread.
    static ScenarioHostModel active();
    // The same, read on the GUI thread from any thread.
    static ScenarioHostModel gather();
};

// The user's resource libraries (the host setting ScenarioResourceConverter::ResourceLibrariesKey),
// read on the GUI thread from any thread; empty without a host or setting.
std::vector<std::wstring> userResourceLibraries();

// The model's stored boundary or, without one, the rectangle of the extent of its city objects;
// null when it has neither.
std::shared_ptr<GeometryBuffer> modelExtentGeometry(const ModelCity& model);

} // namespace kvo
