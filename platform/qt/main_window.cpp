/*
 * Builds the program's main window from Qt widgets. TQtMainWindow implements TMainWindow and owns
 * a TWindowWidget, which holds a caption label and a bevelled panel with a gradient view inside
 * it. The widgets call back into TQtMainWindow through the private TWindowOwner interface for
 * painting the gradient and for close requests. Those callbacks run the program's handlers inside
 * TQtGui::Shield, while Show, Close and RepaintPanel end with RethrowPending.
 */
#include "platform/qt/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QWidget>

#include "platform/qt/qt_backend.h"

namespace platform::qt {

namespace {

QRect ToQRect(const TRect& rect) {
    return {rect.Left, rect.Top, rect.Width(), rect.Height()};
}

TColor ToColor(const QColor& color) {
    return {static_cast<uint8_t>(color.red()), static_cast<uint8_t>(color.green()),
            static_cast<uint8_t>(color.blue())};
}

// The window's behaviour, which the widgets below call back into.
class TWindowOwner {
public:
    virtual ~TWindowOwner() = default;
    virtual void PaintGradient(TPixelBuffer& canvas) = 0;
    virtual void CloseRequested(QCloseEvent& event) = 0;
};

// Shows the buffer that the owner draws; it covers its whole area itself.
class TGradientView : public QWidget {
public:
    TGradientView(QWidget* parent, TWindowOwner& owner) : QWidget(parent), FOwner(owner) {
        // WA_OpaquePaintEvent lets Qt skip erasing the background, since paintEvent covers every
        // pixel.
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        // A fresh buffer the size of the widget is filled on every paint.
        TPixelBuffer canvas(width(), height());
        FOwner.PaintGradient(canvas);
        // The QImage wraps the buffer's bytes without copying, with a row stride of Width() * 3,
        // so canvas has to stay alive until drawImage returns, as it does within this scope.
        QImage image(canvas.Bytes().data(), canvas.Width(), canvas.Height(), canvas.Width() * 3,
                     QImage::Format_RGB888);
        QPainter painter(this);
        painter.drawImage(0, 0, image);
    }

private:
    TWindowOwner& FOwner;
};

// A lowered bevel: shadow on the top and left edges, highlight on the bottom and right ones,
// each `bevel` pixels wide, as the classic 3-D frame draws it.
class TBevelPanel : public QWidget {
public:
    TBevelPanel(QWidget* parent, int bevel) : QWidget(parent), FBevel(bevel) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const QPalette& colours = palette();
        QColor shadow = colours.color(QPalette::Active, QPalette::Dark);
        QColor light = colours.color(QPalette::Active, QPalette::Light);
        int right = width() - 1, bottom = height() - 1;
        // The window colour is laid down first, and the bevel rings are painted over its edges.
        painter.fillRect(rect(), colours.color(QPalette::Active, QPalette::Window));
        for (int k = 0; k < FBevel; ++k) {
            // In each ring k, shadow covers the top row and left column up to one pixel short of
            // the far corner, and light takes the right column and bottom row in full. So on a
            // 10×10 panel with bevel 1, the corners (9,0) and (0,9) are light.
            painter.fillRect(QRect(QPoint(k, k), QPoint(right - k - 1, k)), shadow);
            painter.fillRect(QRect(QPoint(k, k), QPoint(k, bottom - k - 1)), shadow);
            painter.fillRect(QRect(QPoint(right - k, k), QPoint(right - k, bottom - k)), light);
            painter.fillRect(QRect(QPoint(k, bottom - k), QPoint(right - k, bottom - k)), light);
        }
    }

private:
    int FBevel;
};

class TWindowWidget : public QWidget {
public:
    TWindowWidget(const TMainWindowLayout& layout, TWindowOwner& owner)
        : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                               Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
          FOwner(owner),
          FLabel(this),
          FPanel(this, layout.PanelBevelWidth),
          FGradient(&FPanel, owner) {
        setWindowTitle(QString::fromStdString(layout.Caption));
        if (!layout.IconFile.empty()) {
            // The program's icon, also for the boxes shown while the window is hidden or gone.
            QIcon icon(QString::fromStdString(layout.IconFile));
            setWindowIcon(icon);
            QApplication::setWindowIcon(icon);
        }
        setFixedSize(layout.ClientWidth, layout.ClientHeight);
        QFont windowFont = font();
        // The window font is fixed at 11 pixels, so the layout does not follow the system font
        // size.
        windowFont.setPixelSize(11);
        setFont(windowFont);

        FLabel.setGeometry(0, 0, layout.ClientWidth, layout.LabelHeight);
        FLabel.setAlignment(Qt::AlignHCenter | Qt::AlignBottom);
        FLabel.setTextFormat(Qt::PlainText);
        FLabel.setText(QString::fromStdString(layout.LabelText));
        QFont labelFont = windowFont;
        labelFont.setBold(true);
        labelFont.setPixelSize(layout.LabelFontHeight);
        FLabel.setFont(labelFont);
        QPalette labelColours = FLabel.palette();
        labelColours.setColor(QPalette::WindowText,
                              palette().color(QPalette::Active, QPalette::Highlight));
        FLabel.setPalette(labelColours);

        FPanel.setGeometry(ToQRect(layout.Panel));
        FGradient.setGeometry(
            ToQRect(layout.Gradient).translated(-layout.Panel.Left, -layout.Panel.Top));
        // Hidden until SetGradientVisible shows it.
        FGradient.hide();
    }

