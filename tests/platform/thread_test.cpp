#include "platform/thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/console_gui.h"
#include "platform/critical_section.h"
#include "platform/exception.h"
#include "platform/gui.h"
#include "platform/random.h"
#include "tests/support/manual_clock.h"
#include "tests/support/step_console.h"
#include "tests/support/watchdog.h"

namespace platform {
namespace {

using namespace std::chrono_literals;

// Steps on the GUI thread every millisecond, as the waiting gradient's animation thread does.
class Stepper : public TThread {
public:
    explicit Stepper(TClock& clock, bool createSuspended = true)
        : TThread(createSuspended, clock) {}
    ~Stepper() override { Shutdown(); }

    std::atomic<int> Steps{0};
    std::atomic<int> StepsOffGuiThread{0};
    std::atomic<bool> Started{false};

protected:
    void Execute() override {
        Started = true;
        while (!Terminated()) {
            Sleep(1);
            Synchronize([this] {
                if (!IsMainThread()) ++StepsOffGuiThread;
                ++Steps;
            });
        }
    }
};

// The threads sleep by a clock that only the test moves on; the test waits for the workers'
// steps, and the watchdog ends a test that would hang.
class ThreadTest : public ::testing::Test {
protected:
    // Ends the one-millisecond sleep of the stepper and serves the step that follows.
    void Step(Stepper& stepper) {
        const int before = stepper.Steps;
        const auto asleepAt = Clock.Now();
        EXPECT_EQ(Clock.AdvanceToNextDeadline(), asleepAt + 1ms);
        Console.ServeUntil([&] { return stepper.Steps > before; });
        EXPECT_EQ(stepper.Steps, before + 1);
    }

