#pragma once
// The record of camera views the user has been to, with thumbnails, and the strip through which
// the user browses them. Navigations report their start (LeaveView) and end (EnterView); the
// history keeps the current entry up to date, appends an entry when a navigation ends after the
// user stepped back, trims the oldest entries beyond maxCount, and tells its listeners about every
// change. While browsing, dragging over the strip selects an entry and weights its neighbours;
// BlendedPose turns the weights into one camera between them.
//
// The host, renderer and listeners are not owned. Thumbnails are owned by the history and made
// and released through the renderer.

#include "VireoYMR/Core/History/ViewRecord.h"
#include "VireoYMR/Core/Math/Point2D.h"
#include "VireoYMR/VireoYMRExport.h"

#include <cstdint>
#include <set>
#include <vector>

namespace Vireo {

class Icon2D;
class NavigationHost;
class Renderer;
class ViewHistoryListener;

class VIREO_YMR_EXPORT ViewHistory
{
public:
    ViewHistory();
    // Releases the thumbnails.
    virtual ~ViewHistory();
    ViewHistory(const ViewHistory&) = delete;
    ViewHistory& operator=(const ViewHistory&) = delete;

    void SetHost(NavigationHost* host) { m_host = host; }
    void SetRenderer(Renderer* renderer) { m_renderer = renderer; }
    void SetViewportSize(int width, int height);
    void SetSpacing(float spacing) { m_spacing = spacing; }
    // Resizes every entry's rectangle and thumbnail.
    void SetThumbnailSize(float size);
    float GetThumbnailSize() const { return m_thumbnailSize; }
    void SetSnapToEntries(bool on) { m_snapToEntries = on; }
    void SetEnabled(bool on) { m_enabled = on; }
    // The most entries kept (0: no limit); lowering it removes the oldest entries beyond it.
    void SetMaxCount(uint32_t n);
    uint32_t GetMaxCount() const { return m_maxCount; }
    bool IsBrowsing() const { return m_browsing; }
    bool IsEnabled() const { return m_enabled; }
    bool IsSnapped() const { return m_snapped; }
    // The host says the history must not keep the pose as a view.
    bool IsExcluded(const CameraPose& pose) const;
    int GetCount() const { return int(m_records.size()); }
    // -1 when empty.
    int GetCurrentIndex() const;
    int GetPendingIndex() const { return m_pending; }
    bool GetPose(int index, CameraPose& out) const;
    Icon2D* GetThumbnail(int index) const;
    double GetWeight(int index) const;
    const Rect& GetRect(int index) const;
    bool GetCurrentPose(CameraPose& out) const;
    const Point2D& GetAnchor() const { return m_anchor; }
    // False for null; listeners are not owned.
    bool AddListener(ViewHistoryListener* listener);
    void RemoveListener(ViewHistoryListener* listener) { m_listeners.erase(listener); }

    // Gives the entry the icon (not null), sized to the thumbnail size; the old one is released.
    bool SetThumbnail(int index, Icon2D* icon);
    // Appends an entry (the history takes the icon, which may be null) after trimming to
    // maxCount, and makes it current; returns its index.
    int Add(const CameraPose& pose, Icon2D* icon);
    // Replaces entry index after removing every newer one (an index out of range appends). A
    // pose that shows the same view as the entry only clears its weight. Returns 1, or Add's
    // result.
    int SetAt(int index, const CameraPose& pose);
    // Replaces the current entry when it is the last one; false when there is none, when the
    // current entry is not the last or when the host excludes the pose.
    bool UpdateCurrent(const CameraPose& pose);
    // SetAt on the current entry; false when empty, browsing or excluded.
    bool Record(const CameraPose& pose);
    // A navigation ended at pose.
    bool EnterView(const CameraPose& pose);
    // A navigation starts from pose.
    bool LeaveView(const CameraPose& pose);
    bool Back();
    bool Forward();
    bool GoTo(int index);
    // Removes the k oldest entries; returns how many went.
    int RemoveOldest(int k);
    void Clear();
    // Makes a thumbnail for every entry without one (needs a renderer).
    void CreateThumbnails();

    // Shows the strip with the current entry at point p; the pose refreshes a current last entry.
    void BeginBrowse(const Point2D& p, const CameraPose& pose);
    void Drag(const Point2D& p);
    // The entry selected by the drag becomes current.
    void EndBrowse();
    // Draws the strip while browsing.
    void Draw(const CameraPose& pose);
    // The camera between the weighted entries: with orientation blending on and two weighted
    // entries, their orientations are blended spherically; otherwise every value is the weighted
    // sum. False when empty.
    bool BlendedPose(CameraPose& out) const;

    // Process-wide: blend the orientations of two neighbouring entries (on by default).
    static void SetOrientationBlending(bool on);
    static bool IsOrientationBlending();

private:
    void ReleaseThumbnail(ViewRecord& record);
    void EraseRecord(int index);
    bool SameView(const CameraPose& a, const CameraPose& b) const;
    double StripUnit() const { return double(m_thumbnailSize) + double(m_spacing); }
    bool BlendTwo(CameraPose& out) const;

    std::vector<ViewRecord> m_records;
    float m_thumbnailSize = 64.0f;
    float m_spacing = 8.0f;
    uint32_t m_maxCount = 100;
    bool m_snapToEntries = true;
    int m_current = 0;
    int m_pending = 0;
    bool m_browsing = false;
    Point2D m_dragPoint;
    Point2D m_anchor;
    double m_stripLeft = 0.0;
    double m_stripTop = 0.0;
    double m_stripRight = 0.0;
    double m_stripBottom = 0.0;
    Point2D m_pressPoint;
    Point2D m_dragOffset;
    Point2D m_pendingMove;
    Point2D m_scroll;
    bool m_snapped = false;
    bool m_dirty = false;
    bool m_enabled = true;
    bool m_entered = false;
    CameraPose m_pendingPose;
    int m_viewportWidth = 0;
    int m_viewportHeight = 0;
    NavigationHost* m_host = nullptr;
    Renderer* m_renderer = nullptr;
    std::set<ViewHistoryListener*> m_listeners;
};

} // namespace Vireo
