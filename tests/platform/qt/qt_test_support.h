// Helpers of the Qt backend's tests: the utility's window layout, finding and reading the
// windows that the backend made, and answering modal boxes from inside their own loop.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/window.h"

namespace platform::qt::testing {

// The utility's window: a client area of 292 x 76, the label on top, the panel at (4, 36) with the
// gradient control filling it inside its 2-pixel bevel.
inline TMainWindowLayout UtilityLayout() {
    TMainWindowLayout layout;
    layout.Caption = "Tallyport Data Zipper";
    layout.LabelText = "Please wait while files are zipped...";
    layout.Panel = {4, 36, 4 + 284, 36 + 32};
    layout.Gradient = {6, 38, 6 + 280, 38 + 28};
    return layout;
}

// The visible top-level window with this title, or nullptr.
inline QWidget* TopLevel(const std::string& title) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && widget->windowTitle() == QString::fromStdString(title)) {
            return widget;
        }
    }
    return nullptr;
}

inline TColor PixelAt(const QImage& image, int x, int y) {
    QColor colour = image.pixelColor(x, y);
    return {static_cast<uint8_t>(colour.red()), static_cast<uint8_t>(colour.green()),
            static_cast<uint8_t>(colour.blue())};
}

inline int Distance(TColor a, TColor b) {
    return std::abs(a.R - b.R) + std::abs(a.G - b.G) + std::abs(a.B - b.B);
}

// What the label area of a window image shows: the box around the pixels that differ from the
// background, and the ink pixel that differs most.
struct TInk {
    int Left = 1 << 20, Top = 1 << 20, Right = -1, Bottom = -1;
    TColor Strongest;
    bool Found() const { return Right >= 0; }
};

inline TInk FindInk(const QImage& image, const QRect& area, TColor background) {
    TInk ink;
    int strongest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            TColor pixel = PixelAt(image, x, y);
            int distance = Distance(pixel, background);
            if (distance < 60) continue;  // antialiasing fringe
            ink.Left = std::min(ink.Left, x);
            ink.Right = std::max(ink.Right, x);
            ink.Top = std::min(ink.Top, y);
            ink.Bottom = std::max(ink.Bottom, y);
            if (distance > strongest) {
                strongest = distance;
                ink.Strongest = pixel;
            }
        }
    }
    return ink;
}

// The push buttons of a box from left to right.
inline std::vector<QPushButton*> ButtonsLeftToRight(QWidget& box) {
    auto buttons = box.findChildren<QPushButton*>();
    std::vector<QPushButton*> ordered(buttons.begin(), buttons.end());
    std::sort(ordered.begin(), ordered.end(), [&](QPushButton* a, QPushButton* b) {
        return a->mapTo(&box, QPoint(0, 0)).x() < b->mapTo(&box, QPoint(0, 0)).x();
    });
    return ordered;
}

inline QPushButton* ButtonNamed(QWidget& box, const std::string& caption) {
    for (QPushButton* button : box.findChildren<QPushButton*>()) {
        if (button->text() == QString::fromStdString(caption)) return button;
    }
    return nullptr;
}

// Acts on the next modal box as soon as it is on screen, from inside the box's own loop. A box
// that never came is a failure, found when the next box is announced or the driver goes; one
// left open by `act` is closed, so that a broken test ends.
class TBoxDriver {
public:
    TBoxDriver() {
        FPoll.setInterval(10);
        QObject::connect(&FPoll, &QTimer::timeout, [this] { Poll(); });
    }
    ~TBoxDriver() { ExpectNoneAwaited(); }
    TBoxDriver(const TBoxDriver&) = delete;
    TBoxDriver& operator=(const TBoxDriver&) = delete;

    void Next(std::function<void(QWidget& box)> act) {
        ExpectNoneAwaited();
        FAct = std::move(act);
        FActed = false;
        FPoll.start();
    }

    bool Acted() const { return FActed; }

private:
    void Poll() {
        QWidget* box = QApplication::activeModalWidget();
        if (box != nullptr && box->isVisible()) {
            if (!FActed) {
                FActed = true;
                FAct(*box);
                if (!box->isVisible()) FPoll.stop();
                return;
            }
            ADD_FAILURE() << "the box was left open";
            box->close();
            FPoll.stop();
        }
    }

    // The box announced last came up and was acted on.
    void ExpectNoneAwaited() {
        if (FPoll.isActive() && !FActed) ADD_FAILURE() << "no box came up";
        FPoll.stop();
    }

    QTimer FPoll;
    std::function<void(QWidget&)> FAct;
    bool FActed = false;
};

}  // namespace platform::qt::testing
