#pragma once
// One storyboard of a document's timeline: a named camera sequence of the camera library (its
// shots in geocentric coordinates of the 3D view), a thumbnail, and the items shown over it
// (captions). Owns its sequence and items. GUI thread only.

#include "YMR_Timeliner/StoryboardItem.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace Vireo {
class Sequence;
}

namespace kvo {

class TimelineRenderer;

class Storyboard
{
public:
    Storyboard();
    explicit Storyboard(const std::wstring& name);
    ~Storyboard();
    Storyboard(const Storyboard&) = delete;
    Storyboard& operator=(const Storyboard&) = delete;

    const std::wstring& getName() const { return m_name; }
    void setName(const std::wstring& name) { m_name = name; }

    // Never null.
    Vireo::Sequence& sequence() { return *m_sequence; }
    const Vireo::Sequence& sequence() const { return *m_sequence; }
    // No shot: nothing to play.
    bool isEmpty() const;
    // Seconds the camera sequence plays.
    double getDuration() const;

    // Null when the storyboard has none.
    const QImage& getThumbnail() const { return m_thumbnail; }
    void setThumbnail(const QImage& image) { m_thumbnail = image; }

    const std::vector<std::shared_ptr<StoryboardItem>>& getItems() const { return m_items; }
    void addItem(std::shared_ptr<StoryboardItem> item);

    // What the storyboard shows t seconds after its start, into the renderer. Works out every
    // shot's stretch of the clock: for many times, render through a Clock.
    void render(TimelineRenderer& renderer, double t) const;

    // The storyboard's clock worked out once, for rendering it at many times (an export's frames):
    // each shot's start and end, the shot of a time found by binary search. It shows what render
    // shows, as long as the storyboard and its sequence are not changed.
    class Clock
    {
    public:
        explicit Clock(const Storyboard& storyboard);
        void render(TimelineRenderer& renderer, double t) const;

    private:
        const Storyboard& m_storyboard;
        bool m_empty;
        double m_duration;
        bool m_onPath;
        // Where each shot begins and ends on the storyboard's clock.
        std::vector<std::pair<double, double>> m_spans;
        // The latest end up to each shot, NaN from a NaN end on: never decreasing, so that a
        // binary search finds the first shot that has not ended, whatever the ends are.
        std::vector<double> m_endsSoFar;
    };

private:
    std::wstring m_name;
    std::unique_ptr<Vireo::Sequence> m_sequence;
    QImage m_thumbnail;
    std::vector<std::shared_ptr<StoryboardItem>> m_items;
};

} // namespace kvo
