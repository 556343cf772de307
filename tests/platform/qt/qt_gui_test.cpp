/*
 * Tests the Qt backend: whether a platform that shows windows can be reached, how the backend
 * picks a platform at start, and how its main window, event loop, timers, calls from worker
 * threads and modal boxes behave. TEnvironment swaps environment variables for each case. Small X
 * servers run by the test on local or TCP sockets answer the connection setup with Success or
 * Failed, judged by a cookie, and WriteXAuthority records cookies for them, so the probe runs
 * without a real display. Every fixture test builds a fresh offscreen backend. Box tests queue an
 * action with Boxes.Next before the call that opens the box, because that call returns only once
 * the box has closed.
 */
#include "platform/qt/qt_gui.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <latch>
#include <map>
#include <optional>
#include <stdexcept>
#include <thread>

#include "platform/qt/display_probe.h"
#include "platform/qt/message_box.h"
#include "tests/platform/qt/qt_test_support.h"
#include "tests/support/temp_prefix.h"
#include "tests/support/watchdog.h"

namespace platform::qt {
namespace {

using namespace std::chrono_literals;
using namespace platform::qt::testing;
using enum TMsgDlgBtn;
using enum TMsgDlgType;
using enum TModalResult;

// Sets or clears environment variables for the object's lifetime (nullopt: unset).
class TEnvironment {
public:
    // Records each variable's value as it was before this object set it, so the destructor can put
    // back exactly that, including unsetting a variable that did not exist; map keys are unique,
    // so each name is saved once.
    explicit TEnvironment(const std::map<std::string, std::optional<std::string>>& values) {
        for (const auto& [name, value] : values) {
            const char* old = std::getenv(name.c_str());
            // nullopt records "was unset". The string is copied now because the pointer that
            // getenv returns may be invalidated by the setenv below.
            FSaved[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
            Set(name, value);
        }
    }
    // Restores in the map's key order; each name has one entry, so the order does not matter.
    ~TEnvironment() {
        for (const auto& [name, value] : FSaved) Set(name, value);
    }
    // Copying is deleted so the saved values are restored once, by one destructor.
    TEnvironment(const TEnvironment&) = delete;
    TEnvironment& operator=(const TEnvironment&) = delete;

private:
    // setenv's last argument 1 overwrites an existing value. An empty string is set as an empty
    // value, not removed, which the "empty values" case relies on.
    static void Set(const std::string& name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name.c_str());
        }
    }

    // Keyed by variable name; holds the value from before this object's change.
    std::map<std::string, std::optional<std::string>> FSaved;
};

// A stand-in for an X server on a listening socket: it reads the connection setup that a client
// sends and answers Success when the client presents `cookie` (any client when it is empty),
// Failed otherwise; a mute one closes the connection without an answer.
class TFakeXServer {
public:
    enum class TKind { Tcp, Local };

    // Any failure throws before the serving thread starts, so no thread is left running when
    // construction fails.
    TFakeXServer(TKind kind, std::string cookie, bool mute = false)
        : FCookie(std::move(cookie)), FMute(mute) {
        // TCP: 127.0.0.1, port 6000 + n (display "127.0.0.1:n"); local: the abstract name a
        // server :n listens on. The first free n of the range.
        for (int n = kind == TKind::Tcp ? 40 : 5900;
             FFd < 0 && n < (kind == TKind::Tcp ? 100 : 6000); ++n) {
            // FNumber is set before n is tried, and the loop condition stops as soon as FFd is
            // valid, so afterwards it holds the number that bound: with 5900 taken and 5901 free
            // it ends as 5901, although ++n has run once more.
            FNumber = n;
            if (kind == TKind::Tcp) {
                sockaddr_in address{};
                address.sin_family = AF_INET;
                address.sin_port = htons(static_cast<uint16_t>(6000 + n));
                address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
                Listen(AF_INET, reinterpret_cast<sockaddr*>(&address), sizeof(address));
            } else {
                std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                // address was value-initialised, so sun_path[0] stays zero, which makes the name
                // abstract; the name is copied after that zero without a terminating one.
                std::memcpy(address.sun_path + 1, name.data(), name.size());
                // The length counts only the leading zero and the name's bytes, since an abstract
                // name is matched on exactly that many bytes; for "/tmp/.X11-unix/X5900" that is
                // the offset plus 1 + 20.
                Listen(AF_UNIX, reinterpret_cast<sockaddr*>(&address),
                       static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size()));
            }
        }
        // Every number in the range was taken or failed to bind.
        if (FFd < 0) throw std::runtime_error("no free place for a fake X server");
        // Serve polls the pipe's read end beside the listening socket; a byte written to it is the
        // signal to stop.
        if (pipe2(FStop, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
        // Started last, once FFd and FStop are set, because Serve reads both from its first pass.
        FThread = std::thread([this] { Serve(); });
    }
    ~TFakeXServer() {
        // Wakes Serve's poll through the pipe; Serve returns on any event there, so join does not
        // wait on a pending connection. The write's result is ignored.
        [[maybe_unused]] ssize_t written = write(FStop[1], "q", 1);
        FThread.join();
        // Closed only after the join, so the serving thread never uses a closed descriptor.
        for (int fd : {FFd, FStop[0], FStop[1]}) close(fd);
    }
    TFakeXServer(const TFakeXServer&) = delete;
    TFakeXServer& operator=(const TFakeXServer&) = delete;

    int Number() const { return FNumber; }

private:
    // Keeps the socket in FFd only when bind and listen both succeed; otherwise closes it and
    // leaves FFd at -1, so the constructor's loop tries the next number.
    void Listen(int family, const sockaddr* address, socklen_t length) {
        int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && bind(fd, address, length) == 0 && listen(fd, 4) == 0) {
            FFd = fd;
        } else if (fd >= 0) {
            close(fd);
        }
    }

