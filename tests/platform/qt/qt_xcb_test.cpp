// The Qt backend on a real X server, as on a desktop: run by run_under_xvfb.sh with DISPLAY set
// and QT_QPA_PLATFORM unset. The pixels are read back from the X server, not from Qt.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "platform/qt/qt_gui.h"
#include "tests/platform/qt/qt_test_support.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/watchdog.h"

// LeakSanitizer (sanitizer build): on xcb, Qt reaches the session bus through libdbus, which
// keeps a buffer that it never frees. Not ours, and no other allocation is excused.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n";
}

namespace platform::qt {
namespace {

using namespace std::chrono_literals;
using namespace platform::qt::testing;

int gArgc = 1;
char gArg0[] = "platform_qt_xcb_tests";
char* gArgv[] = {gArg0, nullptr};

// What `xwininfo -name title` reports, the X server's own view of the window.
std::string XWinInfo(const std::string& title) {
    std::string output;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(
        popen(("xwininfo -name '" + title + "' 2>&1").c_str(), "r"), pclose);
    if (!pipe) return output;
    char buffer[512];
    while (fgets(buffer, sizeof(buffer), pipe.get()) != nullptr) output += buffer;
    return output;
}

// Sets an environment variable for the object's lifetime.
class TScopedVariable {
public:
    TScopedVariable(const char* name, const std::string& value) : FName(name) {
        if (const char* old = std::getenv(name)) FOld = old;
        setenv(name, value.c_str(), 1);
    }
    ~TScopedVariable() {
        if (FOld) {
            setenv(FName, FOld->c_str(), 1);
        } else {
            unsetenv(FName);
        }
    }
    TScopedVariable(const TScopedVariable&) = delete;
    TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

// As after sudo or with a wrong XAUTHORITY: the server is there but refuses us, which would make
// QApplication abort the process.
TEST(QtOnXServerTest, AServerThatRefusesUsIsNoDisplay) {
    ASSERT_NE(std::getenv("XAUTHORITY"), nullptr) << "run through run_under_xvfb.sh";
    EXPECT_TRUE(DisplayAvailable()) << "with the cookie the server gave";
    testsupport::TempDir home;
    for (const std::string& authority : {home.Path() + "/missing", std::string("/dev/null")}) {
        SCOPED_TRACE(authority);
        TScopedVariable file("XAUTHORITY", authority);
        TScopedVariable user("HOME", home.Path());
        EXPECT_FALSE(DisplayAvailable());
    }
    EXPECT_TRUE(DisplayAvailable());
}

// The X server is another process: the test polls it for what it shows, as long as that takes.
// Nothing is asserted about how long; the watchdog (and ctest's timeout) end a test that hangs.
TEST(QtOnXServerTest, WindowAppearsWithItsLabelAndBandAndClosesTheLoop) {
    testsupport::TWatchdog guard;
    ASSERT_EQ(std::getenv("QT_QPA_PLATFORM"), nullptr) << "run through run_under_xvfb.sh";
    ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "run through run_under_xvfb.sh";
    ASSERT_TRUE(DisplayAvailable());
    auto gui = MakeQtGui(gArgc, gArgv);
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    TScopedGui scoped(*gui);
    gui->SetTitle("Tallyport Data Zipper");

    const TMainWindowLayout layout = UtilityLayout();
    auto window = gui->CreateMainWindow(layout);
    const TColor red{200, 0, 0}, blue{0, 0, 220};
    window->OnPaintGradient = [&](TPixelBuffer& canvas) {
        canvas.FillRect({0, 0, 140, canvas.Height()}, red);
        canvas.FillRect({140, 0, canvas.Width(), canvas.Height()}, blue);
    };
    window->SetGradientVisible(true);
    window->Show();
    QWidget* widget = TopLevel(layout.Caption);
    ASSERT_NE(widget, nullptr);
    while (!widget->windowHandle()->isExposed()) {
        gui->ProcessMessages();
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(widget->windowHandle()->isExposed());
    window->RepaintPanel();

    // The server shows what Qt sent once it has handled the requests: wait for the band.
    QScreen* screen = QGuiApplication::primaryScreen();
    QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    auto grab = [&] {
        return screen->grabWindow(0, origin.x(), origin.y(), 292, 76)
            .toImage()
            .convertToFormat(QImage::Format_RGB888);
    };
    QImage image = grab();
    while (image.size() != QSize(292, 76) || PixelAt(image, 6, 38) != red) {
        gui->ProcessMessages();
        std::this_thread::sleep_for(20ms);
        image = grab();
    }

    std::string info = XWinInfo(layout.Caption);
    EXPECT_NE(info.find("Width: 292\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Height: 76\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Map State: IsViewable"), std::string::npos) << info;

    QPoint offset = QRect(origin, QSize(292, 76)).center() - screen->availableGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << "centred on the desktop";
    ASSERT_EQ(image.size(), QSize(292, 76));
    EXPECT_EQ(PixelAt(image, 6, 38), red);
    EXPECT_EQ(PixelAt(image, 145, 65), red);
    EXPECT_EQ(PixelAt(image, 146, 38), blue);
    EXPECT_EQ(PixelAt(image, 285, 65), blue);
    const TColor face = window->SystemColor(TSystemColor::clBtnFace);
    for (int x : {2, 289}) EXPECT_EQ(PixelAt(image, x, 50), face) << x;
    EXPECT_EQ(PixelAt(image, 150, 72), face);
    TInk ink = FindInk(image, QRect(0, 0, 292, 24), face);
    ASSERT_TRUE(ink.Found());
    EXPECT_LT(Distance(ink.Strongest, window->SystemColor(TSystemColor::clActiveCaption)), 40);
    EXPECT_LE(std::abs((ink.Left + ink.Right) / 2 - 146), 6);
    if (const char* shot = std::getenv("ZIP_QT_SCREENSHOT")) image.save(shot);

    // A box on the X server, answered as a user would, then the close button ends the loop.
    TBoxDriver boxes;
    std::vector<std::string> order;
    boxes.Next([&](QWidget& box) {
        for (QPushButton* button : ButtonsLeftToRight(box)) {
            order.push_back(button->text().toStdString());
        }
        ButtonNamed(box, "Yes")->click();
    });
    int asked = 0;
    window->OnCloseQuery = [&] {
        ++asked;
        return MessageDlg("Abandon collection of files?", TMsgDlgType::mtConfirmation,
                          {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo}) == TModalResult::mrYes;
    };
    gui->StartTimer(50, [&] {
        if (asked == 0) widget->close();
    });
    gui->Run();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(order, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_FALSE(window->Visible());
}

}  // namespace
}  // namespace platform::qt
