/*
 * Keeps a list of camera poses with thumbnails and lets the user step through them or drag across
 * them as a strip. EnterView and LeaveView bracket a navigation: the first refreshes the current
 * entry, the second appends the new pose. BeginBrowse lays the strip out, Drag turns the pointer
 * position into a weight per entry, Draw and BlendedPose use those weights, and EndBrowse makes
 * the strongest entry current. m_pending holds that candidate while m_current stays put, and
 * m_dirty tells BeginBrowse to centre the strip on the current entry instead of resuming the
 * previous scroll.
 */
#include "VireoYMR/Core/History/ViewHistory.h"

#include "VireoYMR/Core/History/ViewHistoryListener.h"
#include "VireoYMR/Core/Math/Quaternion.h"
#include "VireoYMR/Core/Navigation/NavigationHost.h"
#include "VireoYMR/Core/Render/Icon2D.h"
#include "VireoYMR/Core/Render/Renderer.h"
#include "VireoYMR/Core/Render/ResourceIcon2D.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace Vireo {

namespace {

bool g_orientationBlending = true;

// Resource ids of the strip's images.
constexpr int kFrameUnselected = 89;
constexpr int kFrameSelected = 90;
constexpr int kStripBackground = 91;
constexpr int kStripBackgroundSnapped = 92;
constexpr int kPlaceholder = 100;

// Listeners may remove themselves while told; a copy keeps the iteration valid.
template <typename F> void tell(const std::set<ViewHistoryListener*>& listeners, F f)
{
    // A listener that another one removes during the round is still called from the copy, so it
    // must stay alive until tell returns.
    const std::vector<ViewHistoryListener*> copy(listeners.begin(), listeners.end());
    for (ViewHistoryListener* l : copy) {
        f(*l);
    }
}

} // namespace

ViewHistory::ViewHistory() = default;

ViewHistory::~ViewHistory()
{
    for (ViewRecord& r : m_records) {
        ReleaseThumbnail(r);
    }
}

void ViewHistory::SetOrientationBlending(bool on)
{
    g_orientationBlending = on;
}

bool ViewHistory::IsOrientationBlending()
{
    return g_orientationBlending;
}

void ViewHistory::SetViewportSize(int width, int height)
{
    m_viewportWidth = width;
    m_viewportHeight = height;
}

void ViewHistory::ReleaseThumbnail(ViewRecord& record)
{
    if (!record.thumbnail) {
        return;
    }
    if (m_renderer) {
        m_renderer->ReleaseIcon(&record.thumbnail);
    } else {
        // Without a renderer to give it back to, the history frees what it owns itself.
        delete record.thumbnail;
    }
    record.thumbnail = nullptr;
}

void ViewHistory::EraseRecord(int index)
{
    // Listeners hear of the removal while the entry can still be read at this index. Adjusting
    // m_current and m_pending is left to the caller.
    tell(m_listeners, [index](ViewHistoryListener& l) { l.OnRemoved(index); });
    ReleaseThumbnail(m_records[std::size_t(index)]);
    m_records.erase(m_records.begin() + index);
}

bool ViewHistory::IsExcluded(const CameraPose& pose) const
{
    return m_host && m_host->IsPoseExcluded(pose);
}

int ViewHistory::GetCurrentIndex() const
{
    return m_records.empty() ? -1 : m_current;
}

bool ViewHistory::GetPose(int index, CameraPose& out) const
{
    if (index < 0 || index >= GetCount()) {
        return false;
    }
    out = m_records[std::size_t(index)].pose;
    return true;
}

Icon2D* ViewHistory::GetThumbnail(int index) const
{
    return index >= 0 && index < GetCount() ? m_records[std::size_t(index)].thumbnail : nullptr;
}

double ViewHistory::GetWeight(int index) const
{
    return index >= 0 && index < GetCount() ? m_records[std::size_t(index)].weight : 0.0;
}

const Rect& ViewHistory::GetRect(int index) const
{
    // at() throws std::out_of_range for a bad index, where GetThumbnail and GetWeight return null
    // and 0.
    return m_records.at(std::size_t(index)).rect;
}

bool ViewHistory::GetCurrentPose(CameraPose& out) const
{
    return GetPose(GetCurrentIndex(), out);
}

bool ViewHistory::AddListener(ViewHistoryListener* listener)
{
    if (!listener) {
        return false;
    }
    m_listeners.insert(listener);
    return true;
}