    // Loops because read may return fewer bytes than asked; returns false on end of file or an
    // error, and the caller then drops the request.
    static bool ReadAll(int fd, char* buffer, size_t count) {
        while (count > 0) {
            ssize_t n = read(fd, buffer, count);
            if (n <= 0) return false;
            buffer += n;
            count -= static_cast<size_t>(n);
        }
        return true;
    }

    // The cookie that the setup request carries; nothing for a request that is not one.
    static std::optional<std::string> ReadSetup(int fd) {
        // The fixed 12-byte start of an X connection setup request.
        char header[12];
        // Only requests in little-endian byte order, marked by 'l', are parsed; anything else
        // counts as not a setup request.
        if (!ReadAll(fd, header, sizeof(header)) || header[0] != 'l') return std::nullopt;
        // Reads a 16-bit little-endian length from bytes at and at + 1: field(6) is the length of
        // the authorization protocol name, field(8) the length of its data.
        auto field = [&](int at) {
            return static_cast<size_t>(static_cast<uint8_t>(header[at])) |
                   static_cast<size_t>(static_cast<uint8_t>(header[at + 1])) << 8;
        };
        // The name and the data are each padded to a multiple of four bytes: padded(18) is 20,
        // padded(16) is 16, padded(0) is 0.
        auto padded = [](size_t n) { return (n + 3) / 4 * 4; };
        // Reads both padded blocks at once; for the name "MIT-MAGIC-COOKIE-1" and a 16-byte cookie
        // that is 20 + 16 = 36 bytes.
        std::string rest(padded(field(6)) + padded(field(8)), '\0');
        if (!ReadAll(fd, rest.data(), rest.size())) return std::nullopt;
        // The cookie starts after the padded name and keeps its unpadded length. A client that
        // sends no authorization yields an empty string, which only a server with an empty FCookie
        // accepts.
        return rest.substr(padded(field(6)), field(8));
    }

