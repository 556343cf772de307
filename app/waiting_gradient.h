// The waiting indicator of the utility's window: a colour band that sweeps back and forth inside
// its control, two pixels per step, driven by a worker thread that hands every step to the GUI
// thread. The drawing is plain C++ over an RGB pixel buffer; the window only copies the control's
// canvas to the screen:
//
//     TWaitingGradient gradient(&form);
//     gradient.SetBounds(6, 38, 280, 28);
//     gradient.SetGradientWidth(32);
//     gradient.OnInvalidate = [&] { window->InvalidateGradient(); };
//     window->OnPaintGradient = [&](platform::TPixelBuffer& canvas) { gradient.Paint(canvas); };
//     gradient.SetActive(true);      // steps every Interval ms while the GUI thread pumps
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <variant>

#include "platform/component.h"
#include "platform/thread.h"
#include "platform/window.h"

namespace tallyport {

// A colour as a control keeps it: a theme colour of the window's palette, or a fixed RGB value.
class TControlColor {
public:
    // Implicit, so that a colour property takes either kind as it is.
    constexpr TControlColor(platform::TSystemColor color) : FValue(color) {}
    constexpr TControlColor(platform::TColor color) : FValue(color) {}

    // The RGB value, theme colours looked up in palette.
    platform::TColor ToRGB(
        const std::function<platform::TColor(platform::TSystemColor)>& palette) const;

    bool operator==(const TControlColor&) const = default;

private:
    std::variant<platform::TSystemColor, platform::TColor> FValue;
};

// The worker thread of a TWaitingGradient: sleeps Interval milliseconds, then runs the callback on
// the GUI thread and waits until it has run, until it is terminated. Created suspended; an
// exception of the callback ends it. It sleeps by `clock` (the steady clock unless a test gives
// its own), which must outlive it.
//
//     TImageDrawThread thread(50);
//     thread.SetCallback([&] { gradient.AnimationStep(); });   // on the GUI thread
//     thread.Resume();
class TImageDrawThread : public platform::TThread {
public:
    explicit TImageDrawThread(unsigned intervalMs = 50,
                              platform::TClock& clock = platform::SteadyClock());
    // Terminates the thread and waits for it, serving its GUI-thread steps meanwhile.
    ~TImageDrawThread() override;

    // Milliseconds between two steps; read by the thread before each sleep.
    unsigned Interval() const { return FInterval.load(); }
    void SetInterval(unsigned intervalMs) { FInterval.store(intervalMs); }

    // The step to run on the GUI thread; an empty function detaches it. Call on the GUI thread.
    void SetCallback(std::function<void()> callback) { FCallback = std::move(callback); }

protected:
    void Execute() override;

private:
    std::atomic<unsigned> FInterval;
    std::function<void()> FCallback;  // touched on the GUI thread only
};

// The animated waiting gradient: a graphic control (no window of its own) that paints through an
// off-screen bitmap holding the rendered band. All of its state belongs to the GUI thread.
class TWaitingGradient : public platform::TComponent {
public:
    using TPalette = std::function<platform::TColor(platform::TSystemColor)>;

    // 100 x 10 at (0, 0), visible, inactive; band 50 pixels from clBtnFace to clBlack. The
    // animation steps by `clock` (see TImageDrawThread).
    explicit TWaitingGradient(platform::TComponent* owner,
                              platform::TClock& clock = platform::SteadyClock());
    // Detaches the step from the thread, then terminates and waits for it, whatever state it is
    // in (never started, suspended, or waiting for the GUI thread).
    ~TWaitingGradient() override;

    std::string ClassName() const override { return "TWaitingGradient"; }

    // --- The control's place and look. ---

    int Left() const { return FLeft; }
    int Top() const { return FTop; }
    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    // Moves and sizes the control; a new size restarts the rectangles and renders the band again.
    void SetBounds(int left, int top, int width, int height);

    // Whether the window shows the control; a change is reported to OnVisibleChanged.
    bool Visible() const { return FVisible; }
    void SetVisible(bool visible);

    // The background beside the band (default clBtnFace).
    TControlColor Color() const { return FColor; }
    void SetColor(TControlColor color);

    // Looks up the theme colours (default: platform::ClassicColor); the bitmap is rendered again.
    void SetPalette(TPalette palette);

    // --- The properties of the gradient. ---

    // Whether the animation runs: the thread is running and not suspended. Setting true resumes
    // the thread and, with AlwaysRestart, restarts the band from the left; false suspends it.
    bool Active() const;
    void SetActive(bool active);

    // Width of the band in pixels (default 50); a value <= 0 is ignored. A new width restarts the
    // band from the left.
    int GradientWidth() const { return FGradientWidth; }
    void SetGradientWidth(int width);

    // The colour at the trailing end of the band (default clBtnFace).
    TControlColor StartColor() const { return FStartColor; }
    void SetStartColor(TControlColor color);

    // The colour at the leading end of the band (default clBlack).
    TControlColor EndColor() const { return FEndColor; }
    void SetEndColor(TControlColor color);

    // Milliseconds between two steps (default 50).
    unsigned Interval() const { return FThread->Interval(); }
    void SetInterval(unsigned intervalMs) { FThread->SetInterval(intervalMs); }

    // Restart the band from the left whenever the animation is activated (default false).
    bool AlwaysRestart() const { return FAlwaysRestart; }
    void SetAlwaysRestart(bool value) { FAlwaysRestart = value; }

    // --- Animation and painting. ---

    // One step of the animation (the thread runs it on the GUI thread): moves the band two
    // pixels; at either end it turns, renders the band for the new direction and jumps just
    // outside the control; then asks for a repaint.
    void AnimationStep();

    // Paints the control into canvas, a buffer of the control's size: the background left and
    // right of the band, and the band.
    void Paint(platform::TPixelBuffer& canvas) const;

    // x of the band's left edge, in control coordinates.
    int Position() const { return FPosition; }
    // True while the band moves right.
    bool MovingRight() const { return FMovingRight; }
    // The rendered band (GradientWidth x Height).
    const platform::TPixelBuffer& Bitmap() const { return FBitmap; }
    // Where the bitmap's source rectangle goes when painting.
    const platform::TRect& DestRect() const { return FDestRect; }

    // The control asks to be painted again (the window then calls Paint).
    std::function<void()> OnInvalidate;
    // Visible changed.
    std::function<void(bool visible)> OnVisibleChanged;

protected:
    // Renders the band and starts the animation when it was activated while loading.
    void Loaded() override;

private:
    // Fills the bitmap with the band's colour steps for the current direction.
    void Render();
    void ResetRects();
    void Restart();
    void Invalidate();

    int FLeft = 0;
    int FTop = 0;
    int FWidth = 100;
    int FHeight = 10;
    bool FVisible = true;
    TControlColor FColor = platform::TSystemColor::clBtnFace;
    TPalette FPalette;

    int FGradientWidth = 50;
    TControlColor FStartColor = platform::TSystemColor::clBtnFace;
    TControlColor FEndColor = platform::TSystemColor::clBlack;
    bool FAlwaysRestart = false;
    bool FActivateWhenLoaded = false;

    int FPosition;
    bool FMovingRight = true;
    platform::TPixelBuffer FBitmap;
    platform::TRect FSourceRect;
    platform::TRect FDestRect;
    std::unique_ptr<TImageDrawThread> FThread;
};

}  // namespace tallyport