void ViewHistory::SetThumbnailSize(float size)
{
    m_thumbnailSize = size;
    for (ViewRecord& r : m_records) {
        r.rect.halfWidth = r.rect.halfHeight = double(size) * 0.5;
        if (r.thumbnail) {
            r.thumbnail->SetSize(size, size);
        }
    }
}

bool ViewHistory::SetThumbnail(int index, Icon2D* icon)
{
    if (index < 0 || index >= GetCount() || !icon) {
        return false;
    }
    ViewRecord& r = m_records[std::size_t(index)];
    // Setting the icon already held must not release it. Any other icon is taken over: the history
    // later releases it, or deletes it when there is no renderer.
    if (r.thumbnail == icon) {
        return true;
    }
    ReleaseThumbnail(r);
    r.thumbnail = icon;
    icon->SetSize(m_thumbnailSize, m_thumbnailSize);
    return true;
}

void ViewHistory::SetMaxCount(uint32_t n)
{
    // 0 means no limit. Raising the limit removes nothing; lowering it from 10 to 4 with 10
    // entries drops the 6 oldest.
    if (n == 0 || (m_maxCount != 0 && n >= m_maxCount)) {
        m_maxCount = n;
        return;
    }
    if (m_records.size() >= n) {
        RemoveOldest(int(m_records.size() - n));
    }
    m_maxCount = n;
}

int ViewHistory::Add(const CameraPose& pose, Icon2D* icon)
{
    // Makes room for the entry to come: with a limit of 5, 5 entries lose 1 and 7 entries lose 3.
    // RemoveOldest refuses while browsing, so the list can exceed the limit for a time.
    if (m_maxCount != 0 && m_records.size() >= m_maxCount) {
        RemoveOldest(int(m_records.size() - m_maxCount + 1));
    }
    ViewRecord r;
    r.pose = pose;
    r.thumbnail = icon;
    r.excluded = IsExcluded(pose);
    m_records.push_back(r);
    m_current = m_pending = GetCount() - 1;
    if (icon) {
        icon->SetSize(m_thumbnailSize, m_thumbnailSize);
    }
    const int index = m_current;
    tell(m_listeners, [index, &pose](ViewHistoryListener& l) { l.OnAdded(index, pose); });
    if (!icon) {
        CreateThumbnails();
    }
    return m_current;
}

// Replaces the entry at index and drops the later ones. Returns 1 in that case, but the new
// entry's index when index is out of range and the pose is appended.
int ViewHistory::SetAt(int index, const CameraPose& pose)
{
    m_dirty = true;
    if (index < 0 || index >= GetCount()) {
        return Add(pose, nullptr);
    }
    // Erasing from the end keeps each reported index valid: with 5 entries and index 2, listeners
    // hear 4, then 3.
    while (GetCount() > index + 1) {
        EraseRecord(GetCount() - 1);
    }
    // The current entry cannot lie beyond the entries that are left.
    if (m_pending > index) {
        m_pending = index;
    }
    if (m_current > index) {
        m_current = index;
        tell(m_listeners, [index](ViewHistoryListener& l) { l.OnCurrentChanged(index); });
    }
    ViewRecord& r = m_records[std::size_t(index)];
    if (m_host && SameView(r.pose, pose)) {
        r.weight = 0.0;
        return 1;
    }
    r.pose = pose;
    ReleaseThumbnail(r);
    if (!IsExcluded(pose)) {
        tell(m_listeners, [index, &pose](ViewHistoryListener& l) { l.OnChanged(index, pose); });
    }
    CreateThumbnails();
    m_records[std::size_t(index)].weight = 0.0;
    return 1;
}

bool ViewHistory::UpdateCurrent(const CameraPose& pose)
{
    if (m_records.empty() || m_current != GetCount() - 1 || IsExcluded(pose)) {
        return false;
    }
    ViewRecord& r = m_records[std::size_t(m_current)];
    if (m_host && SameView(r.pose, pose)) {
        return true;
    }
    r.pose = pose;
    // The empty slot is filled by a later CreateThumbnails call; until then Draw shows the
    // placeholder.
    ReleaseThumbnail(r);
    m_dirty = true;
    const int index = m_current;
    tell(m_listeners, [index, &pose](ViewHistoryListener& l) { l.OnChanged(index, pose); });
    return true;
}

bool ViewHistory::Record(const CameraPose& pose)
{
    if (m_records.empty() || m_browsing || IsExcluded(pose)) {
        return false;
    }
    SetAt(m_current, pose);
    return true;
}