    // Serves one client at a time on its own thread until the stop pipe is readable or poll fails;
    // each connection gets at most one answer and is then closed.
    void Serve() {
        for (;;) {
            pollfd waiting[2] = {{FFd, POLLIN, 0}, {FStop[0], POLLIN, 0}};
            // A timeout of -1 means no timeout: only the pipe or an incoming connection wakes the
            // loop.
            if (poll(waiting, 2, -1) < 0 || waiting[1].revents != 0) return;
            int client = accept4(FFd, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept is retried on the next pass rather than ending the server.
            if (client < 0) continue;
            std::optional<std::string> cookie = ReadSetup(client);
            // A mute server, or a request that is not a setup, gets no answer: the client sees
            // only the connection closing.
            if (cookie && !FMute) {
                // A first byte of 1 means Success and 0 means Failed; the other bytes of the 8
                // stay zero. An empty FCookie admits every client that sent a well-formed setup.
                char answer[8] = {FCookie.empty() || *cookie == FCookie ? '\1' : '\0'};
                [[maybe_unused]] ssize_t written = write(client, answer, sizeof(answer));
            }
            close(client);
        }
    }

    // Compared byte for byte with the data of the setup request; empty accepts all.
    std::string FCookie;
    bool FMute;
    // -1 until Listen succeeds.
    int FFd = -1;
    int FNumber = 0;
    // Serve polls [0]; the destructor writes to [1].
    int FStop[2] = {-1, -1};
    std::thread FThread;
};

// Writes an X authority file with one MIT-MAGIC-COOKIE-1 entry for display `number` of this
// machine (family Local, as clients name a server on a Unix socket or the loopback).
void WriteXAuthority(const std::string& path, int number, const std::string& cookie) {
    // Zeroed, and gethostname is given one byte less than the buffer, so the name stays terminated
    // even if it is truncated.
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    std::string entry;
    // Each field is written as a 16-bit big-endian length followed by its bytes: a 16-byte cookie
    // is preceded by 0x00 0x10.
    auto put = [&](const std::string& field) {
        entry += static_cast<char>(field.size() >> 8);
        entry += static_cast<char>(field.size() & 0xFF);
        entry += field;
    };
    entry += std::string("\x01\x00", 2);  // FamilyLocal, big-endian
    put(host);
    // The display number is stored as decimal text, e.g. 5901 as the four bytes "5901".
    put(std::to_string(number));
    put("MIT-MAGIC-COOKIE-1");
    put(cookie);
    // A temporary stream writes the entry and closes the file at the end of the statement, before
    // any case reads it.
    std::ofstream(path, std::ios::binary) << entry;
}

// Each row sets QT_QPA_PLATFORM, DISPLAY and XAUTHORITY and expects DisplayAvailable to report
// whether a platform that shows windows can be reached; the servers above each give one kind of
// answer, from open through refusing to silent.
TEST(QtDisplayTest, QtIsUsedOnlyWhereAPlatformShowsAWindowThatLetsUsIn) {
    const std::string cookie = "0123456789abcdef";
    TFakeXServer open(TFakeXServer::TKind::Local, "");
    TFakeXServer guarded(TFakeXServer::TKind::Local, cookie);
    TFakeXServer guardedTcp(TFakeXServer::TKind::Tcp, cookie);
    TFakeXServer mute(TFakeXServer::TKind::Local, "", true);
    // Names of the form ":n.0" reach the local server on its abstract socket.
    auto local = [](const TFakeXServer& server) {
        return ":" + std::to_string(server.Number()) + ".0";
    };
    const std::string tcp = "127.0.0.1:" + std::to_string(guardedTcp.Number());

    testsupport::TempDir folder;
    const std::string rightCookie = folder.Path() + "/right",
                      wrongCookie = folder.Path() + "/wrong",
                      otherDisplay = folder.Path() + "/other", missing = folder.Path() + "/none";
    // The right cookie for the guarded local server.
    WriteXAuthority(rightCookie, guarded.Number(), cookie);
    WriteXAuthority(folder.Path() + "/tcp", guardedTcp.Number(), cookie);
    WriteXAuthority(wrongCookie, guarded.Number(), "fedcba9876543210");
    // The right cookie, but recorded for the next display number, so it must not be offered to
    // guarded.
    WriteXAuthority(otherDisplay, guarded.Number() + 1, cookie);

    using TEnv = std::optional<std::string>;
    struct Case {
        const char* Name;
        TEnv Platform, Display, XAuthority;
        bool Expected;
    };
    // A ';' list counts as usable when one of its entries is, wherever that entry stands in the
    // list.
    const Case cases[] = {
        {"nothing set", {}, {}, {}, false},
        {"empty values", "", "", {}, false},
        {"offscreen shows nothing", "offscreen", {}, {}, false},
        {"minimal shows nothing", "minimal", {}, {}, false},
        {"unknown platform", "nosuch", {}, {}, false},
        {"X server that lets anyone in", {}, local(open), missing, true},
        {"xcb named with its server", "xcb", local(open), missing, true},
        {"X server given its cookie", {}, local(guarded), rightCookie, true},
        {"X server on TCP given its cookie", {}, tcp, folder.Path() + "/tcp", true},
        {"X server that refuses a stranger", {}, local(guarded), missing, false},
        {"X server given a wrong cookie", {}, local(guarded), wrongCookie, false},
        {"X server given another display's cookie", {}, local(guarded), otherDisplay, false},
        {"a socket that does not speak X", {}, local(mute), missing, false},
        {"DISPLAY names no server", {}, ":987", {}, false},
        {"xcb without DISPLAY", "xcb", {}, {}, false},
        {"malformed DISPLAY", {}, "garbage", {}, false},
        {"a fallback list needs an entry that shows windows", "xcb;offscreen", ":987", {}, false},
        {"a fallback list with a usable X server", "offscreen;xcb", local(open), missing, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // WAYLAND_DISPLAY is always unset, so only the X path decides. A case without its own
        // XAUTHORITY gets the missing file, so the machine's own authority file never enters a
        // case.
        TEnvironment env({{"QT_QPA_PLATFORM", c.Platform},
                          {"DISPLAY", c.Display},
                          {"WAYLAND_DISPLAY", {}},
                          {"XAUTHORITY", c.XAuthority.value_or(missing)}});
        EXPECT_EQ(DisplayAvailable(), c.Expected);
    }

    // The loop's TEnvironment objects have already restored their variables; this one leaves
    // XAUTHORITY and WAYLAND_DISPLAY as the process had them.
    TEnvironment env({{"QT_QPA_PLATFORM", "offscreen;xcb"}, {"DISPLAY", ":987"}});
    // With no server at :987, only offscreen in the list can start, and it shows nothing, so
    // asking for on-screen platforms leaves none.
    EXPECT_EQ(UsablePlatforms(), std::vector<std::string>{"offscreen"});
    EXPECT_EQ(UsablePlatforms(TPlatformUse::OnScreen), std::vector<std::string>{});
}

// Kept at namespace scope so the count and the vector outlive any backend made from them; gArgv
// ends in a null entry after its one argument.
int gArgc = 1;
char gArg0[] = "platform_qt_tests";
char* gArgv[] = {gArg0, nullptr};

TEST(QtDisplayTest, BackendStartsOnTheUsablePlatformInsteadOfAborting) {
    {
        // Qt alone would try xcb first and abort without a server.
        TEnvironment env({{"QT_QPA_PLATFORM", "xcb;offscreen"}, {"DISPLAY", ":987"}});
        // offscreen is the one entry in the list that can start.
        auto gui = MakeQtGui(gArgc, gArgv);
        EXPECT_EQ(QGuiApplication::platformName(), "offscreen");
        // The variable the user set stays as it was: the choice is not made by rewriting it.
        EXPECT_STREQ(std::getenv("QT_QPA_PLATFORM"), "xcb;offscreen");
    }
    {
        // The program's choice: a window nobody sees would wait for ever for its boxes.
        TEnvironment env({{"QT_QPA_PLATFORM", "offscreen"}, {"DISPLAY", {}}});
        EXPECT_THROW(MakeQtGui(gArgc, gArgv, TPlatformUse::OnScreen), EInvalidOperation);
    }
    // With no platform named and no display at all, making a backend throws even for the default
    // use.
    TEnvironment env({{"QT_QPA_PLATFORM", {}}, {"DISPLAY", {}}, {"WAYLAND_DISPLAY", {}}});
    EXPECT_THROW(MakeQtGui(gArgc, gArgv), EInvalidOperation);
}

// A fresh backend on Qt's offscreen platform for each test, installed as the backend in use.
class QtGuiTest : public ::testing::Test {
protected:
    // previous is a function-local static, so the handler is installed once per process, on the
    // first call; later calls reuse it, and previous keeps the handler that was in place before,
    // which gets every other message.
    static std::unique_ptr<TGuiBackend> MakeOffscreen() {
        // The offscreen platform warns about every fixed-size window; nothing else is hidden.
        static QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                // Only this one warning is dropped.
                if (!message.contains("does not support propagateSizeHints")) {
                    previous(type, context, message);
                }
            });
        // Overwrites the variable for the rest of the process; each test's backend then starts
        // offscreen.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        auto gui = MakeQtGui(gArgc, gArgv);
        // The title that boxes without a caption of their own show.
        gui->SetTitle("Tallyport Data Zipper");
        return gui;
    }

    // Ends a broken test that would never leave the loop or a box.
    testsupport::TWatchdog Guard;
    // Members are built in declaration order: the watchdog first, so it also covers making the
    // backend, then the backend, then Scoped, which takes it. Destruction runs the other way, so
    // Scoped lets go before Gui is destroyed.
    std::unique_ptr<TGuiBackend> Gui = MakeOffscreen();
    TScopedGui Scoped{*Gui};
    // An action queued with Next runs on the next box that opens, which lets a test answer a modal
    // box whose call returns only after the box closes.
    TBoxDriver Boxes;
};

// --- The window ---------------------------------------------------------------------------

class QtWindowTest : public QtGuiTest {
protected:
    // Finds the window by its caption, fails the test when it is not on screen, and converts the
    // grab to 24-bit RGB so pixels read the same whatever format the grab came in.
    QImage Grab() {
        QWidget* widget = TopLevel(Layout.Caption);
        if (widget == nullptr) {
            ADD_FAILURE() << "window not shown";
            return {};
        }
        return widget->grab().toImage().convertToFormat(QImage::Format_RGB888);
    }

