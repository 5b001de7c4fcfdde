#include "platform/Window.h"

namespace {

// Start of a span of length placed centred in [low, high) and pulled back
// inside it; a span longer than the range starts at low.
int placeInside(int centre, int length, int low, int high)
{
    int start = centre - length / 2;
    if (start + length > high)
        start = high - length;
    if (start < low)
        start = low;
    return start;
}

}  // namespace

WinRect WIN_CenterOnParent(const WinRect& parent, int width, int height, const WinRect& workArea)
{
    const int x = placeInside((parent.left + parent.right) / 2, width, workArea.left, workArea.right);
    const int y = placeInside((parent.top + parent.bottom) / 2, height, workArea.top, workArea.bottom);
    return {x, y, x + width, y + height};
}
