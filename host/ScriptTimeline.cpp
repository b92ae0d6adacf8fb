/*
 * Lets scripts add, count, name and remove the storyboards of the active document. addStoryboard
 * turns one options object into a storyboard of a single shot along recorded camera keys, with
 * optional captions and a fade. The helpers check the options while they build, and the first
 * problem leaves them as a TimelineOptionsError, which addStoryboard turns into a script
 * TypeError. The timeline receives the storyboard only when it is complete, so refused options
 * leave it unchanged. The active document is looked up anew in every call and never kept.
 */
#include "host/ScriptTimeline.h"

#include "core_api/Data/CoreCityModel.h"

#include "VireoYMR/Core/Storyboard/Sequence.h"
#include "VireoYMR/Core/Storyboard/Shot.h"
#include "YMR_Core/GlobeTransforms.h"
#include "YMR_Core/StringUtils.h"
#include "YMR_Data/Database.h"
#include "YMR_Framework/KvoApplication.h"
#include "YMR_Framework/KvoDocument.h"
#include "YMR_Framework/ModelCity.h"
#include "YMR_Timeliner/TimelineModel.h"
#include "YMR_Visualization/RGXGraphicsContext.h"

#include <QRegularExpression>
#include <QScriptContext>
#include <QScriptValueIterator>

#include <cmath>
#include <memory>
#include <vector>

namespace ymr::host {

namespace {

// Carries the message of a refused option up to addStoryboard, the one place that catches it. A
// helper that can refuse must therefore be called from inside that try block.
struct TimelineOptionsError
{
    QString message;
};

// Never returns, so code after a call may rely on the tested condition. The message reads like
// "addStoryboard.fade.seconds: must be a number".
[[noreturn]] void refuse(const QString& where, const QString& what)
{
    throw TimelineOptionsError{where + QStringLiteral(": ") + what};
}

// Reads one object of a storyboard's options; every key must be known, every value of its type.
class OptionsObject
{
public:
    // Arrays and functions are objects to the script engine too, so they are ruled out by name.
    // Checking the keys here means that a misspelt one, such as "camera" for "cameras", is refused
    // and not silently ignored.
    OptionsObject(const QScriptValue& value, const QString& where, const QStringList& keys)
        : m_value(value), m_where(where)
    {
        if (!value.isObject() || value.isArray() || value.isFunction()) {
            refuse(where, QStringLiteral("must be an object"));
        }
        QScriptValueIterator it(value);
        while (it.hasNext()) {
            it.next();
            if (!keys.contains(it.name())) {
                refuse(where,
                       QStringLiteral("unknown key \"%1\" (known: %2)").arg(it.name(), keys.join(", ")));
            }
        }
    }

    // The path of a key for error messages: "addStoryboard.fade" and "seconds" give
    // "addStoryboard.fade.seconds".
    QString where(const QString& key) const { return m_where + QLatin1Char('.') + key; }
    // An undefined value counts as left out, but null counts as given, so {name: null} is refused
    // for its type and gets no fallback.
    bool has(const QString& key) const
    {
        const QScriptValue v = m_value.property(key);
        return v.isValid() && !v.isUndefined();
    }
    QScriptValue value(const QString& key) const { return m_value.property(key); }

