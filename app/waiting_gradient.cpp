/*
 * Animates a colour band that sweeps across a control. A suspended worker thread is created with
 * the control; once resumed, every Interval ms it runs AnimationStep on the GUI thread.
 * AnimationStep moves FPosition two pixels at a time, and on each turn re-renders the band for the
 * new direction. Render paints the band into FBitmap, and Paint copies it to FDestRect with
 * background on either side. Property setters re-render and call OnInvalidate only when the
 * rendered band or rectangles depend on what they changed.
 */
#include "app/waiting_gradient.h"

#include <algorithm>
#include <cmath>

namespace tallyport {

namespace {

// The framework's Round: halves go to the even neighbour, as the original drawing did.
int Round(double value) {
    return static_cast<int>(std::nearbyint(value));
}

uint8_t RoundChannel(double value) {
    // Clamps to 0..255 so rounding can never wrap a channel when it is cast to a byte.
    return static_cast<uint8_t>(std::clamp(Round(value), 0, 255));
}

}  // namespace

platform::TColor TControlColor::ToRGB(
    const std::function<platform::TColor(platform::TSystemColor)>& palette) const {
    if (const auto* rgb = std::get_if<platform::TColor>(&FValue)) return *rgb;
    auto system = std::get<platform::TSystemColor>(FValue);
    // With no palette set, theme colours fall back to platform::ClassicColor.
    return palette ? palette(system) : platform::ClassicColor(system);
}

TImageDrawThread::TImageDrawThread(unsigned intervalMs, platform::TClock& clock)
    : TThread(true, clock), FInterval(intervalMs) {}

TImageDrawThread::~TImageDrawThread() {
    Shutdown();
}

void TImageDrawThread::Execute() {
    while (!Terminated()) {
        Sleep(Interval());
        Synchronize([this] {
            // Terminated is checked again here because termination may be requested while this
            // step waits for the GUI thread.
            if (!Terminated() && FCallback) FCallback();
        });
    }
}

TWaitingGradient::TWaitingGradient(platform::TComponent* owner, platform::TClock& clock)
    : TComponent(owner),
      FPosition(-FGradientWidth),
      FThread(std::make_unique<TImageDrawThread>(50, clock)) {
    ResetRects();
    Render();
    // The callback is attached last, after the bitmap and rectangles are ready.
    FThread->SetCallback([this] { AnimationStep(); });
}

TWaitingGradient::~TWaitingGradient() {
    // Detaches the callback before joining, so a step served while the thread shuts down never
    // reaches this half-destroyed object.
    FThread->SetCallback(nullptr);
    FThread.reset();
}

void TWaitingGradient::SetBounds(int left, int top, int width, int height) {
    // The new size is compared before it is clamped, so a move alone neither renders nor
    // invalidates.
    bool resized = width != FWidth || height != FHeight;
    FLeft = left;
    FTop = top;
    FWidth = std::max(width, 0);
    FHeight = std::max(height, 0);
    if (!resized) return;
    ResetRects();
    Render();
    Invalidate();
}

void TWaitingGradient::SetVisible(bool visible) {
    if (visible == FVisible) return;
    FVisible = visible;
    if (OnVisibleChanged) OnVisibleChanged(visible);
}

void TWaitingGradient::SetColor(TControlColor color) {
    if (color == FColor) return;
    FColor = color;
    Invalidate();
}

void TWaitingGradient::SetPalette(TPalette palette) {
    FPalette = std::move(palette);
    Render();
    Invalidate();
}

bool TWaitingGradient::Active() const {
    return !FThread->Suspended();
}

void TWaitingGradient::SetActive(bool active) {
    // While the form is being loaded the request waits for Loaded(), when everything is set.
    if (Loading()) {
        FActivateWhenLoaded = active;
        return;
    }
    if (active) {
        if (!FThread->Suspended()) return;
        FThread->Resume();
        // Only a real resume restarts; activating an animation that already runs leaves the band
        // where it is.
        if (FAlwaysRestart) Restart();
    } else if (!FThread->Suspended()) {
        FThread->Suspend();
    }
}

void TWaitingGradient::SetGradientWidth(int width) {
    if (width <= 0) return;
    FGradientWidth = width;
    FPosition = -width;
    ResetRects();
    Render();
    Invalidate();
}

void TWaitingGradient::SetStartColor(TControlColor color) {
    if (color == FStartColor) return;
    FStartColor = color;
    Render();
    Invalidate();
}

void TWaitingGradient::SetEndColor(TControlColor color) {
    if (color == FEndColor) return;
    FEndColor = color;
    Render();
    Invalidate();
}

void TWaitingGradient::AnimationStep() {
    if (FMovingRight) {
        // With width 100 and band 50, the band climbs from -50 in steps of 2 until its left edge
        // reaches 50. It then turns, re-renders reversed and jumps to 100, and travels left down
        // to 0 before turning back to -50.
        if (FPosition + FGradientWidth < FWidth) {
            FPosition += 2;
        } else {
            FMovingRight = false;
            Render();
            // Render runs after the direction flips so the new leading edge gets EndColor.
            FPosition = FWidth;
        }
    } else if (FPosition > 0) {
        FPosition -= 2;
    } else {
        FMovingRight = true;
        Render();
        FPosition = -FGradientWidth;
    }
    FDestRect = {FPosition, 0, FPosition + FGradientWidth, FHeight};
    Invalidate();
}

void TWaitingGradient::Paint(platform::TPixelBuffer& canvas) const {
    platform::TColor background = FColor.ToRGB(FPalette);
    canvas.FillRect({0, 0, FPosition, FHeight}, background);
    canvas.FillRect({FPosition + FBitmap.Width(), 0, FWidth, FHeight}, background);
    canvas.CopyRect(FDestRect, FBitmap, FSourceRect);
}

void TWaitingGradient::Loaded() {
    Render();
    if (FActivateWhenLoaded) {
        // Cleared before SetActive so the deferred request runs only once.
        FActivateWhenLoaded = false;
        SetActive(true);
    }
}

void TWaitingGradient::Render() {
    // Loaded renders once loading ends, so nothing is lost by skipping here.
    if (Loading()) return;
    // The leading edge always takes EndColor.
    platform::TColor from = (FMovingRight ? FStartColor : FEndColor).ToRGB(FPalette);
    platform::TColor to = (FMovingRight ? FEndColor : FStartColor).ToRGB(FPalette);

    FBitmap.Resize(FGradientWidth, FHeight);
    // A control narrower than the band gets fewer, wider colour steps. A band of 50 in a control
    // of 25 gives 25 steps with bandStep 2.0, and step i fills x 2i to 2i+2.
    int steps = std::min(FGradientWidth, FWidth);
    if (steps < 1) return;
    double redStep = (to.R - from.R) / static_cast<double>(steps);
    double greenStep = (to.G - from.G) / static_cast<double>(steps);
    double blueStep = (to.B - from.B) / static_cast<double>(steps);
    double bandStep = FGradientWidth / static_cast<double>(steps);
    for (int i = 0; i < steps; ++i) {
        platform::TColor color{RoundChannel(from.R + i * redStep),
                               RoundChannel(from.G + i * greenStep),
                               RoundChannel(from.B + i * blueStep)};
        // Each step ends at the rounded x where the next begins, so the steps leave no gaps.
        FBitmap.FillRect({Round(i * bandStep), 0, Round((i + 1) * bandStep), FHeight}, color);
    }
}

// The destination follows the band's position, so that a paint before the next step already
// shows the band where it is.
void TWaitingGradient::ResetRects() {
    FSourceRect = {0, 0, FGradientWidth, FHeight};
    FDestRect = {FPosition, 0, FPosition + FGradientWidth, FHeight};
}

void TWaitingGradient::Restart() {
    FPosition = -FGradientWidth;
    ResetRects();
    Render();
    Invalidate();
}

void TWaitingGradient::Invalidate() {
    if (OnInvalidate) OnInvalidate();
}

}  // namespace tallyport
