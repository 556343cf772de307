/*
 * Supplies the fallback theme colours and implements the RGB pixel buffer that the gradient
 * control paints into. Pixels are stored row by row, three bytes each. Resize sets the size and
 * fills the buffer, FillRect writes clipped rectangles, and Pixel reads one pixel, giving black
 * outside the buffer. CopyRect moves pixels one at a time through Pixel and FillRect, so both
 * buffers' bounds are honoured.
 */
#include "platform/window.h"

#include <algorithm>

namespace platform {

TColor ClassicColor(TSystemColor color) {
    // clWindowText and clBlack fall through to the same black. A value outside the enum's listed
    // ones leaves the switch and gets the default TColor, which is all zeros.
    switch (color) {
        case TSystemColor::clBtnFace:
            return {240, 240, 240};
        case TSystemColor::clBtnHighlight:
            return {255, 255, 255};
        case TSystemColor::clActiveCaption:
            return {0, 84, 227};
        case TSystemColor::clWindowText:
        case TSystemColor::clBlack:
            return {0, 0, 0};
    }
    return {};
}

TPixelBuffer::TPixelBuffer(int width, int height, TColor fill) {
    Resize(width, height, fill);
}

void TPixelBuffer::Resize(int width, int height, TColor fill) {
    // Negative sizes are clamped to 0, so a buffer is at worst empty and every index computed
    // later stays within FBytes.
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
    // The product is computed in size_t so that large sizes cannot overflow int; for example, 292
    // x 76 gives 66,576 bytes.
    FBytes.assign(static_cast<size_t>(FWidth) * static_cast<size_t>(FHeight) * 3, 0);
    FillRect({0, 0, FWidth, FHeight}, fill);
}

TColor TPixelBuffer::Pixel(int x, int y) const {
    // Reads outside the buffer give the default colour instead of indexing past FBytes.
    if (x < 0 || y < 0 || x >= FWidth || y >= FHeight) return {};
    // Row-major index times 3: in a buffer 4 wide, pixel (1, 2) starts at byte (2*4 + 1)*3 = 27.
    size_t at = (static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(x)) * 3;
    return {FBytes[at], FBytes[at + 1], FBytes[at + 2]};
}

void TPixelBuffer::FillRect(const TRect& rect, TColor color) {
    // Clipping to the buffer makes an inverted or fully outside rectangle an empty loop, not an
    // error.
    int left = std::max(rect.Left, 0), right = std::min(rect.Right, FWidth);
    int top = std::max(rect.Top, 0), bottom = std::min(rect.Bottom, FHeight);
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            size_t at =
                (static_cast<size_t>(y) * static_cast<size_t>(FWidth) + static_cast<size_t>(x)) * 3;
            FBytes[at] = color.R;
            FBytes[at + 1] = color.G;
            FBytes[at + 2] = color.B;
        }
    }
}

void TPixelBuffer::CopyRect(const TRect& to, const TPixelBuffer& source, const TRect& from) {
    // Only the overlap of the two sizes is copied; a negative width or height gives no iterations.
    int width = std::min(to.Width(), from.Width());
    int height = std::min(to.Height(), from.Height());
    for (int dy = 0; dy < height; ++dy) {
        for (int dx = 0; dx < width; ++dx) {
            int sx = from.Left + dx, sy = from.Top + dy;
            int tx = to.Left + dx, ty = to.Top + dy;
            // Each pixel is checked against both buffers separately, so a partly outside rectangle
            // still copies the part that lies in both.
            if (sx < 0 || sy < 0 || sx >= source.FWidth || sy >= source.FHeight) continue;
            if (tx < 0 || ty < 0 || tx >= FWidth || ty >= FHeight) continue;
            FillRect({tx, ty, tx + 1, ty + 1}, source.Pixel(sx, sy));
        }
    }
}

}  // namespace platform
