// Snapshots: what a view shows turned into a new, independent still, with
// the source still's metadata and the values that change (focal length,
// resolution, the bearing and tilt of the view's direction).
#pragma once

struct PanView;
struct Still;

// A new still, owned by the caller, picturing the view without grid lines,
// overlays or status: the inset's size, or with at100 set the size at which
// one still pel at the centre becomes one picture pel (the inset divided by
// the zoom). Null without a view or still, or when any step fails (after
// printing why and freeing what was made).
Still *getPanViewSnapStill(PanView *view, bool at100);