    // The fallback is returned as it is; only a given value goes through the checks. A caller
    // whose fallback could be out of range has to rule that out itself.
    double number(const QString& key, double fallback, bool nonNegative = true) const
    {
        if (!has(key)) {
            return fallback;
        }
        const QScriptValue v = value(key);
        if (!v.isNumber()) {
            refuse(where(key), QStringLiteral("must be a number"));
        }
        const double n = v.toNumber();
        // NaN and the infinities are numbers to the script engine and pass the test above.
        if (!std::isfinite(n)) {
            refuse(where(key), QStringLiteral("must be a finite number"));
        }
        if (nonNegative && n < 0.0) {
            refuse(where(key), QStringLiteral("must not be negative"));
        }
        return n;
    }
    QString text(const QString& key, const QString& fallback) const
    {
        if (!has(key)) {
            return fallback;
        }
        if (!value(key).isString()) {
            refuse(where(key), QStringLiteral("must be a string"));
        }
        return value(key).toString();
    }
    bool flag(const QString& key) const
    {
        if (!has(key)) {
            return false;
        }
        if (!value(key).isBool()) {
            refuse(where(key), QStringLiteral("must be true or false"));
        }
        return value(key).toBool();
    }
    // An array of n finite numbers.
    std::vector<double> numbers(const QString& key, int n) const
    {
        // There is no fallback: a missing key is not an array and is refused. Optional arrays must
        // be asked for with has first. Negative numbers are let through.
        const QScriptValue v = value(key);
        if (!v.isArray() || v.property(QStringLiteral("length")).toInt32() != n) {
            refuse(where(key), QStringLiteral("must be an array of %1 numbers").arg(n));
        }
        std::vector<double> out;
        for (int i = 0; i < n; ++i) {
            // A hole in the array reads as an invalid value and is refused like any other entry
            // that is not a number.
            const QScriptValue c = v.property(quint32(i));
            if (!c.isNumber() || !std::isfinite(c.toNumber())) {
                refuse(where(key), QStringLiteral("must be an array of %1 finite numbers").arg(n));
            }
            out.push_back(c.toNumber());
        }
        return out;
    }
    // One of the names, as its index.
    int choice(const QString& key, const QStringList& names, int fallback) const
    {
        if (!has(key)) {
            return fallback;
        }
        // The names must match exactly, case included. Callers use the index as an enum or kind
        // value, so the order of the names is part of their meaning.
        const int i = names.indexOf(text(key, QString()));
        if (i < 0) {
            refuse(where(key), QStringLiteral("must be one of %1").arg(names.join(", ")));
        }
        return i;
    }

private:
    QScriptValue m_value;
    QString m_where;
};

// The entries of an array in their order. An empty array is accepted here; whether that is enough
// is for the caller to decide.
std::vector<QScriptValue> arrayOf(const OptionsObject& options, const QString& key)
{
    const QScriptValue v = options.value(key);
    if (!v.isArray()) {
        refuse(options.where(key), QStringLiteral("must be an array"));
    }
    std::vector<QScriptValue> items;
    const quint32 length = v.property(QStringLiteral("length")).toUInt32();
    for (quint32 i = 0; i < length; ++i) {
        items.push_back(v.property(i));
    }
    return items;
}

// Needs at least three numbers; the callers get theirs from numbers(key, 3), which guarantees
// them.
Vireo::Vector3 vectorOf(const std::vector<double>& xyz)
{
    return Vireo::Vector3(xyz[0], xyz[1], xyz[2]);
}

// Model coordinates into the geocentric ones of the document's view, as its camera has them;
// the up direction goes as the point one step along it.
class ToView
{
public:
    // Looks for the database at the document's model first and then at its core model. If neither
    // has one, no transform is made and points pass through unchanged.
    explicit ToView(const kvo::KvoDocument& document)
    {
        const kvo::ModelCity* city = document.GetCityModel();
        kvo::Database* db = city ? city->GetDatabase().get() : nullptr;
        if (!db && city && city->GetCoreCityModel()) {
            db = city->GetCoreCityModel()->Db();
        }
        if (db) {
            m_transform = kvo::GlobeTransforms::CreateTransformToGeocentric(db->GetCoordinateSystem());
        }
    }
    Vireo::Vector3 point(Vireo::Vector3 p) const
    {
        if (m_transform) {
            m_transform->Transform(p.x, p.y, p.z);
        }
        return p;
    }
    // In geocentric coordinates "up" differs from place to place, so a direction can only be
    // converted at a point. At latitude 0 and longitude 0, a model's (0, 0, 1) comes out close to
    // (1, 0, 0). Without a transform, (0, 0, 1) at (10, 20, 30) is (10, 20, 31) - (10, 20, 30),
    // again (0, 0, 1). The result is not brought to length 1.
    Vireo::Vector3 direction(const Vireo::Vector3& at, const Vireo::Vector3& d) const
    {
        return point(at + d) - point(at);
    }

private:
    kvo::ITransformPtr m_transform;
};

// OptionsObject refuses keys that are not in its list, so a new option has to be added to the list
// here as well as read below.
const QStringList kStoryboardKeys = {"name", "duration", "cameras", "captions", "fade"};
const QStringList kCameraKeys = {"time", "eye", "lookAt", "up"};
const QStringList kCaptionKeys = {"text",       "start",         "duration",    "anchor",
                                  "opacity",    "size",          "offset",      "inTransition",
                                  "inDuration", "outTransition", "outDuration", "font"};
const QStringList kFontKeys = {"family", "size", "color", "bold", "italic"};
const QStringList kFadeKeys = {"color", "seconds"};
// In the order of their values.
const QStringList kAnchors = {"topLeft", "top",        "topRight", "left",       "center",
                              "right",   "bottomLeft", "bottom",   "bottomRight"};
// The index is cast to OverlayTransition, so the order here must follow that enum's values.
const QStringList kTransitions = {"none", "fade", "slide"};
// The index becomes the shot's transitionKind: 0 for black, 1 for white. The value 2 stands for no
// fade and so has no name here.
const QStringList kFadeColors = {"black", "white"};

// Reads the camera keys and moves them into the view's coordinates. The result holds at least one
// key, and the times rise strictly; storyboardOf relies on both when it takes the first pose and
// the last time.
std::vector<Vireo::RecordedCameraKey> cameraKeys(const OptionsObject& options, const ToView& toView)
{
    if (!options.has(QStringLiteral("cameras"))) {
        refuse(QStringLiteral("addStoryboard"), QStringLiteral("cameras: at least one camera key is needed"));
    }
    const std::vector<QScriptValue> items = arrayOf(options, QStringLiteral("cameras"));
    if (items.empty()) {
        refuse(options.where(QStringLiteral("cameras")), QStringLiteral("at least one camera key is needed"));
    }
    std::vector<Vireo::RecordedCameraKey> keys;
    for (size_t i = 0; i < items.size(); ++i) {
        const QString where = QStringLiteral("addStoryboard.cameras[%1]").arg(i);
        const OptionsObject key(items[i], where, kCameraKeys);
        // Tested before the values are read, so a missing key is reported as missing, and the
        // fallback of 0 for time below is never used.
        for (const char* required : {"time", "eye", "lookAt"}) {
            if (!key.has(QLatin1String(required))) {
                refuse(where, QStringLiteral("\"%1\" is missing").arg(QLatin1String(required)));
            }
        }
        const double time = key.number(QStringLiteral("time"), 0.0);
        // Equal times are refused too: of keys at 0, 2 and 2 seconds the third one fails. The
        // first key may lie later than 0.
        if (!keys.empty() && time <= keys.back().time) {
            refuse(key.where(QStringLiteral("time")),
                   QStringLiteral("must be later than the key before (%1 s)").arg(keys.back().time));
        }
        const Vireo::Vector3 eye = vectorOf(key.numbers(QStringLiteral("eye"), 3));
        const Vireo::Vector3 lookAt = vectorOf(key.numbers(QStringLiteral("lookAt"), 3));
        // The default up is the model's z axis; like eye and lookAt it is still in model
        // coordinates here.
        const Vireo::Vector3 up = key.has(QStringLiteral("up"))
                                      ? vectorOf(key.numbers(QStringLiteral("up"), 3))
                                      : Vireo::Vector3(0, 0, 1);
        const Vireo::Vector3 view = lookAt - eye;
        if (view.Length() <= 1e-9) {
            refuse(where, QStringLiteral("the camera looks nowhere: eye and lookAt are the same point"));
        }
        // The length of the cross product is |up| * |view| * sin(angle), so dividing out both
        // lengths leaves a test of the angle alone. "<=" also catches an up of zero, where both
        // sides are 0. A camera looking straight down, from (0, 0, 100) to (0, 0, 0), fails with
        // the default up and needs one of its own.
        if (up.Cross(view).Length() <= 1e-9 * up.Length() * view.Length()) {
            refuse(where, QStringLiteral("up must not be zero nor along the view"));
        }
        Vireo::RecordedCameraKey k;
        k.time = time;
        // The checks above work in model coordinates; only a pose that passed them is transformed.
        // up is converted at the eye, where the camera stands.
        k.pose.eye = toView.point(eye);
        k.pose.target = toView.point(lookAt);
        k.pose.up = toView.direction(eye, up);
        k.pose.pivot = k.pose.target;
        keys.push_back(k);
    }
    return keys;
}

// Builds one caption from its options. The storyboard's duration is needed both to limit the start
// and to work out the default duration.
std::shared_ptr<kvo::CaptionModelItem> caption(const QScriptValue& value, size_t i, double storyboardDuration)
{
    const QString where = QStringLiteral("addStoryboard.captions[%1]").arg(i);
    const OptionsObject options(value, where, kCaptionKeys);
    if (!options.has(QStringLiteral("text"))) {
        refuse(where, QStringLiteral("\"text\" is missing"));
    }
    auto item = std::make_shared<kvo::CaptionModelItem>();
    item->text = options.text(QStringLiteral("text"), QString()).toStdWString();
    item->startTime = options.number(QStringLiteral("start"), 0.0);
    // Also protects the default duration below from becoming negative, since number does not check
    // a fallback. In a storyboard of 10 s, a start at 4 gives 6 s and a start at 10 gives 0.
    if (item->startTime > storyboardDuration) {
        refuse(options.where(QStringLiteral("start")),
               QStringLiteral("lies after the storyboard's end (%1 s)").arg(storyboardDuration));
    }
    item->duration = options.number(QStringLiteral("duration"), storyboardDuration - item->startTime);
    item->anchor = static_cast<kvo::WatermarkInfoEnums::Anchor>(
        options.choice(QStringLiteral("anchor"), kAnchors, kvo::WatermarkInfoEnums::Bottom));
    const double opacity = options.number(QStringLiteral("opacity"), 1.0);
    // number has already refused negative values, so only the upper limit is left to test.
    if (opacity > 1.0) {
        refuse(options.where(QStringLiteral("opacity")), QStringLiteral("must lie between 0 and 1"));
    }
    item->opacity = float(opacity);
    // Without a size the item keeps its own. The test for positive values is needed because
    // numbers accepts zero and negative ones; an offset, in contrast, may be negative.
    if (options.has(QStringLiteral("size"))) {
        const std::vector<double> size = options.numbers(QStringLiteral("size"), 2);
        if (size[0] <= 0.0 || size[1] <= 0.0) {
            refuse(options.where(QStringLiteral("size")), QStringLiteral("must be positive"));
        }
        item->size[0] = float(size[0]);
        item->size[1] = float(size[1]);
    }
    if (options.has(QStringLiteral("offset"))) {
        const std::vector<double> offset = options.numbers(QStringLiteral("offset"), 2);
        item->offset[0] = float(offset[0]);
        item->offset[1] = float(offset[1]);
    }
    item->inTransition = static_cast<kvo::OverlayItem::OverlayTransition>(
        options.choice(QStringLiteral("inTransition"), kTransitions, kvo::OverlayItem::None));
    item->inTransitionDuration = options.number(QStringLiteral("inDuration"), 0.0);
    item->outTransition = static_cast<kvo::OverlayItem::OverlayTransition>(
        options.choice(QStringLiteral("outTransition"), kTransitions, kvo::OverlayItem::None));
    item->outTransitionDuration = options.number(QStringLiteral("outDuration"), 0.0);
    // Family, size and colour fall back to the item's own settings, so a font object changes only
    // those it names. Bold and italic have no such fallback and become false when they are left
    // out.
    if (options.has(QStringLiteral("font"))) {
        const OptionsObject font(options.value(QStringLiteral("font")), where + QStringLiteral(".font"),
                                 kFontKeys);
        kvo::TextSettings& settings = item->textSettings;
        settings.fontFamily = font.text(QStringLiteral("family"), settings.fontFamily);
        const double points = font.number(QStringLiteral("size"), settings.pointSize);
        // The floor test refuses fractions: 12.5 is not equal to 12. The item's own point size
        // passes through this test as well when no size is given.
        if (points < 1.0 || points > 400.0 || points != std::floor(points)) {
            refuse(font.where(QStringLiteral("size")),
                   QStringLiteral("must be a whole number of points, 1 to 400"));
        }
        settings.pointSize = int(points);
        settings.color = font.text(QStringLiteral("color"), settings.color);
        // Exactly six hex digits are asked for, so "#fff" and colour names are refused. The item's
        // own colour must have this form too, as it is tested when the options give none.
        if (!QRegularExpression(QStringLiteral("^#[0-9a-fA-F]{6}$")).match(settings.color).hasMatch()) {
            refuse(font.where(QStringLiteral("color")), QStringLiteral("must be \"#rrggbb\""));
        }
        settings.bold = font.flag(QStringLiteral("bold"));
        settings.italic = font.flag(QStringLiteral("italic"));
    }
    return item;
}

// A picture of the document's view from the pose; null without a view.
QImage viewThumbnail(const kvo::KvoDocument& document, const Vireo::CameraPose& pose)
{
    // The pose must already be in the view's coordinates, as the camera keys are after cameraKeys.
    const kvo::KvoView* view = document.GetView();
    kvo::RGXGraphicsContext* context = view ? view->graphicsContext() : nullptr;
    if (!context) {
        return {};
    }
    // A camera of its own: the view's camera tells its listeners of every move.
    kvo::RGXCamera camera;
    // Takes over the view's angle so that the picture shows as much as the view would from that
    // pose.
    camera.setFieldOfView(context->camera().fieldOfView());
    const double eye[3] = {pose.eye.x, pose.eye.y, pose.eye.z};
    const double lookAt[3] = {pose.target.x, pose.target.y, pose.target.z};
    const double up[3] = {pose.up.x, pose.up.y, pose.up.z};
    camera.setViewPoint(eye, lookAt, up);
    return context->screenShot(192, 144, &camera);
}

// Builds the whole storyboard apart from the timeline: name, cameras, duration, fade, captions
// and, last, the picture. Any refusal on the way throws, and what was built so far is freed.
std::unique_ptr<kvo::Storyboard> storyboardOf(const QScriptValue& value, const kvo::KvoDocument& document)
{
    const OptionsObject options(value, QStringLiteral("addStoryboard"), kStoryboardKeys);
    // Trimmed first, so a name of blanks alone is refused like a missing one.
    const QString name = options.text(QStringLiteral("name"), QString()).trimmed();
    if (name.isEmpty()) {
        refuse(QStringLiteral("addStoryboard.name"), QStringLiteral("a storyboard needs a name"));
    }
    const std::vector<Vireo::RecordedCameraKey> keys = cameraKeys(options, ToView(document));
    // The last key's time is the default: keys at 0, 4 and 10 seconds give 10 s. A longer duration
    // is accepted, while 8 would cut off the last key and is refused.
    const double duration = options.number(QStringLiteral("duration"), keys.back().time);
    if (duration < keys.back().time) {
        refuse(options.where(QStringLiteral("duration")),
               QStringLiteral("the last camera key (%1 s) lies after the end").arg(keys.back().time));
    }

    // Held here until the sequence takes it: a refused fade below must not leak it.
    auto shot = std::make_unique<Vireo::Shot>(keys.front().pose);
    shot->type = Vireo::Shot::kTypeRecordedPath;
    shot->name = name.toStdWString();
    shot->duration = duration;
    shot->pauseTime = 0.0;
    shot->recordedKeys = keys;
    shot->transitionKind = 2; // no fade
    if (options.has(QStringLiteral("fade"))) {
        const OptionsObject fade(options.value(QStringLiteral("fade")), options.where(QStringLiteral("fade")),
                                 kFadeKeys);
        if (!fade.has(QStringLiteral("seconds"))) {
            refuse(options.where(QStringLiteral("fade")), QStringLiteral("\"seconds\" is missing"));
        }
        const double seconds = fade.number(QStringLiteral("seconds"), 0.0);
        // Together with the doubling below, this keeps the transition time within the shot: for 10
        // s the limit is 5 s, which makes a transition time of 10 s.
        if (seconds > duration / 2.0) {
            refuse(fade.where(QStringLiteral("seconds")),
                   QStringLiteral("at most half the storyboard's duration (%1 s)").arg(duration / 2.0));
        }
        // A fade without a colour is black, index 0. This replaces the 2 set above.
        shot->transitionKind = fade.choice(QStringLiteral("color"), kFadeColors, 0);
        // A shot fades in over half its transition time.
        shot->transitionTime = 2.0 * seconds;
    }

    auto storyboard = std::make_unique<kvo::Storyboard>(name.toStdWString());
    // Each shot plays for its own duration rather than as a key of one smooth path.
    storyboard->sequence().SetPathMode(0);
    storyboard->sequence().AppendShot(shot.release());
    if (options.has(QStringLiteral("captions"))) {
        const std::vector<QScriptValue> captions = arrayOf(options, QStringLiteral("captions"));
        for (size_t i = 0; i < captions.size(); ++i) {
            // The caption's place in the array goes along for the error messages, which count from
            // 0.
            storyboard->addItem(caption(captions[i], i, duration));
        }
    }
    // Comes after every check, so refused options never cost the rendering of a picture.
    storyboard->setThumbnail(viewThumbnail(document, keys.front().pose));
    return storyboard;
}

// The document the user is working on, or null when there is no application object or no open
// document.
kvo::KvoDocument* activeDocument()
{
    const kvo::KvoApplication* app = kvo::KvoApplication::Instance();
    return app ? app->GetActiveDocument() : nullptr;
}

} // namespace

ScriptTimeline::ScriptTimeline(QObject* parent) : QObject(parent) {}

// Returns the new storyboard's index, or -1 together with a script error.
int ScriptTimeline::addStoryboard(const QScriptValue& options)
{
    kvo::KvoDocument* document = activeDocument();
    if (!document) {
        context()->throwError(QStringLiteral("addStoryboard: no document is open"));
        return -1;
    }
    // The exception must end here, as the Qt code that calls this method is not made for C++
    // exceptions passing through it. storyboardOf finishes before the timeline's addStoryboard
    // starts.
    try {
        const uint64_t index = document->GetTimeline()->addStoryboard(storyboardOf(options, *document));
        return static_cast<int>(index);
    } catch (const TimelineOptionsError& e) {
        context()->throwError(QScriptContext::TypeError, e.message);
        return -1;
    }
}

// Without an open document the count is 0 and no script error is raised.
int ScriptTimeline::count() const
{
    kvo::KvoDocument* document = activeDocument();
    return document ? static_cast<int>(document->GetTimeline()->storyboardCount()) : 0;
}

// The names stand in index order, so a name's position in the list is the index that remove takes.
// Without a document the list is empty.
QStringList ScriptTimeline::names() const
{
    QStringList out;
    kvo::KvoDocument* document = activeDocument();
    const kvo::TimelineModel* timeline = document ? document->GetTimeline() : nullptr;
    for (uint64_t i = 0; timeline && i < timeline->storyboardCount(); ++i) {
        out << QString::fromStdWString(timeline->getStoryboard(i)->getName());
    }
    return out;
}

bool ScriptTimeline::remove(int index)
{
    kvo::KvoDocument* document = activeDocument();
    // A negative index has to be refused before the cast, which would turn -1 into
    // 18446744073709551615. Without a document the answer is false.
    return document && index >= 0 && document->GetTimeline()->removeStoryboard(static_cast<uint64_t>(index));
}

} // namespace ymr::host
