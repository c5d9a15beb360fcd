// A minimal window manager for the desktop tests. A bare X server has none, so "minimise" would
// mean nothing there: this one maps and configures windows as they ask, iconifies a window that
// asks for it (the ICCCM WM_CHANGE_STATE message that Qt and xdotool send) and keeps WM_STATE as
// a real window manager does, so the program sees its window minimised, hidden and restored.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <set>

namespace {

bool redirectRefused = false;

int ignoreErrors(Display*, XErrorEvent* e) {
    // Windows vanish between an event and our answer to it; only a second manager is fatal.
    if (e->request_code == 2 /* ChangeWindowAttributes */ && e->error_code == BadAccess)
        redirectRefused = true;
    return 0;
}

void setWmState(Display* d, Atom wmState, Window w, long state) {
    long data[2] = {state, None};
    XChangeProperty(d, w, wmState, wmState, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(data), 2);
}

} // namespace

int main() {
    Display* d = XOpenDisplay(nullptr);
    if (d == nullptr) {
        std::fprintf(stderr, "mini-wm: no display\n");
        return 1;
    }
    XSetErrorHandler(ignoreErrors);
    const Window root = DefaultRootWindow(d);
    const Atom wmState = XInternAtom(d, "WM_STATE", False);
    const Atom wmChangeState = XInternAtom(d, "WM_CHANGE_STATE", False);
    XSelectInput(d, root, SubstructureRedirectMask | SubstructureNotifyMask);
    XSync(d, False);
    if (redirectRefused) {
        std::fprintf(stderr, "mini-wm: another window manager runs\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);

    std::set<Window> iconifying; // unmapped by us: their UnmapNotify is no withdrawal
    for (;;) {
        XEvent e;
        XNextEvent(d, &e);
        switch (e.type) {
        case MapRequest:
            iconifying.erase(e.xmaprequest.window);
            setWmState(d, wmState, e.xmaprequest.window, NormalState);
            XMapWindow(d, e.xmaprequest.window); // focus is the program's own business
            break;
        case ConfigureRequest: {
            const XConfigureRequestEvent& r = e.xconfigurerequest;
            XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
            XConfigureWindow(d, r.window, static_cast<unsigned>(r.value_mask), &c);
            break;
        }
        case ClientMessage:
            if (e.xclient.message_type == wmChangeState && e.xclient.data.l[0] == IconicState) {
                iconifying.insert(e.xclient.window);
                setWmState(d, wmState, e.xclient.window, IconicState);
                XUnmapWindow(d, e.xclient.window);
            }
            break;
        case UnmapNotify:
            if (e.xunmap.event != root) break;
            // A client withdraws an iconic window with a synthetic UnmapNotify (ICCCM 4.1.4).
            if (e.xunmap.send_event) iconifying.erase(e.xunmap.window);
            if (iconifying.count(e.xunmap.window) == 0)
                setWmState(d, wmState, e.xunmap.window, WithdrawnState);
            break;
        case DestroyNotify:
            iconifying.erase(e.xdestroywindow.window);
            break;
        default:
            break;
        }
        XFlush(d);
    }
}
