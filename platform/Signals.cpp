#include "platform/Signals.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tarvik::platform {

namespace {

constexpr std::array<int, 3> TerminationSignals = {SIGTERM, SIGINT, SIGHUP};

// The self-pipe: the handler writes one byte per signal into [1], the event
// loop reads them from [0].
int SignalPipe[2] = {-1, -1};
std::function<void(const std::string&)> SignalHandler;
// Owned by the application object; null again once that is gone.
QPointer<QSocketNotifier> SignalNotifier;

// Runs inside the signal handler: only async-signal-safe calls, errno kept.
extern "C" void NoteSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(SignalPipe[1], &byte, 1);
    errno = savedErrno;
}

std::string SignalName(int signal) {
    switch (signal) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(signal);
    }
}

// In the event loop: every signal noted since the last call, in order.
void TakeNotedSignals() {
    unsigned char bytes[16];
    for (;;) {
        const ssize_t count = ::read(SignalPipe[0], bytes, sizeof bytes);
        if (count <= 0)
            return; // drained (EAGAIN), or the pipe is gone
        for (ssize_t i = 0; i < count; ++i)
            if (SignalHandler)
                SignalHandler(SignalName(bytes[i]));
    }
}

bool OpenSignalPipe() {
    if (SignalPipe[0] >= 0)
        return true;
    return ::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) == 0;
}

bool CatchSignal(int signal) {
    struct sigaction previous {};
    if (::sigaction(signal, nullptr, &previous) != 0)
        return false;
    if (previous.sa_handler == SIG_IGN)
        return true; // started ignored (nohup): left so
    struct sigaction action {};
    action.sa_handler = NoteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(signal, &action, nullptr) == 0;
}

} // namespace

bool WatchTerminationSignals(std::function<void(const std::string&)> handler) {
    if (QCoreApplication::instance() == nullptr || !OpenSignalPipe())
        return false;
    SignalHandler = std::move(handler);
    if (SignalNotifier.isNull()) {
        SignalNotifier =
            new QSocketNotifier(SignalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(SignalNotifier.data(), &QSocketNotifier::activated,
                         [] { TakeNotedSignals(); });
    }
    bool caught = true;
    for (int signal : TerminationSignals)
        caught = CatchSignal(signal) && caught;
    return caught;
}

} // namespace tarvik::platform