bool ViewHistory::EnterView(const CameraPose& pose)
{
    if (m_browsing) {
        return false;
    }
    if (!m_enabled) {
        // Makes the matching LeaveView return without adding, even if the history is enabled in
        // between.
        m_entered = false;
        return false;
    }
    m_pendingPose = pose;
    // A step back that the user has not confirmed moves on again when a navigation ends.
    if (m_scroll.x < 0.0 && !m_dirty && !m_snapped && m_current < GetCount() - 1) {
        // A negative scroll means the anchor sat between this entry and the next. Stepping forward
        // keeps this entry and lets the pose overwrite the next one.
        ++m_current;
        const int index = m_current;
        tell(m_listeners, [index](ViewHistoryListener& l) { l.OnCurrentChanged(index); });
    }
    SetAt(m_current, pose);
    return true;
}

bool ViewHistory::LeaveView(const CameraPose& pose)
{
    if (m_browsing) {
        return false;
    }
    if (!m_enabled || !m_entered) {
        m_entered = true;
        return false;
    }
    if (m_host && SameView(m_pendingPose, pose)) {
        return true;
    }
    // An excluded pose at the end gives way to the new one; Add then resets m_current and
    // m_pending, which EraseRecord leaves alone.
    if (!m_records.empty() && m_records.back().excluded) {
        EraseRecord(GetCount() - 1);
    }
    Add(pose, nullptr);
    return true;
}

bool ViewHistory::Back()
{
    // The strip was left between this entry and the next, so going back first settles on this
    // entry: the index stays and m_dirty makes the strip centre on it. With current 3 and scroll
    // -20, the first Back stays at 3 and the second goes to 2.
    if (m_scroll.x < 0.0 && !m_dirty) {
        m_dirty = true;
        return true;
    }
    if (m_records.empty() || m_current < 1) {
        return false;
    }
    m_pending = --m_current;
    m_dirty = true;
    const int index = m_current;
    tell(m_listeners, [index](ViewHistoryListener& l) { l.OnCurrentChanged(index); });
    return true;
}

bool ViewHistory::Forward()
{
    if (m_scroll.x > 0.0 && !m_dirty) {
        m_dirty = true;
        return true;
    }
    if (m_records.empty() || m_current >= GetCount() - 1) {
        return false;
    }
    m_pending = ++m_current;
    m_dirty = true;
    const int index = m_current;
    tell(m_listeners, [index](ViewHistoryListener& l) { l.OnCurrentChanged(index); });
    return true;
}

bool ViewHistory::GoTo(int index)
{
    if (m_records.empty() || index < 0 || index >= GetCount() || m_browsing) {
        return false;
    }
    if (index == m_current) {
        return true;
    }
    m_current = m_pending = index;
    m_dirty = true;
    tell(m_listeners, [index](ViewHistoryListener& l) { l.OnCurrentChanged(index); });
    return true;
}

int ViewHistory::RemoveOldest(int k)
{
    if (m_records.empty() || m_browsing || k < 1) {
        return 0;
    }
    if (k >= GetCount()) {
        const int count = GetCount();
        Clear();
        return count;
    }
    for (int i = 0; i < k; ++i) {
        EraseRecord(0);
        // The current pose stays current while older ones go. Once it is itself at index 0, its
        // successor takes over: with 5 entries, current 1 and k 3, the old entry 3 ends up current
        // at index 0.
        if (m_current > 0) {
            --m_current;
            --m_pending;
            const int index = m_current;
            tell(m_listeners, [index](ViewHistoryListener& l) { l.OnCurrentChanged(index); });
        }
    }
    m_dirty = true;
    return k;
}

void ViewHistory::Clear()
{
    for (ViewRecord& r : m_records) {
        ReleaseThumbnail(r);
    }
    m_current = m_pending = 0;
    m_dirty = true;
    m_records.clear();
    tell(m_listeners, [](ViewHistoryListener& l) { l.OnCleared(); });
}

void ViewHistory::CreateThumbnails()
{
    if (!m_renderer) {
        return;
    }
    for (ViewRecord& r : m_records) {
        if (r.thumbnail) {
            continue;
        }
        r.rect.halfWidth = r.rect.halfHeight = double(m_thumbnailSize) * 0.5;
        const int size = int(m_thumbnailSize);
        r.thumbnail = m_renderer->CreateThumbnail(size, size, &r.pose);
        if (r.thumbnail) {
            r.thumbnail->SetSize(m_thumbnailSize, m_thumbnailSize);
        }
    }
}

