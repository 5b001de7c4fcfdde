// Window placement.
#pragma once

struct WinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

// Rectangle of a width x height window centred over parent, moved back into
// workArea where it would leave it (to the work area's left/top edge when it
// is larger than the work area).
WinRect WIN_CenterOnParent(const WinRect& parent, int width, int height, const WinRect& workArea);
