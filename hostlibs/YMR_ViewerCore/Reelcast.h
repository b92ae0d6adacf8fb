#pragma once
// The animated camera tours of a scenario package: sequences of shots, each shot a list of
// camera positions sampled at a fixed frame duration, with captions over the view.
// Coordinates are package coordinates (relative to the package's origin).

#include "YMR_ViewerCore/ViewerTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ymrv {

class JsonNode;

// One sampled camera. fade packs a fade to a colour: bits 31-24 opacity * 255, 23-16 red,
// 15-8 green, 7-0 blue; 0 is no fade.
struct CameraPosition
{
    Vec3f eye;
    Vec3f up;
    Vec3f lookAt;
    uint32_t fade = 0;

    static uint32_t fadeWord(float opacity, unsigned char red, unsigned char green, unsigned char blue);
};

// A text over the view during part of a sequence. anchor and the transitions are the host's
// values, passed through; times in seconds. text is UTF-8 (HTML for the viewer), not escaped.
struct Caption
{
    int anchor = 0;
    float opacity = 1.0f;
    Vec2f size;
    Vec2f offset;
    double startTime = 0.0;
    double duration = 0.0;
    int inTransition = 0;
    double inTransitionDuration = 0.0;
    int outTransition = 0;
    double outTransitionDuration = 0.0;
    std::string text;
};

struct ReelcastShot
{
    std::vector<CameraPosition> cameraPositions;
    float frameDuration = 0.1f; // seconds per position
    std::string name;           // UTF-8
};

struct ReelcastSequence
{
    std::vector<Caption> captions;
    std::vector<ReelcastShot> shots;
    std::string thumbnailPath; // relative to the package's data folder
    std::string name;          // UTF-8
    bool autoplay = false;
};

class ReelcastManager
{
public:
    void addSequence(const ReelcastSequence& sequence) { m_sequences.push_back(sequence); }
    const std::vector<ReelcastSequence>& sequences() const { return m_sequences; }

    // {"Sequences": [{"Name", "Thumbnail", "Autoplay",
    //   "Captions": [{"Text", "Anchor", "Opacity", "Size": [w, h], "Offset": [x, y], "Start",
    //                 "Duration", "InTransition", "InDuration", "OutTransition", "OutDuration"}],
    //   "Shots": [{"Name", "FrameDuration",
    //              "Cameras": [[eye x, y, z, up x, y, z, look-at x, y, z, fade], ...]}]}]}
    void writeToNode(JsonNode& node) const;

private:
    std::vector<ReelcastSequence> m_sequences;
};

} // namespace ymrv
