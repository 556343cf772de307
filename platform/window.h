// The utility's one window as a GUI backend shows it, and the pixel buffer its animated control
// draws into. The window's layout is fixed by TMainWindowLayout; the program's own logic (the job,
// the waiting gradient) is plain C++ that talks to the window only through this interface, so
// it runs and is tested without Qt:
//
//     auto window = platform::Gui().CreateMainWindow(layout);
//     window->OnCloseQuery = [&] { return AskWhetherToClose(); };
//     window->OnPaintGradient = [&](platform::TPixelBuffer& canvas) { gradient.Paint(canvas); };
//     window->Show();
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

struct TColor {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;

    bool operator==(const TColor&) const = default;
};

// The theme colours the window uses, taken from the backend's palette.
enum class TSystemColor { clBtnFace, clBtnHighlight, clActiveCaption, clBlack, clWindowText };

// The colours of the classic Windows theme, which the utility's window was designed in; used
// where no real palette exists (the console) or until a control gets its window's palette.
TColor ClassicColor(TSystemColor color);

struct TRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;   // exclusive
    int Bottom = 0;  // exclusive

    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    bool operator==(const TRect&) const = default;
};

// An RGB image; drawing is clipped to the buffer.
class TPixelBuffer {
public:
    TPixelBuffer() = default;
    TPixelBuffer(int width, int height, TColor fill = {});

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    void Resize(int width, int height, TColor fill = {});

    TColor Pixel(int x, int y) const;
    void FillRect(const TRect& rect, TColor color);
    // Copies the part `from` of source onto `to` of this buffer (same size; clipped).
    void CopyRect(const TRect& to, const TPixelBuffer& source, const TRect& from);

    // Rows top to bottom, 3 bytes (R, G, B) per pixel.
    const std::vector<uint8_t>& Bytes() const { return FBytes; }

private:
    int FWidth = 0;
    int FHeight = 0;
    std::vector<uint8_t> FBytes;
};

// The fixed layout of the utility's window (sizes in pixels).
struct TMainWindowLayout {
    std::string Caption;
    // The client area, fixed: what a standard frame leaves inside an outer 300 x 112.
    int ClientWidth = 292;
    int ClientHeight = 76;
    std::string LabelText;     // bold, centred at the bottom of the label area
    int LabelHeight = 24;      // the label spans the full width at the top
    int LabelFontHeight = 13;  // pixels
    TRect Panel;               // the lowered, bevelled frame of the gradient
    int PanelBevelWidth = 2;
    TRect Gradient;        // the animated control, in window coordinates
    std::string IconFile;  // the program's icon (a PNG); empty: none
};

class TMainWindow {
public:
    virtual ~TMainWindow() = default;

    virtual void Show() = 0;
    // Asks the window to close: OnCloseQuery decides; when it agrees (or is not set) the window
    // closes and OnClose runs. Closing the main window ends the message loop.
    virtual void Close() = 0;
    virtual bool Visible() const = 0;

    // Shows or hides the gradient control.
    virtual void SetGradientVisible(bool visible) = 0;
    // Asks for the gradient to be painted again soon (OnPaintGradient will run).
    virtual void InvalidateGradient() = 0;
    // Paints the panel and the gradient now, before returning.
    virtual void RepaintPanel() = 0;

    // A theme colour of the window's palette.
    virtual TColor SystemColor(TSystemColor color) const = 0;

    // Answers whether the window may close (asked when the user closes it, or on Ctrl+C in a
    // terminal).
    std::function<bool()> OnCloseQuery;
    // The window has closed.
    std::function<void()> OnClose;
    // Draws the gradient control into a buffer of the control's size.
    std::function<void(TPixelBuffer& canvas)> OnPaintGradient;
};

}  // namespace platform