    // Declared before Window, which is made from it.
    TMainWindowLayout Layout = UtilityLayout();
    std::unique_ptr<TMainWindow> Window = Gui->CreateMainWindow(Layout);
};

TEST_F(QtWindowTest, WindowIsFixedCentredAndHasOnlyACloseButton) {
    EXPECT_EQ(TopLevel(Layout.Caption), nullptr);  // made hidden
    Window->Show();
    ASSERT_TRUE(Window->Visible());
    QWidget* widget = TopLevel(Layout.Caption);
    ASSERT_NE(widget, nullptr);
    // The client area that a standard frame leaves inside an outer 300 x 112.
    EXPECT_EQ(widget->size(), QSize(292, 76));
    // The minimum and maximum equal the size, so the window cannot be resized.
    EXPECT_EQ(widget->minimumSize(), QSize(292, 76));
    EXPECT_EQ(widget->maximumSize(), QSize(292, 76));

    Qt::WindowFlags flags = widget->windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));

    QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    // Manhattan length adds |x| and |y|, so an offset of (1, 1) from the desktop's centre still
    // passes.
    QPoint offset = widget->geometry().center() - desktop.center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
}

TEST_F(QtGuiTest, WindowAndEveryBoxShowTheProgramsIcon) {
    TMainWindowLayout layout = UtilityLayout();
    layout.IconFile = std::string(ZIP_TEST_SOURCE_DIR) + "/app/tallyport-zipper.png";
    // The expected image is rendered from the same file at 48 x 48, the size every comparison
    // below uses.
    const QImage expected = QIcon(QString::fromStdString(layout.IconFile)).pixmap(48, 48).toImage();
    ASSERT_FALSE(expected.isNull());
    // Queues an action that records the next box's icon and clicks OK, then shows an information
    // box; MessageDlg returns once that click closes it, so the icon has been recorded by then.
    auto boxIcon = [&] {
        QImage icon;
        Boxes.Next([&](QWidget& box) {
            icon = box.windowIcon().pixmap(48, 48).toImage();
            ButtonNamed(box, "OK")->click();
        });
        MessageDlg("Text", mtInformation, {mbOK});
        return icon;
    };

    auto window = Gui->CreateMainWindow(layout);
    // Set by CreateMainWindow alone, before Show.
    EXPECT_EQ(boxIcon(), expected) << "before the window is shown";
    window->Show();
    QWidget* widget = TopLevel(layout.Caption);
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->windowIcon().pixmap(48, 48).toImage(), expected);
    EXPECT_EQ(boxIcon(), expected) << "over the window";
    window->Close();
    EXPECT_EQ(boxIcon(), expected) << "after the window closed";
}

TEST_F(QtWindowTest, GrabShowsLabelBevelAndTheBandThatWasPainted) {
    const TColor red{200, 0, 0}, blue{0, 0, 220};
    std::vector<std::pair<int, int>> canvasSizes;
    // Records each canvas size the window paints, then paints red up to x 140 and blue from there,
    // so the boundary shows where the canvas sits in the window.
    Window->OnPaintGradient = [&](TPixelBuffer& canvas) {
        canvasSizes.emplace_back(canvas.Width(), canvas.Height());
        canvas.FillRect({0, 0, 140, canvas.Height()}, red);
        canvas.FillRect({140, 0, canvas.Width(), canvas.Height()}, blue);
    };
    Window->Show();
    const TColor face = Window->SystemColor(TSystemColor::clBtnFace);

    // Before SetGradientVisible the callback is never called and the area shows the face colour.
    QImage hidden = Grab();
    ASSERT_FALSE(hidden.isNull());
    EXPECT_EQ(PixelAt(hidden, 20, 50), face) << "the gradient starts hidden";
    EXPECT_TRUE(canvasSizes.empty());

    Window->SetGradientVisible(true);
    QImage image = Grab();
    ASSERT_FALSE(image.isNull());
    ASSERT_FALSE(canvasSizes.empty());
    EXPECT_EQ(canvasSizes.back(), std::make_pair(280, 28));
    // The control's corners and both colours, in window coordinates.
    EXPECT_EQ(PixelAt(image, 6, 38), red);
    // Canvas (0, 0) lands at window (6, 38), so (145, 65) is canvas (139, 27), the last red pixel;
    // (146, 38) is canvas (140, 0), the first blue one; and (285, 65) is the canvas's last pixel.
    EXPECT_EQ(PixelAt(image, 145, 65), red);
    EXPECT_EQ(PixelAt(image, 146, 38), blue);
    EXPECT_EQ(PixelAt(image, 285, 65), blue);

    // The lowered bevel: shadow top and left, highlight bottom and right, two pixels each.
    TColor shadow = PixelAt(image, 4, 36);
    const TColor light = Window->SystemColor(TSystemColor::clBtnHighlight);
    // The two bevel colours must differ and the shadow must be darker than the face, or the bevel
    // checks below would also pass on a flat area.
    EXPECT_NE(shadow, light);
    EXPECT_LT(Distance(shadow, {0, 0, 0}), Distance(face, {0, 0, 0}));
    // The shadow covers rows 36 and 37 above the canvas and columns 4 and 5 to its left.
    for (auto [x, y] : {std::pair{5, 37}, {100, 36}, {100, 37}, {4, 60}, {5, 60}}) {
        EXPECT_EQ(PixelAt(image, x, y), shadow) << x << "," << y;
    }
    // The highlight covers columns 286 and 287 and rows 66 and 67, just past the canvas's last
    // column, 285, and last row, 65.
    for (auto [x, y] :
         {std::pair{287, 67}, {286, 66}, {100, 67}, {100, 66}, {287, 50}, {286, 50}}) {
        EXPECT_EQ(PixelAt(image, x, y), light) << x << "," << y;
    }
    // The panel has 4 pixels of face on either side and a strip of about as many rows below it
    // as the label's text has above it.
    ASSERT_EQ(image.size(), QSize(292, 76));
    // Columns 0..3 and 288..291 are the face margins on either side of the panel, which spans
    // 4..287.
    for (int x : {0, 3, 288, 291}) EXPECT_EQ(PixelAt(image, x, 50), face) << x;
    EXPECT_EQ(PixelAt(image, 287, 50), light);
    // Rows 68..75 lie below the panel: 8 rows, which is why the text's top is checked against 76 -
    // 68.
    for (int y : {68, 75}) EXPECT_EQ(PixelAt(image, 150, y), face) << y;

    // The label: text of the caption colour, centred, sitting on the bottom of its 24 rows.
    TInk ink = FindInk(image, QRect(0, 0, 292, 24), face);
    ASSERT_TRUE(ink.Found());
    const TColor caption = Window->SystemColor(TSystemColor::clActiveCaption);
    EXPECT_LT(Distance(ink.Strongest, caption), 40);
    // The text's centre must lie within 6 pixels of the window's middle column, 146.
    EXPECT_LE(std::abs((ink.Left + ink.Right) / 2 - 146), 6) << ink.Left << ".." << ink.Right;
    // The text's top must lie within 4 rows of 8, the height of the strip below the panel.
    EXPECT_LE(std::abs(ink.Top - (76 - 68)), 4) << "margins above the text and below the panel";
    EXPECT_GT(ink.Right - ink.Left, 150) << "bold 13-pixel text is wide";
    EXPECT_GE(ink.Bottom, 19);
    EXPECT_GE(ink.Top, 2);
    // Rows 24..35, between the label and the bevel, hold only face.
    EXPECT_FALSE(FindInk(image, QRect(0, 24, 292, 12), face).Found()) << "nothing below the label";
}

