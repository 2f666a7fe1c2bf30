// Starts a program on the X display of DISPLAY and writes, one line each, when its top-level
// windows are mapped and unmapped, in milliseconds from just before the program's exec:
//
//   pid <pid>
//   map <ms> <window> <width> <height> <title>
//   unmap <ms> <window> <title>
//   exit <code>
//
// The root window's SubstructureNotify is selected before the program starts, so no map of it
// can be missed; a line is written and flushed as its event arrives. The watcher ends when the
// program ends, with the program's exit code (128 + the signal when a signal ended it).
// Usage: qel_mapwatch LOG program [arguments...]   (LOG "-" is standard output)

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <poll.h>
#include <signal.h>
#include <string>
#include <unistd.h>

#include <sys/wait.h>
#include <xcb/xcb.h>

namespace {

double millisecondsSince(const timespec& start)
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec - start.tv_sec) * 1e3 + double(now.tv_nsec - start.tv_nsec) / 1e6;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    std::free(reply);
    return a;
}

std::string textProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, type, 0, 1024), nullptr);
    if (!reply)
        return {};
    std::string text(static_cast<const char*>(xcb_get_property_value(reply)),
                     size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
}

// The title as Qt sets it: the UTF-8 _NET_WM_NAME, or WM_NAME; line breaks become blanks.
std::string title(xcb_connection_t* c, xcb_window_t w, xcb_atom_t netWmName, xcb_atom_t utf8)
{
    std::string text = textProperty(c, w, netWmName, utf8);
    if (text.empty())
        text = textProperty(c, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    for (char& ch : text)
        if (ch == '\n' || ch == '\r')
            ch = ' ';
    return text;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LOG program [arguments...]\n", argv[0]);
        return 2;
    }
    FILE* log = std::strcmp(argv[1], "-") == 0 ? stdout : std::fopen(argv[1], "w");
    if (!log) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", argv[0], argv[1], std::strerror(errno));
        return 2;
    }
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "%s: cannot open the X display\n", argv[0]);
        return 2;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);
    const xcb_window_t root = screens.data->root;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_void_cookie_t selected
        = xcb_change_window_attributes_checked(c, root, XCB_CW_EVENT_MASK, &mask);
    if (xcb_generic_error_t* error = xcb_request_check(c, selected)) {
        std::fprintf(stderr, "%s: cannot watch the root window (X error %d)\n", argv[0],
                     error->error_code);
        std::free(error);
        return 2;
    }
    const xcb_atom_t netWmName = atom(c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = atom(c, "UTF8_STRING");

    timespec start {};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "%s: fork: %s\n", argv[0], std::strerror(errno));
        return 2;
    }
    if (child == 0) {
        // The program must not inherit the watcher's connection.
        close(xcb_get_file_descriptor(c));
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "%s: cannot run %s: %s\n", argv[0], argv[2], std::strerror(errno));
        _exit(127);
    }
    std::fprintf(log, "pid %d\n", int(child));
    std::fflush(log);

    std::map<xcb_window_t, std::string> titles;
    pollfd fd {xcb_get_file_descriptor(c), POLLIN, 0};
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const double ms = millisecondsSince(start);
            switch (event->response_type & 0x7f) {
            case XCB_MAP_NOTIFY: {
                const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                if (map->event != root || map->override_redirect)
                    break;
                const std::string name = title(c, map->window, netWmName, utf8);
                titles[map->window] = name;
                int width = 0;
                int height = 0;
                if (xcb_get_geometry_reply_t* g
                    = xcb_get_geometry_reply(c, xcb_get_geometry(c, map->window), nullptr)) {
                    width = g->width;
                    height = g->height;
                    std::free(g);
                }
                std::fprintf(log, "map %.3f %u %d %d %s\n", ms, map->window, width, height,
                             name.c_str());
                std::fflush(log);
                break;
            }
            case XCB_UNMAP_NOTIFY: {
                const auto* unmap = reinterpret_cast<xcb_unmap_notify_event_t*>(event);
                const auto known = titles.find(unmap->window);
                if (unmap->event != root || known == titles.end())
                    break;
                std::fprintf(log, "unmap %.3f %u %s\n", ms, unmap->window, known->second.c_str());
                std::fflush(log);
                break;
            }
            default:
                break;
            }
            std::free(event);
        }
        // Without the display the program cannot go on either: it is ended and waited for.
        const bool lost = xcb_connection_has_error(c) != 0;
        if (lost) {
            std::fprintf(stderr, "%s: the X connection was lost\n", argv[0]);
            kill(child, SIGTERM);
        }
        int status = 0;
        const pid_t ended = waitpid(child, &status, lost ? 0 : WNOHANG);
        if (lost && ended != child)
            return 2;
        if (ended == child) {
            const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::fprintf(log, "exit %d\n", code);
            std::fflush(log);
            xcb_disconnect(c);
            return code;
        }
        poll(&fd, 1, 20);
    }
}