    QWidget& Panel() { return FPanel; }
    QWidget& Gradient() { return FGradient; }

protected:
    void closeEvent(QCloseEvent* event) override { FOwner.CloseRequested(*event); }

private:
    TWindowOwner& FOwner;
    QLabel FLabel;
    TBevelPanel FPanel;
    TGradientView FGradient;
};

class TQtMainWindow : public TMainWindow, private TWindowOwner {
public:
    TQtMainWindow(TQtGui& gui, const TMainWindowLayout& layout)
        : FGui(gui), FWidget(layout, *this) {
        FGui.SetMainWidget(&FWidget);
    }

    void Show() override {
        // FPlaced limits centring to the first Show, so a window the user has moved keeps its
        // place when shown again.
        if (!FPlaced) {
            // The client area centred on the desktop: the frame that a window manager adds is
            // not known before the window is shown.
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                FWidget.setGeometry(QStyle::alignedRect(
                    Qt::LeftToRight, Qt::AlignCenter, FWidget.size(), screen->availableGeometry()));
            }
            FPlaced = true;
        }
        FWidget.show();
        FGui.RethrowPending();
    }

    void Close() override {
        FWidget.close();
        FGui.RethrowPending();
    }

    bool Visible() const override { return FWidget.isVisible(); }

    void SetGradientVisible(bool visible) override { FWidget.Gradient().setVisible(visible); }

    void InvalidateGradient() override { FWidget.Gradient().update(); }

    void RepaintPanel() override {
        // The opaque gradient is left out of its parent's repaint unless it is dirty itself.
        FWidget.Gradient().update();
        // repaint() paints before it returns, unlike the queued update().
        FWidget.Panel().repaint();
        FGui.RethrowPending();
    }

    TColor SystemColor(TSystemColor color) const override {
        const QPalette& colours = FWidget.palette();
        auto role = [&](QPalette::ColorRole r) {
            return ToColor(colours.color(QPalette::Active, r));
        };
        // clBlack, and any value not listed, falls through to black.
        switch (color) {
            case TSystemColor::clBtnFace:
                return role(QPalette::Window);
            case TSystemColor::clBtnHighlight:
                return role(QPalette::Light);
            case TSystemColor::clActiveCaption:
                return role(QPalette::Highlight);
            case TSystemColor::clWindowText:
                return role(QPalette::WindowText);
            case TSystemColor::clBlack:
                break;
        }
        return {0, 0, 0};
    }

private:
    void PaintGradient(TPixelBuffer& canvas) override {
        // The buffer starts in the button-face colour, so whatever OnPaintGradient leaves
        // unpainted shows as panel background, and all of it does when no handler is set.
        canvas.FillRect({0, 0, canvas.Width(), canvas.Height()},
                        SystemColor(TSystemColor::clBtnFace));
        FGui.Shield([&] {
            if (OnPaintGradient) OnPaintGradient(canvas);
        });
    }

    void CloseRequested(QCloseEvent& event) override {
        bool allowed = false;  // stays so when OnCloseQuery throws
        // With no OnCloseQuery the close is allowed.
        FGui.Shield([&] { allowed = !OnCloseQuery || OnCloseQuery(); });
        if (!allowed) {
            event.ignore();
            return;
        }
        event.accept();
        FGui.Shield([&] {
            if (OnClose) OnClose();
        });
        // Terminate is reached only after an accepted close and OnClose; an ignored close returns
        // above and leaves the window open.
        FGui.Terminate();
    }

    TQtGui& FGui;
    TWindowWidget FWidget;
    // Whether Show has centred the window yet.
    bool FPlaced = false;
};

}  // namespace

std::unique_ptr<TMainWindow> MakeMainWindow(TQtGui& gui, const TMainWindowLayout& layout) {
    return std::make_unique<TQtMainWindow>(gui, layout);
}

}  // namespace platform::qt
