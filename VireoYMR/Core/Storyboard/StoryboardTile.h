#pragma once
// The tiles of the storyboard panel's two strips, as the last layout placed them: a sequence tile
// shows a sequence (null for the add-sequence tile), a shot tile one shot of the expanded
// sequence (null for the add-shot tile). Plain records, copied by value; the icons belong to the
// panel's caches (or, for a drag ghost, to the panel).

#include "VireoYMR/Core/Math/Rect.h"
#include "VireoYMR/VireoYMRExport.h"

namespace Vireo {

class Icon2D;
class Sequence;
class Shot;
class StoryboardModel;

struct VIREO_YMR_EXPORT SequenceTile
{
    Sequence* sequence = nullptr; // the shot strip's tiles: the sequence whose shots they show
    Rect rect;                    // viewport pixels, y downwards
    Icon2D* thumbnail = nullptr;
    Icon2D* label = nullptr;
    StoryboardModel* model = nullptr;
    bool hovered = false; // the pointer is over it, and it is the topmost tile there
    bool selected = false;
    bool playHovered = false;
    bool editHovered = false; // shot tiles only
    bool goToHovered = false;
    bool propertiesHovered = false; // sequence tiles only
    bool isDragGhost = false;       // the copy that follows the pointer during a drag
    bool dropBefore = false;
    bool dropAfter = false;
    bool stackedLeft = false; // compressed into the strip's left or right edge stack
    bool stackedRight = false;
    bool reported = false; // handed to the renderer by ReportHoveredTiles
};

struct VIREO_YMR_EXPORT ShotTile : SequenceTile
{
    Shot* shot = nullptr;
};

} // namespace Vireo