TEST_F(QtWindowTest, ThemeColoursComeFromThePalette) {
    QPalette palette = QApplication::palette();
    auto colour = [&](QPalette::ColorRole role) {
        QColor c = palette.color(QPalette::Active, role);
        return TColor{static_cast<uint8_t>(c.red()), static_cast<uint8_t>(c.green()),
                      static_cast<uint8_t>(c.blue())};
    };
    // Each system colour maps to one palette role of the active group; clBlack is fixed rather
    // than taken from the palette.
    EXPECT_EQ(Window->SystemColor(TSystemColor::clBtnFace), colour(QPalette::Window));
    EXPECT_EQ(Window->SystemColor(TSystemColor::clBtnHighlight), colour(QPalette::Light));
    EXPECT_EQ(Window->SystemColor(TSystemColor::clActiveCaption), colour(QPalette::Highlight));
    EXPECT_EQ(Window->SystemColor(TSystemColor::clWindowText), colour(QPalette::WindowText));
    EXPECT_EQ(Window->SystemColor(TSystemColor::clBlack), (TColor{0, 0, 0}));
}

TEST_F(QtWindowTest, InvalidateRepaintsOnTheNextPassRepaintPanelAtOnce) {
    int paints = 0;
    Window->OnPaintGradient = [&](TPixelBuffer&) { ++paints; };
    Window->SetGradientVisible(true);
    Window->Show();
    // Settled: the paints that showing the window brings are done. They come from the events
    // that showing it queued, so passes of the loop settle them, however long each pass takes.
    int settled = -1;
    // Stops after three passes in a row with no new paint, or after 200 passes: counts reading 0,
    // 1, 1, 1, 1 end with settled at 1 once quiet reaches 3.
    for (int quiet = 0, i = 0; quiet < 3 && i < 200; ++i) {
        quiet = paints == settled ? quiet + 1 : 0;
        settled = paints;
        Gui->ProcessMessages();
    }
    ASSERT_GT(settled, 0) << "showing the window painted the band";

    Window->InvalidateGradient();
    // Invalidating only schedules a paint: the count must not change until the loop runs.
    EXPECT_EQ(paints, settled);
    // Up to five passes for the one queued paint.
    for (int i = 0; i < 5 && paints == settled; ++i) Gui->ProcessMessages();
    EXPECT_EQ(paints, settled + 1);

    // RepaintPanel paints before it returns, with no pass of the loop.
    Window->RepaintPanel();
    EXPECT_EQ(paints, settled + 2);
}

TEST_F(QtWindowTest, ExceptionWhilePaintingReachesTheCaller) {
    bool fail = true;
    Window->OnPaintGradient = [&](TPixelBuffer&) {
        if (fail) throw std::runtime_error("paint failed");
    };
    Window->SetGradientVisible(true);
    Window->Show();
    // The exception may come from RepaintPanel itself or from the pass after it; either way it
    // reaches this caller.
    EXPECT_THROW(
        {
            Window->RepaintPanel();
            Gui->ProcessMessages();
        },
        std::runtime_error);
    fail = false;
    // After one failure, painting works again.
    EXPECT_NO_THROW(Window->RepaintPanel());
}

TEST_F(QtWindowTest, CloseButtonAsksOnCloseQueryAndClosingEndsRun) {
    std::vector<bool> answers = {false, true};
    int asked = 0, closed = 0;
    // The first query answers false, the second true; asked counts every query.
    Window->OnCloseQuery = [&] { return answers[asked++]; };
    Window->OnClose = [&] { ++closed; };
    Window->Show();
    QWidget* widget = TopLevel(Layout.Caption);
    ASSERT_NE(widget, nullptr);

    bool stayedOpen = false;
    int ticks = 0;
    // Ticks every 20 ms: the first close is refused, and the second tick checks that the window
    // survived before closing it again. Ticks that come due before Run returns do nothing.
    Gui->StartTimer(20, [&] {
        if (++ticks > 2) return;
        if (ticks == 2) stayedOpen = Window->Visible() && closed == 0 && !Gui->Terminated();
        widget->close();  // what the window manager's close button does
    });
    // Returns once an accepted close has ended the loop.
    Gui->Run();

    EXPECT_TRUE(stayedOpen) << "refused the first time";
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(Window->Visible());
    EXPECT_TRUE(Gui->Terminated());
}

