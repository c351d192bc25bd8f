// libbench_xcb_stamp.so, preloaded into a Qt program under X (LD_PRELOAD): writes to the file
// named by BENCH_XCB_STAMP the CLOCK_MONOTONIC instant of the program's first window mapping
// ("map <ns>") and of the first picture drawn into that window ("draw <ns>"). It only notes the
// calls and passes them on to libxcb unchanged. Qt draws a window with one of the three calls
// below, depending on whether the X server offers shared memory.
#include <dlfcn.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" {

// The few libxcb types these calls take, laid out as libxcb declares them.
struct xcb_connection_t;
struct xcb_void_cookie_t {
    unsigned int sequence;
};
using xcb_window_t = std::uint32_t;
using xcb_drawable_t = std::uint32_t;
using xcb_gcontext_t = std::uint32_t;
using xcb_shm_seg_t = std::uint32_t;

}  // extern "C"

namespace {

xcb_window_t g_firstMapped = 0;
bool g_drawn = false;

void Note(const char* what, xcb_window_t window) {
    const char* path = std::getenv("BENCH_XCB_STAMP");
    if (path == nullptr)
        return;
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const long long ns = static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
    char line[96];
    const int n = std::snprintf(line, sizeof line, "%s %lld %u\n", what, ns, window);
    const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const ssize_t w = write(fd, line, static_cast<size_t>(n));
    close(fd);
}

void Drawn(xcb_drawable_t drawable) {
    if (!g_drawn && g_firstMapped != 0 && drawable == g_firstMapped) {
        g_drawn = true;
        Note("draw", drawable);
    }
}

// The real function. Qt's platform plugin may load libxcb's libraries privately (RTLD_LOCAL),
// where RTLD_NEXT does not look; they are loaded by the time the plugin calls, so the library
// itself is asked then.
template <typename F>
F Next(const char* name, const char* library) {
    void* f = dlsym(RTLD_NEXT, name);
    if (f == nullptr) {
        if (void* lib = dlopen(library, RTLD_LAZY | RTLD_NOLOAD))
            f = dlsym(lib, name);
    }
    if (f == nullptr) {
        std::fprintf(stderr, "xcb_stamp: %s not found in %s\n", name, library);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

}  // namespace

extern "C" {

xcb_void_cookie_t xcb_map_window(xcb_connection_t* c, xcb_window_t window) {
    using Fn = xcb_void_cookie_t (*)(xcb_connection_t*, xcb_window_t);
    static const Fn next = Next<Fn>("xcb_map_window", "libxcb.so.1");
    if (g_firstMapped == 0) {
        g_firstMapped = window;
        Note("map", window);
    }
    return next(c, window);
}

xcb_void_cookie_t xcb_shm_put_image(xcb_connection_t* c, xcb_drawable_t drawable, xcb_gcontext_t gc,
                                    std::uint16_t total_width, std::uint16_t total_height,
                                    std::uint16_t src_x, std::uint16_t src_y,
                                    std::uint16_t src_width, std::uint16_t src_height,
                                    std::int16_t dst_x, std::int16_t dst_y, std::uint8_t depth,
                                    std::uint8_t format, std::uint8_t send_event,
                                    xcb_shm_seg_t shmseg, std::uint32_t offset) {
    using Fn = xcb_void_cookie_t (*)(
        xcb_connection_t*, xcb_drawable_t, xcb_gcontext_t, std::uint16_t, std::uint16_t,
        std::uint16_t, std::uint16_t, std::uint16_t, std::uint16_t, std::int16_t, std::int16_t,
        std::uint8_t, std::uint8_t, std::uint8_t, xcb_shm_seg_t, std::uint32_t);
    static const Fn next = Next<Fn>("xcb_shm_put_image", "libxcb-shm.so.0");
    const xcb_void_cookie_t r =
        next(c, drawable, gc, total_width, total_height, src_x, src_y, src_width, src_height, dst_x,
             dst_y, depth, format, send_event, shmseg, offset);
    Drawn(drawable);
    return r;
}

xcb_void_cookie_t xcb_put_image(xcb_connection_t* c, std::uint8_t format, xcb_drawable_t drawable,
                                xcb_gcontext_t gc, std::uint16_t width, std::uint16_t height,
                                std::int16_t dst_x, std::int16_t dst_y, std::uint8_t left_pad,
                                std::uint8_t depth, std::uint32_t data_len,
                                const std::uint8_t* data) {
    using Fn =
        xcb_void_cookie_t (*)(xcb_connection_t*, std::uint8_t, xcb_drawable_t, xcb_gcontext_t,
                              std::uint16_t, std::uint16_t, std::int16_t, std::int16_t,
                              std::uint8_t, std::uint8_t, std::uint32_t, const std::uint8_t*);
    static const Fn next = Next<Fn>("xcb_put_image", "libxcb.so.1");
    const xcb_void_cookie_t r =
        next(c, format, drawable, gc, width, height, dst_x, dst_y, left_pad, depth, data_len, data);
    Drawn(drawable);
    return r;
}

xcb_void_cookie_t xcb_copy_area(xcb_connection_t* c, xcb_drawable_t src, xcb_drawable_t dst,
                                xcb_gcontext_t gc, std::int16_t src_x, std::int16_t src_y,
                                std::int16_t dst_x, std::int16_t dst_y, std::uint16_t width,
                                std::uint16_t height) {
    using Fn = xcb_void_cookie_t (*)(xcb_connection_t*, xcb_drawable_t, xcb_drawable_t,
                                     xcb_gcontext_t, std::int16_t, std::int16_t, std::int16_t,
                                     std::int16_t, std::uint16_t, std::uint16_t);
    static const Fn next = Next<Fn>("xcb_copy_area", "libxcb.so.1");
    const xcb_void_cookie_t r = next(c, src, dst, gc, src_x, src_y, dst_x, dst_y, width, height);
    Drawn(dst);
    return r;
}

}  // extern "C"
