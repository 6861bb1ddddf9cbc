#include "device/link_worker.h"
#include "device/no_device_bridge.h"

#include <QCoreApplication>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#if defined(__SANITIZE_THREAD__)
#define TOLVANE_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TOLVANE_UNDER_TSAN 1
#endif
#endif

namespace {

// A job on the link's thread writes a value that a handler run from the
// event loop writes too, with nothing ordering the two: a race, made on
// purpose in a child process, never in the program.
[[noreturn]] void RaceWithAHandler()
{
    int shared = 0;
    std::atomic<bool> written{false};  // relaxed: tells the order, orders nothing
    {
        LinkWorker link(std::make_unique<NoDeviceBridge>());
        link.Post([&](UsbBridge&) {
            shared = 1;
            written.store(true, std::memory_order_relaxed);
        });
        QTimer::singleShot(0, [&] {
            while (!written.load(std::memory_order_relaxed))
                std::this_thread::yield();
            shared = 2;
            QCoreApplication::exit(0);
        });
        QCoreApplication::exec();
    }
    std::exit(shared == 2 ? 0 : 1);
}

}  // namespace

// The sanitizer build must see a race between the link's thread and a
// handler of the window's event loop. Suppressions that name Qt's libraries
// anywhere in a stack (rather than only frames inside them) would hide it,
// and then this test fails.
TEST(SanitizerCanary, ARaceBetweenTheLinkAndAnEventLoopHandlerIsReported)
{
#ifndef TOLVANE_UNDER_TSAN
    GTEST_SKIP() << "only the ThreadSanitizer build reports races";
#else
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RaceWithAHandler(), testing::ExitedWithCode(66), "ThreadSanitizer: data race");
#endif
}
