#include "app/waiting_gradient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/gui.h"
#include "tests/support/manual_clock.h"
#include "tests/support/step_console.h"
#include "tests/support/watchdog.h"

namespace tallyport {
namespace {

using namespace std::chrono_literals;
using platform::TColor;

constexpr TColor kBlack{0, 0, 0};
constexpr TColor kBack{7, 7, 7};

// The colour of every column of the bitmap, checking that each column is one colour.
std::vector<TColor> Columns(const platform::TPixelBuffer& bitmap) {
    std::vector<TColor> columns;
    for (int x = 0; x < bitmap.Width(); ++x) {
        columns.push_back(bitmap.Pixel(x, 0));
        for (int y = 1; y < bitmap.Height(); ++y)
            EXPECT_EQ(bitmap.Pixel(x, y), columns.back()) << x << "," << y;
    }
    return columns;
}

void StepUntilMovingLeft(TWaitingGradient& gradient) {
    while (gradient.MovingRight()) gradient.AnimationStep();
}

// The gradients' threads sleep by a clock that only the test moves on; the test waits for their
// steps, and the watchdog ends a test that would hang.
class WaitingGradientTest : public testing::Test {
protected:
    testsupport::TManualClock Clock;
    std::istringstream Input;
    std::ostringstream Output;
    testsupport::TStepConsole Console{Input, Output, false};
    platform::TScopedGui Scoped{Console};
    testsupport::TWatchdog Guard;
};

TEST_F(WaitingGradientTest, BandSweepsRightJumpsOutTurnsAndStartsOverAtTheLeft) {
    TWaitingGradient gradient(nullptr);
    gradient.SetBounds(6, 38, 280, 28);
    gradient.SetGradientWidth(32);
    gradient.SetStartColor(kBlack);
    gradient.SetEndColor(TColor{64, 128, 255});
    ASSERT_EQ(gradient.Position(), -32);

    std::vector<int> expected;
    for (int x = -30; x <= 248; x += 2) expected.push_back(x);
    expected.push_back(280);
    for (int x = 278; x >= 0; x -= 2) expected.push_back(x);
    expected.push_back(-32);
    expected.push_back(-30);

    std::vector<int> positions;
    for (size_t i = 0; i < expected.size(); ++i) {
        gradient.AnimationStep();
        positions.push_back(gradient.Position());
        EXPECT_EQ(gradient.DestRect(),
                  (platform::TRect{gradient.Position(), 0, gradient.Position() + 32, 28}));
        // The band is rendered for the new direction when it turns: EndColor leads.
        if (gradient.Position() == 280) {
            EXPECT_FALSE(gradient.MovingRight());
            EXPECT_EQ(gradient.Bitmap().Pixel(0, 0), (TColor{64, 128, 255}));
        }
        if (gradient.Position() == -32) {
            EXPECT_TRUE(gradient.MovingRight());
            EXPECT_EQ(gradient.Bitmap().Pixel(0, 0), kBlack);
            EXPECT_EQ(gradient.Bitmap().Pixel(31, 27), (TColor{62, 124, 247}));
        }
    }
    EXPECT_EQ(positions, expected);
}

TEST_F(WaitingGradientTest, BandIsRenderedInColourStepsFromTrailingToLeadingEdge) {
    const TColor from{0, 0, 0}, to{200, 100, 40};
    struct TCase {
        const char* Name;
        int GradientWidth;
        int ControlWidth;
        bool MovingLeft;
        std::vector<TColor> Expected;
    };
    const TCase cases[] = {
        {"one step per pixel",
         4,
         100,
         false,
         {{0, 0, 0}, {50, 25, 10}, {100, 50, 20}, {150, 75, 30}}},
        {"moving left", 4, 100, true, {{200, 100, 40}, {150, 75, 30}, {100, 50, 20}, {50, 25, 10}}},
        // Narrower than the band: as many steps as the control is wide, stretched over the band,
        // with halves rounded to even (2.5 to 2, 7.5 to 8).
        {"control narrower than the band",
         10,
         4,
         false,
         {{0, 0, 0},
          {0, 0, 0},
          {50, 25, 10},
          {50, 25, 10},
          {50, 25, 10},
          {100, 50, 20},
          {100, 50, 20},
          {100, 50, 20},
          {150, 75, 30},
          {150, 75, 30}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.Name);
        TWaitingGradient gradient(nullptr);
        gradient.SetBounds(0, 0, test.ControlWidth, 2);
        gradient.SetGradientWidth(test.GradientWidth);
        gradient.SetStartColor(from);
        gradient.SetEndColor(to);
        if (test.MovingLeft) StepUntilMovingLeft(gradient);
        EXPECT_EQ(gradient.Bitmap().Height(), 2);
        EXPECT_EQ(Columns(gradient.Bitmap()), test.Expected);
    }

    // A control without width renders nothing.
    TWaitingGradient empty(nullptr);
    empty.SetBounds(0, 0, 0, 2);
    empty.SetGradientWidth(3);
    EXPECT_EQ(Columns(empty.Bitmap()), std::vector<TColor>(3, kBlack));
}

TEST_F(WaitingGradientTest, PaintFillsBesideTheBandWithTheBackground) {
    TWaitingGradient gradient(nullptr);
    gradient.SetBounds(0, 0, 12, 3);
    gradient.SetGradientWidth(4);
    gradient.SetColor(kBack);
    gradient.SetStartColor(TColor{100, 0, 0});
    gradient.SetEndColor(TColor{100, 0, 200});
    const std::vector<TColor> band = Columns(gradient.Bitmap());

    // Band at -4 (outside), -2 (half in), 2, 8 (at the right end), 12 (outside), 6 moving left.
    for (int steps : {0, 1, 2, 3, 1, 3}) {
        while (steps-- > 0) gradient.AnimationStep();
        SCOPED_TRACE(gradient.Position());
        platform::TPixelBuffer canvas(12, 3, TColor{1, 2, 3});
        gradient.Paint(canvas);
        std::vector<TColor> bitmap = Columns(gradient.Bitmap());
        for (int x = 0; x < 12; ++x) {
            int inBand = x - gradient.Position();
            TColor expected =
                inBand >= 0 && inBand < 4 ? bitmap[static_cast<size_t>(inBand)] : kBack;
            for (int y = 0; y < 3; ++y) EXPECT_EQ(canvas.Pixel(x, y), expected) << x << "," << y;
        }
    }
    EXPECT_FALSE(gradient.MovingRight());
    EXPECT_NE(Columns(gradient.Bitmap()), band);
}

TEST_F(WaitingGradientTest, GradientWidthAtOrBelowZeroIsIgnored) {
    TWaitingGradient gradient(nullptr);
    gradient.SetBounds(0, 0, 280, 28);
    gradient.SetGradientWidth(32);
    for (int i = 0; i < 10; ++i) gradient.AnimationStep();
    const std::vector<TColor> band = Columns(gradient.Bitmap());

    for (int width : {0, -1, -32}) {
        gradient.SetGradientWidth(width);
        EXPECT_EQ(gradient.GradientWidth(), 32);
        EXPECT_EQ(gradient.Position(), -12);
        EXPECT_EQ(Columns(gradient.Bitmap()), band);
    }
    gradient.SetGradientWidth(10);
    EXPECT_EQ(gradient.Position(), -10);
    EXPECT_EQ(gradient.Bitmap().Width(), 10);
    EXPECT_EQ(gradient.DestRect(), (platform::TRect{-10, 0, 0, 28}));
}

TEST_F(WaitingGradientTest, ColoursSizeAndPaletteRenderTheBandAgain) {
    TWaitingGradient gradient(nullptr);
    int invalidations = 0;
    gradient.OnInvalidate = [&] { ++invalidations; };
    gradient.SetGradientWidth(2);
    gradient.SetStartColor(TColor{10, 10, 10});
    EXPECT_EQ(gradient.Bitmap().Pixel(0, 0), (TColor{10, 10, 10}));

    gradient.SetBounds(0, 0, 50, 5);
    EXPECT_EQ(gradient.Bitmap().Height(), 5);
    EXPECT_EQ(gradient.Bitmap().Pixel(0, 4), (TColor{10, 10, 10}));

    // Theme colours come from the window's palette.
    gradient.SetStartColor(platform::TSystemColor::clActiveCaption);
    EXPECT_EQ(gradient.Bitmap().Pixel(0, 0), platform::TColor({0, 84, 227}));
    gradient.SetPalette([](platform::TSystemColor color) {
        return color == platform::TSystemColor::clActiveCaption ? TColor{1, 2, 3} : TColor{9, 9, 9};
    });
    EXPECT_EQ(gradient.Bitmap().Pixel(0, 0), (TColor{1, 2, 3}));
    EXPECT_GE(invalidations, 4);

    // Setting the colour it already has changes nothing.
    invalidations = 0;
    gradient.SetStartColor(platform::TSystemColor::clActiveCaption);
    gradient.SetEndColor(platform::TSystemColor::clBlack);
    EXPECT_EQ(invalidations, 0);
}

TEST_F(WaitingGradientTest, ActivatedWhileLoadingItStartsWhenLoaded) {
    TWaitingGradient gradient(nullptr, Clock);  // its clock never moves: no step of its own
    gradient.BeginLoading();
    gradient.SetBounds(0, 0, 280, 28);
    gradient.SetGradientWidth(32);
    gradient.SetActive(true);
    EXPECT_FALSE(gradient.Active());
    EXPECT_EQ(gradient.Bitmap().Width(), 50);  // nothing is rendered while loading
    gradient.EndLoading();
    EXPECT_TRUE(gradient.Active());
    EXPECT_EQ(gradient.Bitmap().Width(), 32);
    EXPECT_EQ(gradient.Bitmap().Height(), 28);
}

TEST_F(WaitingGradientTest, ActivatingAgainRestartsFromTheLeftOnlyWithAlwaysRestart) {
    for (bool alwaysRestart : {false, true}) {
        SCOPED_TRACE(alwaysRestart);
        TWaitingGradient gradient(nullptr, Clock);  // its clock never moves: no step of its own
        gradient.SetBounds(0, 0, 280, 28);
        gradient.SetGradientWidth(32);
        gradient.SetInterval(60'000);
        gradient.SetAlwaysRestart(alwaysRestart);
        gradient.SetActive(true);
        EXPECT_TRUE(gradient.Active());
        for (int i = 0; i < 20; ++i) gradient.AnimationStep();
        gradient.SetActive(true);  // already active: nothing happens
        EXPECT_EQ(gradient.Position(), 8);

        gradient.SetActive(false);
        EXPECT_FALSE(gradient.Active());
        gradient.SetActive(true);
        EXPECT_TRUE(gradient.Active());
        EXPECT_EQ(gradient.Position(), alwaysRestart ? -32 : 8);
        EXPECT_EQ(gradient.DestRect().Left, gradient.Position());
    }
}

TEST_F(WaitingGradientTest, ThreadStepsOnTheGuiThreadEveryIntervalWhileActive) {
    TWaitingGradient gradient(nullptr, Clock);
    gradient.SetBounds(0, 0, 280, 28);
    std::vector<std::thread::id> stepThreads;
    gradient.OnInvalidate = [&] { stepThreads.push_back(std::this_thread::get_id()); };
    auto serveSteps = [&](size_t count) {
        Console.ServeUntil([&] { return stepThreads.size() >= count; });
    };

    const auto start = Clock.Now();
    gradient.SetInterval(300);
    gradient.SetActive(true);
    Clock.AwaitWait(start + 300ms);  // the thread sleeps its interval
    Clock.Advance(100ms);
    Console.ProcessMessages();
    EXPECT_TRUE(stepThreads.empty()) << "stepped before its interval";

    gradient.SetInterval(1);
    Clock.Advance(199ms);
    EXPECT_EQ(Clock.Waits(start + 300ms), 1u) << "the sleep under way was cut short";
    Console.ProcessMessages();
    EXPECT_TRUE(stepThreads.empty()) << "stepped before its interval";
    Clock.Advance(1ms);
    serveSteps(1);

    // From now on one step every millisecond, each when its millisecond is over.
    for (size_t step = 2; step <= 6; ++step) {
        const auto now = Clock.Now();
        EXPECT_EQ(Clock.AdvanceToNextDeadline(), now + 1ms);
        serveSteps(step);
        EXPECT_EQ(stepThreads.size(), step);
    }
    for (auto id : stepThreads) EXPECT_EQ(id, std::this_thread::get_id());

    // Deactivated while a step waits for the GUI thread: that step still runs, then no other.
    Clock.AdvanceToNextDeadline();
    Console.WaitForStep();
    gradient.SetActive(false);
    Console.ProcessMessages();
    EXPECT_EQ(stepThreads.size(), 7u) << "a step already handed over still runs";
    Clock.AwaitWait(std::nullopt);  // suspended: only activating or destroying it ends this wait
    Clock.Advance(100ms);
    Console.ProcessMessages();
    EXPECT_EQ(stepThreads.size(), 7u);
    EXPECT_EQ(Clock.Waits(std::nullopt), 1u);
}

TEST_F(WaitingGradientTest, DestroyingNeverHangsWhateverTheThreadIsDoing) {
    enum TState { stNeverStarted, stRunning, stSuspended, stWaitingForTheGuiThread };
    for (TState state : {stNeverStarted, stRunning, stSuspended, stWaitingForTheGuiThread}) {
        SCOPED_TRACE(state);
        auto gradient = std::make_unique<TWaitingGradient>(nullptr, Clock);
        int steps = 0;
        gradient->OnInvalidate = [&] { ++steps; };
        gradient->SetInterval(1);
        if (state != stNeverStarted) {
            gradient->SetActive(true);
            Clock.AdvanceToNextDeadline();
            Console.ServeUntil([&] { return steps == 1; });
            Clock.AwaitWait(Clock.Now() + 1ms);  // running: asleep until its next step
        }
        if (state == stSuspended) {
            gradient->SetActive(false);
            Clock.AwaitWait(std::nullopt);  // parked until activated again
        }
        if (state == stWaitingForTheGuiThread) {
            Clock.AdvanceToNextDeadline();
            Console.WaitForStep();  // and the GUI thread does not serve it
        }
        const int stepsBefore = steps;

        // The clock stands still, so a destruction that returns did not wait for time to pass;
        // one that hangs is ended by the watchdog.
        gradient.reset();
        EXPECT_EQ(steps, stepsBefore);  // no step runs once destruction has begun
    }
}

}  // namespace
}  // namespace tallyport