TEST_F(QtWindowTest, CloseAsksTooAndAFailingQueryKeepsTheWindow) {
    Window->Show();
    Window->OnCloseQuery = []() -> bool { throw std::runtime_error("query failed"); };
    // A throwing query passes its exception to Close's caller and leaves the window open.
    EXPECT_THROW(Window->Close(), std::runtime_error);
    EXPECT_TRUE(Window->Visible());

    Window->OnCloseQuery = [] { return false; };
    Window->Close();
    EXPECT_TRUE(Window->Visible());
    EXPECT_FALSE(Gui->Terminated());

    Window->OnCloseQuery = [] { return true; };
    Window->Close();
    EXPECT_FALSE(Window->Visible());
    EXPECT_TRUE(Gui->Terminated());
    Gui->Run();  // returns at once
}

// --- Loop, timers and threads -----------------------------------------------------------------

TEST_F(QtGuiTest, TimersFireInRunUntilOneTerminates) {
    int ticks = 0, stoppedTicks = 0;
    TTimerId stopped = Gui->StartTimer(5, [&] { ++stoppedTicks; });
    // A timer stopped before Run never fires.
    Gui->StopTimer(stopped);
    Gui->StartTimer(5, [&] {
        // Terminating from inside the callback ends Run after this tick.
        if (++ticks == 3) Gui->Terminate();
    });
    Gui->Run();
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(stoppedTicks, 0);
    EXPECT_TRUE(Gui->Terminated());
}

TEST_F(QtGuiTest, TimerExceptionLeavesRunAndTheTimerKeepsRunning) {
    int ticks = 0;
    Gui->StartTimer(5, [&] {
        // The first tick throws out of Run without terminating. The timer stays started, so the
        // second Run gets the next tick, which terminates.
        if (++ticks == 1) throw std::runtime_error("tick failed");
        Gui->Terminate();
    });
    EXPECT_THROW(Gui->Run(), std::runtime_error);
    EXPECT_EQ(ticks, 1);
    EXPECT_FALSE(Gui->Terminated());
    Gui->Run();
    EXPECT_EQ(ticks, 2);
}

TEST_F(QtGuiTest, TimerThatPumpsMessagesIsNotReentered) {
    int depth = 0, deepest = 0, calls = 0;
    // A 2 ms timer whose callback pumps the loop itself; depth counts how many of its calls are
    // running at once.
    TTimerId id = Gui->StartTimer(2, [&] {
        ++calls;
        deepest = std::max(deepest, ++depth);
        // Pumps until a timer started now, due long after this one is due again, has fired:
        // by then the pumping has handled this timer's next timeout too.
        bool later = false;
        TTimerId marker = Gui->StartTimer(20, [&] { later = true; });
        while (!later) Gui->ProcessMessages();
        // Stopped so the marker does not fire again in a later pass.
        Gui->StopTimer(marker);
        --depth;
        if (calls == 2) Gui->Terminate();
    });
    Gui->Run();
    Gui->StopTimer(id);
    // 1 means the timeout handled during the pumping did not enter the callback again.
    EXPECT_EQ(deepest, 1);
    EXPECT_EQ(calls, 2);
}

TEST_F(QtGuiTest, WorkerThreadsReachTheGuiThreadWhileRunLoops) {
    const auto guiThread = std::this_thread::get_id();
    std::vector<std::thread::id> stepThreads;
    std::atomic<int> timerTicks = 0;
    std::latch ticked(1);
    std::thread::id timerThread;
    // The worker queues three steps, starts a timer from its own thread and, once the first tick
    // has happened, ends the loop from that thread.
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            // Each step runs on the thread inside Run; stepThreads is touched only there until the
            // join, so it needs no lock.
            Synchronize([&] { stepThreads.push_back(std::this_thread::get_id()); });
        }
        Gui->StartTimer(5, [&] {
            timerThread = std::this_thread::get_id();
            // Only the first tick releases the latch, since a latch must not be counted down below
            // zero.
            if (++timerTicks == 1) ticked.count_down();
        });
        // The worker waits here, so Terminate comes after at least one tick on the GUI thread.
        ticked.wait();
        Gui->Terminate();
    });
    Gui->Run();
    // Joined after Run returns; by then the worker has already called Terminate.
    worker.join();
    EXPECT_EQ(stepThreads, std::vector<std::thread::id>(3, guiThread));
    EXPECT_EQ(timerThread, guiThread);
    EXPECT_TRUE(Gui->Terminated());
}

TEST_F(QtGuiTest, ProcessMessagesServesAWaitingWorker) {
    std::atomic<bool> done = false;
    // Pumping starts only once the worker is running and about to call Synchronize.
    std::latch calling(1);
    std::thread::id stepThread;
    std::thread worker([&] {
        calling.count_down();
        Synchronize([&] { stepThread = std::this_thread::get_id(); });
        done = true;
    });
    calling.wait();
    // The step comes at one of these passes, whenever the worker gets to queue it.
    while (!done) Gui->ProcessMessages();
    worker.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(stepThread, std::this_thread::get_id());
}

// --- Message boxes and the input box ------------------------------------------------------------

std::vector<std::string> Captions(const std::vector<QPushButton*>& buttons) {
    std::vector<std::string> captions;
    // Keeps the given order of the buttons.
    for (QPushButton* button : buttons) captions.push_back(button->text().toStdString());
    return captions;
}

void PressKey(QWidget& box, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    // sendEvent delivers the key to the box at once, so the box's own handling runs before
    // PressKey returns.
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QApplication::sendEvent(&box, &press);
}

