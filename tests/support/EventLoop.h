#pragma once
// Lets the main thread take what other threads post to it (a picture decoded
// on a worker thread, handed to its window through a posted call) while the
// test waits on the work's own state, never on a moment.
#include <QCoreApplication>
#include <QThread>

#include <chrono>
#include <functional>

namespace tarvik::test {

// Delivers the events posted to this thread while Busy holds, at most
// Limit; true when Busy ended. Only posted events: the event loop itself
// may not run in a forked child of the test (it shares its wake-up with the
// parent), and posted events need none of it.
inline bool DeliverPostedEventsWhile(const std::function<bool()>& busy,
                                     std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (busy()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        QCoreApplication::sendPostedEvents();
        QThread::msleep(1);
    }
    return true;
}

} // namespace tarvik::test