bool ViewHistory::SameView(const CameraPose& a_, const CameraPose& b_) const
{
    CameraPose a = a_;
    CameraPose b = b_;
    for (CameraPose* p : {&a, &b}) {
        const Vector3 view = p->View();
        // Keeps only the part of up perpendicular to the view, so a lean along the view makes no
        // difference: view (1,0,0) with up (1,0,1) gives (0,0,1).
        p->up = view.Cross(p->up).Cross(view).Normalize();
    }
    if (a.poseFlag != b.poseFlag) {
        return false;
    }
    return m_host->ArePosesSame(a, b);
}

void ViewHistory::BeginBrowse(const Point2D& p, const CameraPose& pose)
{
    m_pending = m_current;
    if (!m_records.empty() && m_current == GetCount() - 1) {
        // Stores the live pose in the newest entry. SetAt also sets m_dirty, so browsing from the
        // newest entry starts centred on it.
        SetAt(m_current, pose);
    }
    if (m_dirty) {
        m_scroll.x = 0.0;
        m_snapped = m_snapToEntries;
    }
    for (int i = 0; i < GetCount(); ++i) {
        ViewRecord& r = m_records[std::size_t(i)];
        // With StripUnit() 100, p.x 500, current 2 and scroll 0, entry 1 sits at 400 and entry 3
        // at 600.
        r.rect.centerX = p.x + StripUnit() * double(i - m_current) + m_scroll.x;
        r.rect.centerY = p.y + m_scroll.y;
        if (r.thumbnail) {
            r.thumbnail->SetCenter(r.rect.centerX, r.rect.centerY);
        }
        if (m_dirty) {
            r.weight = i == m_current ? 1.0 : 0.0;
        }
    }
    m_dirty = false;
    m_browsing = true;
    m_dragPoint = m_pressPoint = m_anchor = p;
    const double m = StripUnit() * 2.0;
    m_stripLeft = m;
    m_stripRight = double(m_viewportWidth) - m;
    // In a viewport narrower than four strip units the margins cross; swapping keeps left below
    // right.
    if (m_stripLeft > m_stripRight) {
        std::swap(m_stripLeft, m_stripRight);
    }
    m_stripTop = m_stripBottom = p.y;
    m_dragOffset = m_pendingMove = Point2D();
    tell(m_listeners, [](ViewHistoryListener& l) { l.OnBrowseStarted(); });
}

