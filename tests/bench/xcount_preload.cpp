// Counts the X round trips of a program, over every connection it opens
// (its own Xlib connection and Qt's xcb one): loaded with LD_PRELOAD, it
// stands in front of the libxcb calls that wait for the server's answer to a
// request. Xlib (_XReply, so XSync and every query) and Qt (every
// xcb_*_reply, and xcb_request_check) end in them. Each such wait is one
// round trip: the program needed the server's answer to go on.
//
// The counts go to a shared file named by TARVIK_XCOUNT_FILE (made when
// missing), so that the benchmark reads them while the program runs:
// XCountFile (xcount_file.h) is its layout.
#include "tests/bench/xcount_file.h"

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace {

tarvik::test::XCountFile* Counts() {
    static tarvik::test::XCountFile* counts = [] {
        const char* path = std::getenv("TARVIK_XCOUNT_FILE");
        static tarvik::test::XCountFile unused;
        if (path == nullptr)
            return &unused;
        const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ftruncate(fd, sizeof(tarvik::test::XCountFile)) != 0)
            return &unused;
        void* at = mmap(nullptr, sizeof(tarvik::test::XCountFile), PROT_READ | PROT_WRITE,
                        MAP_SHARED, fd, 0);
        close(fd);
        return at == MAP_FAILED ? &unused : static_cast<tarvik::test::XCountFile*>(at);
    }();
    return counts;
}

template <typename F> F Next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// One round trip per request: Xlib may wait for the same request's answer
// more than once.
void Count(const xcb_connection_t* c, std::uint64_t request) {
    static thread_local const xcb_connection_t* lastConnection = nullptr;
    static thread_local std::uint64_t lastRequest = 0;
    if (c == lastConnection && request == lastRequest)
        return;
    lastConnection = c;
    lastRequest = request;
    __atomic_add_fetch(&Counts()->roundTrips, 1, __ATOMIC_RELAXED);
}

} // namespace

extern "C" {

void* xcb_wait_for_reply(xcb_connection_t* c, unsigned int request, xcb_generic_error_t** e) {
    using Wait = void* (*)(xcb_connection_t*, unsigned int, xcb_generic_error_t**);
    static const Wait real = Next<Wait>("xcb_wait_for_reply");
    Count(c, request);
    return real(c, request, e);
}

void* xcb_wait_for_reply64(xcb_connection_t* c, uint64_t request, xcb_generic_error_t** e) {
    using Wait = void* (*)(xcb_connection_t*, uint64_t, xcb_generic_error_t**);
    static const Wait real = Next<Wait>("xcb_wait_for_reply64");
    Count(c, request);
    return real(c, request, e);
}

xcb_generic_error_t* xcb_request_check(xcb_connection_t* c, xcb_void_cookie_t cookie) {
    using Check = xcb_generic_error_t* (*)(xcb_connection_t*, xcb_void_cookie_t);
    static const Check real = Next<Check>("xcb_request_check");
    Count(c, cookie.sequence);
    return real(c, cookie);
}

} // extern "C"