TEST_F(QtGuiTest, BoxKeepsTheButtonOrderAndAnswersTheButtonClicked) {
    struct Case {
        TMsgDlgButtons Buttons;
        TMsgDlgBtn Click;
    };
    const Case cases[] = {
        {{mbOK}, mbOK},
        {{mbYes, mbNo}, mbYes},
        {{mbYes, mbNo}, mbNo},
        {{mbOK, mbCancel}, mbCancel},
        {{mbAbort, mbIgnore}, mbIgnore},
        {{mbAbort, mbRetry, mbIgnore}, mbRetry},
        {{mbYes, mbNo, mbNoToAll, mbYesToAll}, mbNoToAll},
        {{mbYes, mbNo, mbNoToAll, mbYesToAll}, mbYesToAll},
        {{mbAll, mbCancel, mbOK}, mbAll},
    };
    for (const auto& c : cases) {
        std::vector<std::string> expected;
        // The expected captions are the buttons' own, in the order passed.
        for (auto button : c.Buttons) expected.push_back(ButtonCaption(button));
        SCOPED_TRACE(ButtonCaption(c.Click) + " of " + ::testing::PrintToString(expected));
        std::vector<std::string> shown;
        bool oneRow = false;
        // Records the captions left to right, checks that every button's top edge lies on the
        // first button's row, then clicks the button to press.
        Boxes.Next([&](QWidget& box) {
            auto buttons = ButtonsLeftToRight(box);
            shown = Captions(buttons);
            oneRow = std::all_of(buttons.begin(), buttons.end(), [&](QPushButton* b) {
                return b->mapTo(&box, QPoint(0, 0)).y() ==
                       buttons[0]->mapTo(&box, QPoint(0, 0)).y();
            });
            if (QPushButton* button = ButtonNamed(box, ButtonCaption(c.Click))) button->click();
        });
        // The answer is the modal result tied to the clicked button.
        EXPECT_EQ(MessageDlg("Confirm", "Question?", mtConfirmation, c.Buttons),
                  ModalResultOf(c.Click));
        EXPECT_EQ(shown, expected);
        EXPECT_TRUE(oneRow);
    }
}

TEST_F(QtGuiTest, EscapeGivesTheSafeAnswerAndEnterTheFirstButton) {
    struct Case {
        TMsgDlgButtons Buttons;
        TModalResult Escape;
    };
    // Escape's answer for each button set; mrNone where no button is taken as the safe one, e.g.
    // OK alone, or Retry with Ignore.
    const Case cases[] = {
        {{mbOK}, mrNone},
        {{mbOK, mbCancel}, mrCancel},
        {{mbYes, mbNo}, mrNo},
        {{mbAbort, mbRetry, mbIgnore}, mrAbort},
        {{mbAbort, mbIgnore}, mrAbort},
        {{mbYes, mbNo, mbNoToAll, mbYesToAll}, mrNo},
        {{mbRetry, mbIgnore}, mrNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(ButtonCaption(c.Buttons[0]) + " first, " + std::to_string(c.Buttons.size()));
        Boxes.Next([](QWidget& box) { PressKey(box, Qt::Key_Escape); });
        EXPECT_EQ(MessageDlg("", "Text", mtWarning, c.Buttons), c.Escape);
        // Closing the box from its title bar must give the same answer as Escape.
        Boxes.Next([](QWidget& box) { box.close(); });  // the title bar's close button
        EXPECT_EQ(MessageDlg("", "Text", mtWarning, c.Buttons), c.Escape);
        Boxes.Next([](QWidget& box) { PressKey(box, Qt::Key_Return); });
        // Return presses the first button of the set.
        EXPECT_EQ(MessageDlg("", "Text", mtWarning, c.Buttons), ModalResultOf(c.Buttons[0]));
    }
}

TEST_F(QtGuiTest, LettersPressTheButtonsTheyStandFor) {
    struct Case {
        TMsgDlgButtons Buttons;
        Qt::Key Key;
        Qt::KeyboardModifiers Modifiers;
        TModalResult Expected;  // mrNone: the key does nothing
    };
    // Letters count alone or with Shift; Control+Y is ignored, as is a letter with no matching
    // button.
    const Case cases[] = {
        {{mbYes, mbNo}, Qt::Key_Y, Qt::NoModifier, mrYes},
        {{mbYes, mbNo}, Qt::Key_N, Qt::NoModifier, mrNo},
        {{mbYes, mbNo}, Qt::Key_N, Qt::ShiftModifier, mrNo},
        {{mbAbort, mbRetry, mbIgnore}, Qt::Key_A, Qt::NoModifier, mrAbort},
        {{mbAbort, mbRetry, mbIgnore}, Qt::Key_R, Qt::NoModifier, mrRetry},
        {{mbAbort, mbRetry, mbIgnore}, Qt::Key_I, Qt::NoModifier, mrIgnore},
        {{mbYes, mbNo}, Qt::Key_Y, Qt::ControlModifier, mrNone},
        {{mbOK, mbCancel}, Qt::Key_Y, Qt::NoModifier, mrNone},
        {{mbAbort, mbIgnore}, Qt::Key_R, Qt::NoModifier, mrNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Key) + " with " + std::to_string(c.Modifiers.toInt()) +
                     " on " + ButtonCaption(c.Buttons[0]));
        bool closedByKey = false;
        Boxes.Next([&](QWidget& box) {
            // If the key left the box open, Escape closes it so MessageDlg returns, and the answer
            // must then be Escape's.
            PressKey(box, c.Key, c.Modifiers);
            closedByKey = !box.isVisible();
            if (!closedByKey) PressKey(box, Qt::Key_Escape);
        });
        TModalResult answer = MessageDlg("", "Text", mtConfirmation, c.Buttons);
        EXPECT_EQ(closedByKey, c.Expected != mrNone);
        EXPECT_EQ(answer, closedByKey ? c.Expected : EscapeResult(c.Buttons));
    }
}