void ViewHistory::Drag(const Point2D& p)
{
    if (!m_browsing || m_records.empty()) {
        return;
    }
    const double m = StripUnit() * 2.0;
    const double w = double(m_viewportWidth) - m;
    const Point2D q = p + m_dragOffset;

    // Past the edges of the band the strip itself moves, until its end entry reaches the margin.
    double e = 0.0;
    if (q.x < m_stripLeft) {
        // A negative e moves the strip right, but the first entry must not pass the margin: with
        // q.x 170, left edge 200, margin 200 and the first entry at 190, e is -30, the entry would
        // reach 220, and e shrinks to -10.
        e = q.x - m_stripLeft;
        const double first = m_records.front().rect.centerX - e;
        if (first > m) {
            e += first - m;
            if (e >= 0.0) {
                e = 0.0;
            }
        }
    } else if (q.x > m_stripRight) {
        e = q.x - m_stripRight;
        const double last = m_records.back().rect.centerX - e;
        if (last < w) {
            e += last - w;
            if (e <= 0.0) {
                e = 0.0;
            }
        }
    }
    m_dragPoint.x += e;
    m_stripLeft += e;
    m_stripRight += e;
    // Subtracting the scroll summed up so far holds the anchor at the band's original edge:
    // dragged to 170 past an edge at 200, e is -30 and the anchor is 170 + 30 = 200.
    m_anchor.x = q.x - (m_dragPoint.x - m_pressPoint.x);
    double s = m_pendingMove.x - e;
    m_pendingMove.x = 0.0;
    Point2D d(m_anchor.x, q.y);

    if (m_snapToEntries) {
        // The wider tolerance once snapped prevents flicker at the limit: an entry catches within
        // 4 and lets go beyond 16.
        const double tolerance = m_snapped ? 16.0 : 4.0;
        bool found = false;
        for (const ViewRecord& r : m_records) {
            const double cx = r.rect.centerX + s;
            if (std::fabs(cx - d.x) <= tolerance) {
                const double delta = cx - d.x;
                // A resting strip moves the anchor onto the entry. A scrolling strip moves the
                // entry under the anchor instead, and m_pendingMove gives that shift back on the
                // next Drag.
                if (e == 0.0) {
                    m_anchor.x += delta;
                } else {
                    m_pendingMove.x = delta;
                    s -= delta;
                }
                d.x = r.rect.centerX + s;
                found = true;
                break;
            }
        }
        m_snapped = found;
    }

    double best = -1.0;
    double sum = 0.0;
    const int last = GetCount() - 1;
    for (int k = 0; k <= last; ++k) {
        ViewRecord& r = m_records[std::size_t(k)];
        const Rect probe(r.rect.centerX, r.rect.centerY, m * 0.5, m * 0.5);
        r.rect.centerX += s;
        if (r.thumbnail) {
            r.thumbnail->SetCenter(r.rect.centerX, r.rect.centerY);
        }
        Point2D unit;
        probe.ToUnit(d, unit);
        // The weight falls from 1 at the entry's centre to 0 one strip unit away: on a resting
        // strip, an anchor 30% of the way to the next entry gives 0.7 and 0.3.
        double weight = 1.0 - std::fabs(std::clamp(unit.x, -1.0, 1.0));
        if ((k == 0 && d.x < probe.centerX) || (k == last && d.x > probe.centerX)) {
            weight = 1.0;
        }
        r.weight = weight;
        sum += weight;
        // Strictly greater, so the earlier entry wins a tie; best starts at -1 so that even a
        // weight of 0 picks an entry.
        if (weight > best) {
            best = weight;
            m_pending = k;
            m_scroll.x = r.rect.centerX - d.x;
            if (m_snapToEntries && weight == 1.0) {
                m_scroll.x = 0.0;
                m_snapped = true;
            }
        }
    }
    if (sum > 0.0) {
        for (ViewRecord& r : m_records) {
            r.weight /= sum;
        }
    }
    const double clamped =
        std::clamp(m_anchor.x, m_records.front().rect.centerX, m_records.back().rect.centerX);
    // Moves the overshoot into the offset so that the anchor follows at once when the pointer
    // turns back: with the last entry at 600 and the anchor at 650, the offset drops by 50 and a
    // move 10 back lands at 590.
    m_dragOffset.x += clamped - m_anchor.x;
    m_anchor.x = clamped;
    const int index = m_pending;
    const double weight = m_records[std::size_t(index)].weight;
    tell(m_listeners, [index, weight](ViewHistoryListener& l) { l.OnBrowseMoved(index, weight); });
}

void ViewHistory::EndBrowse()
{
    // Listeners are told before m_browsing drops, so a GoTo or Record they call from
    // OnCurrentChanged is refused.
    if (m_current != m_pending) {
        m_current = m_pending;
        const int index = m_current;
        tell(m_listeners, [index](ViewHistoryListener& l) { l.OnCurrentChanged(index); });
    }
    m_browsing = false;
    tell(m_listeners, [](ViewHistoryListener& l) { l.OnBrowseEnded(); });
}

void ViewHistory::Draw(const CameraPose& pose)
{
    if (!m_browsing || !m_renderer || m_records.empty()) {
        return;
    }
    const double hw = 0.5 * double(m_viewportWidth);
    const double hh = 0.5 * double(m_viewportHeight);
    if (!m_renderer->BeginOverlay(Rect(hw, hh, hw, hh), &pose, 0)) {
        return;
    }
    ResourceIcon2D unselected(kFrameUnselected);
    ResourceIcon2D selected(kFrameSelected);
    ResourceIcon2D background(m_snapped ? kStripBackgroundSnapped : kStripBackground);
    background.SetSize(128.0, 128.0);
    background.SetCenter(m_anchor.x, m_anchor.y);
    m_renderer->DrawIconValue(background);
    for (ViewRecord& r : m_records) {
        if (r.thumbnail) {
            m_renderer->DrawIcon(r.thumbnail);
        } else {
            ResourceIcon2D placeholder(kPlaceholder);
            placeholder.SetRect(r.rect);
            m_renderer->DrawIconValue(placeholder);
        }
        unselected.SetRect(r.rect);
        // The two frames cross-fade: weight 0.7 draws the unselected one at 0.3 and the selected
        // one at 0.7.
        unselected.SetOpacity(1.0 - r.weight);
        m_renderer->DrawIconValue(unselected);
        selected.SetRect(r.rect);
        selected.SetOpacity(r.weight);
        m_renderer->DrawIconValue(selected);
    }
    m_renderer->EndOverlay(GetCount());
}