    testsupport::TManualClock Clock;
    std::istringstream Input;
    std::ostringstream Output;
    testsupport::TStepConsole Console{Input, Output, false};
    TScopedGui Scoped{Console};
    testsupport::TWatchdog Guard;
};

TEST_F(ThreadTest, SynchronizeRunsOnTheGuiThreadWhileTheWorkerWaits) {
    const auto guiThread = std::this_thread::get_id();
    std::thread::id ranOn;
    bool stepDone = false;
    bool workerSawStep = false;
    std::thread worker([&] {
        Synchronize([&] {
            ranOn = std::this_thread::get_id();
            stepDone = true;
        });
        workerSawStep = stepDone;  // the step has run by the time Synchronize returns
        Console.Terminate();
    });
    Console.Run();
    worker.join();
    EXPECT_EQ(ranOn, guiThread);
    EXPECT_TRUE(workerSawStep);
}

TEST_F(ThreadTest, ExceptionInASynchronizedStepReachesTheWorker) {
    std::string caught;
    std::thread worker([&] {
        try {
            Synchronize([] { throw EFOpenError("Cannot open file"); });
        } catch (const Exception& e) {
            caught = e.ClassName() + ": " + e.Message();
        }
        Console.Terminate();
    });
    Console.Run();
    worker.join();
    EXPECT_EQ(caught, "EFOpenError: Cannot open file");
}

TEST_F(ThreadTest, GuiThreadRunsItsOwnStepAtOnceAndOnlyItServesTheQueue) {
    bool ran = false;
    Synchronize([&] { ran = true; });
    EXPECT_TRUE(ran);

    bool raised = false;
    std::thread worker([&] {
        try {
            CheckSynchronize();
        } catch (const EThread&) {
            raised = true;
        }
    });
    worker.join();
    EXPECT_TRUE(raised);
}

TEST_F(ThreadTest, MessageBoxFromAWorkerIsShownOnTheGuiThread) {
    Console.PushAnswer(TModalResult::mrYes);
    TModalResult answer = TModalResult::mrNone;
    std::thread worker([&] {
        answer = MessageDlg("Go on?", TMsgDlgType::mtConfirmation,
                            {TMsgDlgBtn::mbYes, TMsgDlgBtn::mbNo});
        Console.Terminate();
    });
    Console.Run();
    worker.join();
    EXPECT_EQ(answer, TModalResult::mrYes);
    ASSERT_EQ(Console.Dialogs().size(), 1u);
    EXPECT_EQ(Console.Dialogs()[0].Text, "Go on?");
}

// "Promptly": the threads' clock stands still in these tests, so a destruction that returns at
// all did not wait for any time to pass; one that hangs is ended by the watchdog.
TEST_F(ThreadTest, DestroyingASuspendedThreadThatNeverStartedReturnsPromptly) {
    auto thread = std::make_unique<Stepper>(Clock);
    EXPECT_TRUE(thread->Suspended());
    EXPECT_THROW(thread->WaitFor(), EThread);  // would wait forever
    thread.reset();
}

TEST_F(ThreadTest, DestroyingAThreadBlockedInSynchronizeReturnsPromptly) {
    std::atomic<bool> waiting{false}, stepRan{false}, returned{false};
    class Blocked : public TThread {
    public:
        Blocked(std::atomic<bool>& waiting, std::atomic<bool>& stepRan, std::atomic<bool>& returned)
            : TThread(true), FWaiting(waiting), FStepRan(stepRan), FReturned(returned) {}
        ~Blocked() override { Shutdown(); }

    protected:
        void Execute() override {
            FWaiting = true;
            Synchronize([this] { FStepRan = true; });
            FReturned = true;
        }

    private:
        std::atomic<bool>& FWaiting;
        std::atomic<bool>& FStepRan;
        std::atomic<bool>& FReturned;
    };
    auto thread = std::make_unique<Blocked>(waiting, stepRan, returned);
    thread->Resume();
    Console.WaitForStep();  // in Synchronize; the GUI thread serves nothing
    EXPECT_TRUE(waiting);

    thread.reset();
    EXPECT_TRUE(returned);
    EXPECT_FALSE(stepRan);  // given up once terminated, never run later
    Gui().ProcessMessages();
    EXPECT_FALSE(stepRan);
}

TEST_F(ThreadTest, DestructorReleasesARunningSuspendedOrSleepingThread) {
    class Sleeper : public TThread {
    public:
        explicit Sleeper(TClock& clock) : TThread(true, clock) {}
        ~Sleeper() override { Shutdown(); }
        std::atomic<bool> Asleep{false};

    protected:
        void Execute() override {
            Asleep = true;
            Sleep(60'000);
        }
    };
    {
        Stepper suspended(Clock);
        suspended.Resume();
        Step(suspended);
        suspended.Suspend();
        Clock.AwaitWait(std::nullopt);  // parked: only Resume() or Terminate() ends this wait
    }
    {
        Sleeper sleeper(Clock);
        sleeper.Resume();
        Clock.AwaitWait(Clock.Now() + 60s);  // asleep for a minute that never passes
        EXPECT_TRUE(sleeper.Asleep);
    }
    EXPECT_EQ(Clock.Waits(std::nullopt), 0u);
}

TEST_F(ThreadTest, SleepReturnsEarlyOnTerminateAndWaitForServesSteps) {
    class Worker : public TThread {
    public:
        explicit Worker(TClock& clock) : TThread(true, clock) {}
        ~Worker() override { Shutdown(); }
        std::atomic<int> Steps{0};
        std::atomic<bool> Slept{false};

    protected:
        void Execute() override {
            for (int i = 0; i < 3; ++i) {
                Synchronize([this] {
                    EXPECT_TRUE(IsMainThread());
                    ++Steps;
                });
            }
            Sleep(60'000);
            Slept = true;
        }
    };
    Worker worker(Clock);
    worker.Resume();
    Console.ServeUntil([&] { return worker.Steps == 3; });
    Clock.AwaitWait(Clock.Now() + 60s);  // asleep for a minute that never passes
    worker.Terminate();
    worker.WaitFor();
    EXPECT_TRUE(worker.Slept);
    EXPECT_TRUE(worker.Finished());

    // Without any loop running, WaitFor on the GUI thread serves the steps itself.
    class ThreeSteps : public TThread {
    public:
        ThreeSteps() : TThread(true) {}
        ~ThreeSteps() override { Shutdown(); }
        int Steps = 0;

    protected:
        void Execute() override {
            for (int i = 0; i < 3; ++i) Synchronize([this] { ++Steps; });
        }
    };
    ThreeSteps three;
    three.Resume();
    three.WaitFor();
    EXPECT_EQ(three.Steps, 3);
}

TEST_F(ThreadTest, SuspendStopsTheStepsAndResumeRestartsThem) {
    Stepper stepper(Clock);
    EXPECT_EQ(stepper.Steps, 0);
    EXPECT_THROW(stepper.WaitFor(), EThread);  // created suspended: no thread was started
    Gui().ProcessMessages();
    EXPECT_FALSE(stepper.Started);

    stepper.Resume();
    EXPECT_FALSE(stepper.Suspended());
    for (int i = 0; i < 3; ++i) Step(stepper);

    Clock.AwaitWait(Clock.Now() + 1ms);  // asleep until its next step
    stepper.Suspend();
    EXPECT_TRUE(stepper.Suspended());
    Clock.AwaitWait(std::nullopt);  // parked: only Resume() or Terminate() ends this wait
    const int parked = stepper.Steps;
    Clock.Advance(50ms);
    Gui().ProcessMessages();
    EXPECT_EQ(stepper.Steps, parked);
    EXPECT_EQ(Clock.Waits(std::nullopt), 1u);  // still parked, however much time passed

    stepper.Resume();
    // The sleep that it was parked in is long over: the next step comes at once.
    Console.ServeUntil([&] { return stepper.Steps == parked + 1; });
    Step(stepper);
    Step(stepper);
    EXPECT_EQ(stepper.Steps, parked + 3);
    EXPECT_EQ(stepper.StepsOffGuiThread, 0);
}

TEST_F(ThreadTest, ExceptionEscapingExecuteEndsTheThreadAndIsKept) {
    class Failing : public TThread {
    public:
        Failing() : TThread(true) {}
        ~Failing() override { Shutdown(); }

    protected:
        void Execute() override { throw EReadError("Stream read error"); }
    };
    Failing thread;
    EXPECT_EQ(thread.FatalException(), nullptr);
    thread.Resume();
    thread.WaitFor();
    EXPECT_TRUE(thread.Finished());
    ASSERT_NE(thread.FatalException(), nullptr);
    EXPECT_THROW(std::rethrow_exception(thread.FatalException()), EReadError);
}

TEST_F(ThreadTest, ARunningThreadIsMadeByCreateOnly) {
    EXPECT_THROW(Stepper(Clock, false), EThread);
    auto running = TThread::Create<Stepper>(Clock, false);
    EXPECT_FALSE(running->Suspended());
    Step(*running);
    Step(*running);
    EXPECT_EQ(running->Steps, 2);
    auto suspended = TThread::Create<Stepper>(Clock, true);
    EXPECT_TRUE(suspended->Suspended());
}

TEST(CriticalSection, HolderMayEnterAgainOthersWaitUntilItIsFullyLeft) {
    TCriticalSection section;
    section.Enter();
    {
        TCriticalSectionLock again(section);
        EXPECT_TRUE(section.TryEnter());
        section.Leave();
    }
    auto otherTries = [&] {
        bool entered = false;
        bool leaveRaised = false;
        std::thread other([&] {
            try {
                section.Leave();
            } catch (const EThread&) {
                leaveRaised = true;
            }
            entered = section.TryEnter();
            if (entered) section.Leave();
        });
        other.join();
        EXPECT_TRUE(leaveRaised);
        return entered;
    };
    EXPECT_FALSE(otherTries());
    section.Leave();
    EXPECT_TRUE(otherTries());
    EXPECT_THROW(section.Leave(), EThread);
}

TEST(CriticalSection, AThreadWaitingToEnterIsCountedUntilItHoldsTheSection) {
    testsupport::TWatchdog guard;
    TCriticalSection section;
    section.Enter();
    section.Enter();  // the holder's own Enter() never waits
    EXPECT_EQ(section.Waiters(), 0u);
    std::atomic<bool> entered{false};
    std::thread other([&] {
        TCriticalSectionLock lock(section);
        entered = true;
    });
    section.AwaitWaiters(1);
    EXPECT_EQ(section.Waiters(), 1u);
    EXPECT_FALSE(entered);  // it waits, and cannot get past Enter() while this thread holds it
    section.Leave();
    EXPECT_EQ(section.Waiters(), 1u);  // held once more
    section.Leave();
    other.join();
    EXPECT_TRUE(entered);
    EXPECT_EQ(section.Waiters(), 0u);
}

TEST(RandomNumbers, StayInRangeRepeatWithASeedAndDifferAfterRandomize) {
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i) {
        int r = Random(10);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 10);
        seen.insert(r);
    }
    EXPECT_EQ(seen.size(), 10u);
    EXPECT_EQ(Random(0), 0);
    EXPECT_EQ(Random(-5), 0);

    auto draw = [] {
        std::vector<int> values;
        for (int i = 0; i < 8; ++i) values.push_back(Random(0x7FFFFFFF));
        return values;
    };
    SetRandomSeed(42);
    auto first = draw();
    SetRandomSeed(42);
    EXPECT_EQ(draw(), first);
    Randomize();
    EXPECT_NE(draw(), first);
}

TEST(RandomNumbers, SystemRandomBytesFillTheWholeBuffer) {
    std::vector<unsigned char> a(4096, 0), b(4096, 0);
    SystemRandomBytes(a.data(), a.size());
    SystemRandomBytes(b.data(), b.size());
    EXPECT_NE(a, b);
    // Every byte written: the last 64 bytes are not all still zero.
    EXPECT_NE(std::count(a.end() - 64, a.end(), 0), 64);
    SystemRandomBytes(nullptr, 0);
}

}  // namespace
}  // namespace platform
