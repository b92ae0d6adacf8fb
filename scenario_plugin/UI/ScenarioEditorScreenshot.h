#pragma once
// The scenario editor's picture for the host's screenshots: an editor on a sample record, named
// "ScenarioEditor". Registered while the plug-in is loaded.

namespace kvo {

class ScenarioEditorScreenshot
{
public:
    static void registerPicture();
    static void unregisterPicture();

private:
    ScenarioEditorScreenshot() = delete;
};

} // namespace kvo