TEST_F(QtGuiTest, BoxIsWideEnoughForATitleBarToShowItsCaption) {
    QFont title = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    title.setBold(true);
    const std::string captions[] = {"Tallyport Data Zipper",
                                    "Password for \"Kundenstammdaten 2023.dat\""};
    for (const std::string& caption : captions) {
        SCOPED_TRACE(caption);
        // Room for the caption and at least a window icon and a close button beside it.
        const int needed =
            QFontMetrics(title).horizontalAdvance(QString::fromStdString(caption)) + 64;
        int boxWidth = 0;
        // Reads the width once the box is laid out, then closes it with Escape.
        Boxes.Next([&](QWidget& box) {
            boxWidth = box.width();
            PressKey(box, Qt::Key_Escape);
        });
        MessageDlg(caption, "Abandon collection of files?", mtConfirmation, {mbYes, mbNo});
        EXPECT_GE(boxWidth, needed);
        Boxes.Next([&](QWidget& box) {
            boxWidth = box.width();
            PressKey(box, Qt::Key_Escape);
        });
        std::string value;
        // The same check for the input box.
        InputQuery(caption, "Password:", value);
        EXPECT_GE(boxWidth, needed);
    }
}

TEST_F(QtGuiTest, BoxShowsCaptionIconOfItsKindAndTheTextAsIs) {
    struct Case {
        TMsgDlgType Type;
        std::optional<QStyle::StandardPixmap> Icon;
    };
    const Case cases[] = {
        {mtError, QStyle::SP_MessageBoxCritical},
        {mtInformation, QStyle::SP_MessageBoxInformation},
        {mtConfirmation, QStyle::SP_MessageBoxQuestion},
        {mtWarning, QStyle::SP_MessageBoxWarning},
        {mtCustom, std::nullopt},
    };
    // The text mixes markup, \r\n pairs and a lone \r; the label must show it unchanged, except
    // that each line break becomes \n.
    const std::string text = "Line <b>one</b>\r\n\r\n        C:\\App\\TlyData.zip\rlast";
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.Type));
        // Each string literal in the list is copied into a std::string on its pass.
        for (const std::string caption : {"Confirm", ""}) {
            QString title, shownText;
            std::vector<QImage> icons;
            Boxes.Next([&](QWidget& box) {
                title = box.windowTitle();
                // Labels with a pixmap are taken as icons; the label without one is taken as the
                // text.
                for (QLabel* label : box.findChildren<QLabel*>()) {
                    if (!label->pixmap().isNull()) {
                        icons.push_back(label->pixmap().toImage());
                    } else {
                        shownText = label->text();
                    }
                }
                ButtonNamed(box, "OK")->click();
            });
            MessageDlg(caption, text, c.Type, {mbOK});
            // An empty caption falls back to the title the fixture set with SetTitle.
            EXPECT_EQ(title.toStdString(), caption.empty() ? "Tallyport Data Zipper" : caption);
            EXPECT_EQ(shownText.toStdString(),
                      "Line <b>one</b>\n\n        C:\\App\\TlyData.zip\nlast");
            // One icon for each of the four standard kinds, none for mtCustom.
            ASSERT_EQ(icons.size(), c.Icon ? 1u : 0u);
            if (c.Icon) {
                QStyle* style = QApplication::style();
                int size = style->pixelMetric(QStyle::PM_MessageBoxIconSize);
                // Compared at the style's own message-box icon size.
                EXPECT_EQ(icons[0], style->standardIcon(*c.Icon).pixmap(size, size).toImage());
            }
        }
    }
}

TEST_F(QtGuiTest, BoxIsShownOverTheVisibleMainWindow) {
    auto window = Gui->CreateMainWindow(UtilityLayout());
    QWidget* parent = nullptr;
    Boxes.Next([&](QWidget& box) {
        parent = box.parentWidget();
        ButtonNamed(box, "OK")->click();
    });
    MessageDlg("Before", mtInformation, {mbOK});
    // While the window is hidden, the box has no parent.
    EXPECT_EQ(parent, nullptr);

    window->Show();
    Boxes.Next([&](QWidget& box) {
        parent = box.parentWidget();
        ButtonNamed(box, "OK")->click();
    });
    MessageDlg("After", mtInformation, {mbOK});
    // Once the window is shown, it becomes the box's parent.
    EXPECT_EQ(parent, TopLevel(UtilityLayout().Caption));
}

TEST_F(QtGuiTest, InputBoxAnswersOkWithTheEditedValueAndCancelKeepsIt) {
    struct Case {
        const char* Name;
        std::function<void(QWidget&)> Act;
        bool Expected;
        std::string Value;
    };
    // OK and Return accept the edited text; Cancel and Escape return false and leave the value as
    // it was passed.
    const Case cases[] = {
        {"OK", [](QWidget& box) { ButtonNamed(box, "OK")->click(); }, true, "s3cret"},
        {"Enter", [](QWidget& box) { PressKey(box, Qt::Key_Return); }, true, "s3cret"},
        {"Cancel", [](QWidget& box) { ButtonNamed(box, "Cancel")->click(); }, false, "old"},
        {"Escape", [](QWidget& box) { PressKey(box, Qt::Key_Escape); }, false, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QString title, prompt, initial, selected;
        std::vector<std::string> buttons;
        // Records what the box shows before any change, then types a new value and acts.
        Boxes.Next([&](QWidget& box) {
            title = box.windowTitle();
            // findChild returns the first match, so the box is expected to hold one label and one
            // edit.
            prompt = box.findChild<QLabel*>()->text();
            auto* edit = box.findChild<QLineEdit*>();
            initial = edit->text();
            selected = edit->selectedText();
            buttons = Captions(ButtonsLeftToRight(box));
            edit->setText("s3cret");
            c.Act(box);
        });
        std::string value = "old";
        EXPECT_EQ(InputQuery("Password for \"a.dat\"", "Enter password: ", value), c.Expected);
        EXPECT_EQ(value, c.Value);
        EXPECT_EQ(title, "Password for \"a.dat\"");
        EXPECT_EQ(prompt, "Enter password: ");
        EXPECT_EQ(initial, "old");
        // The old value starts fully selected, so typing replaces it.
        EXPECT_EQ(selected, "old");
        EXPECT_EQ(buttons, (std::vector<std::string>{"OK", "Cancel"}));
    }
}

}  // namespace
}  // namespace platform::qt
