// A race made on purpose, run only by the ThreadSanitizer build: a job on
// the link's thread and a handler run from the event loop write the same
// value with nothing ordering the two. The sanitizer must report it with
// the project's suppressions in force; suppressions that name Qt's
// libraries anywhere in a stack (rather than only frames inside them)
// would hide it, and then this test fails. Never part of the program.
#include "device/link_worker.h"
#include "device/no_device_bridge.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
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
    std::printf("the handler wrote %d\n", shared);
    return 0;
}