namespace {

Quaternion orientationOf(const CameraPose& pose)
{
    // Rebuilds right and up from the view so the three axes are perpendicular even if up leans; up
    // must not be parallel to the view, where the cross product is 0.
    const Vector3 f = pose.View().Normalize();
    const Vector3 r = f.Cross(pose.up).Normalize();
    const Vector3 u = r.Cross(f).Normalize();
    Quaternion q = Quaternion::FromAxes(f, r, u);
    q.Normalize();
    return q;
}

void blendScalars(CameraPose& out, const CameraPose& a, double wa, const CameraPose& b, double wb)
{
    out.pivot = a.pivot * wa + b.pivot * wb;
    out.fovLeft = a.fovLeft * wa + b.fovLeft * wb;
    out.fovRight = a.fovRight * wa + b.fovRight * wb;
    out.fovTop = a.fovTop * wa + b.fovTop * wb;
    out.fovBottom = a.fovBottom * wa + b.fovBottom * wb;
    out.viewWidth = a.viewWidth * wa + b.viewWidth * wb;
    out.viewHeight = a.viewHeight * wa + b.viewHeight * wb;
    for (int i = 1; i < 4; ++i) {
        out.params[i] = a.params[i] * wa + b.params[i] * wb;
    }
}

} // namespace

bool ViewHistory::BlendTwo(CameraPose& out) const
{
    int first = -1;
    int weighted = 0;
    for (int i = 0; i < GetCount(); ++i) {
        if (m_records[std::size_t(i)].weight > 0.0) {
            if (first < 0) {
                first = i;
            }
            ++weighted;
        }
    }
    // Nothing is written to out before this check, so BlendedPose can go on with its own sums
    // after a false.
    if (weighted != 2 || first + 1 >= GetCount()) {
        return false;
    }
    const ViewRecord& ra = m_records[std::size_t(first)];
    const ViewRecord& rb = m_records[std::size_t(first + 1)];
    const CameraPose& a = ra.pose;
    const CameraPose& b = rb.pose;
    const double t = rb.weight;
    out.target = a.target * (1.0 - t) + b.target * t;
    Quaternion q = Quaternion::Slerp(t, orientationOf(a), orientationOf(b));
    q.Normalize();
    Vector3 view;
    Vector3 right;
    Vector3 up;
    q.ToAxes(view, right, up);
    // Blending the distance apart from the rotation keeps the eye from cutting the corner: two
    // eyes 10 from the same target and 90 degrees apart stay 10 away halfway, where averaging them
    // would give about 7.1.
    const double distance = (1.0 - t) * a.View().Length() + t * b.View().Length();
    out.eye = out.target - view * distance;
    out.up = up;
    blendScalars(out, a, 1.0 - t, b, t);
    const CameraPose& dominant = rb.weight >= ra.weight ? b : a;
    out.projection = dominant.projection;
    out.poseFlag = dominant.poseFlag;
    return true;
}

bool ViewHistory::BlendedPose(CameraPose& out) const
{
    if (m_records.empty()) {
        return false;
    }
    out = CameraPose();
    out.params[1] = out.params[2] = out.params[3] = 0.0;
    if (g_orientationBlending && BlendTwo(out)) {
        return true;
    }
    int strongest = 0;
    double best = 0.0;
    for (int i = 0; i < GetCount(); ++i) {
        const ViewRecord& r = m_records[std::size_t(i)];
        const double w = r.weight;
        out.eye += r.pose.eye * w;
        out.target += r.pose.target * w;
        out.up += r.pose.up * w;
        CameraPose partial = out;
        blendScalars(partial, out, 1.0, r.pose, w);
        out = partial;
        if (w > best) {
            best = w;
            strongest = i;
        }
    }
    // A projection is chosen rather than averaged, so the strongest entry decides; with all
    // weights 0 that is entry 0.
    out.projection = m_records[std::size_t(strongest)].pose.projection;
    out.poseFlag = m_records[std::size_t(strongest)].pose.poseFlag;
    out.params[0] = -1.0;
    return true;
}

} // namespace Vireo
