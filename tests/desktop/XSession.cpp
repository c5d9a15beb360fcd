/*
 * Runs a private X server for a test program and answers questions about the windows on it. The
 * constructor finds a free display number, starts the server, connects to it and then starts the
 * window manager. The look-ups share that one connection, held in Impl: they list windows with
 * children() and tell them apart by pid and name. Whatever depends on another process is polled
 * through waitFor. watchMaps has to come before mapsSinceWatch, and startTray before the tray
 * look-ups find anything.
 */
#include "tests/desktop/XSession.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <utility>

namespace tavrine::test {
namespace {

// Returning makes the failed Xlib call report failure to its caller, which the look-ups turn into
// an empty or default result. Xlib's own handler would end the test program instead.
int ignoreXErrors(Display*, XErrorEvent*) {
    return 0;
} // windows come and go under our feet

// A socket named in the abstract namespace, as an X server listens on besides its file socket
// (one in another mount namespace, a container's, shows only there).
bool abstractSocketExists(const std::string& name) {
    // The kernel lists one socket per line with the path last and shows an abstract name with a
    // leading "@", so the text after the last space is compared with "@/tmp/.X11-unix/X95" for
    // display 95.
    std::ifstream sockets("/proc/net/unix");
    for (std::string line; std::getline(sockets, line);) {
        const auto at = line.rfind(' ');
        if (at != std::string::npos && line.compare(at + 1, std::string::npos, "@" + name) == 0)
            return true;
    }
    return false;
}

// One trace of a server is enough to pass over a number, a lock file left behind included. The
// answer holds only for this moment, so the constructor checks again once a server runs.
bool displayFree(int n) {
    namespace fs = std::filesystem;
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    return !fs::exists(socket) && !abstractSocketExists(socket) &&
           !fs::exists("/tmp/.X" + std::to_string(n) + "-lock");
}

// The display numbers to try: the one TAVRINE_TEST_DISPLAY names (":95" or "95"), else from
// :90 upward.
std::pair<int, int> displayNumbers() {
    const char* chosen = std::getenv("TAVRINE_TEST_DISPLAY");
    // The second number is one past the last to try, so this means :90 to :199. A variable that is
    // set but empty counts as unset.
    if (chosen == nullptr || *chosen == '\0') return {90, 200};
    // atoi stops at the first character that is no digit, so ":95.0" gives 95 and the range {95,
    // 96}, a single try.
    const int n = std::atoi(chosen[0] == ':' ? chosen + 1 : chosen);
    return {n, n + 1};
}

// The pid in an X server's lock file: which server holds the display number.
int lockHolder(int n) {
    std::ifstream lock("/tmp/.X" + std::to_string(n) + "-lock");
    // Stays -1, which is no process's pid, when the lock file cannot be opened.
    int pid = -1;
    lock >> pid;
    return pid;
}

std::string hex(XID window) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%lx", window);
    return buf;
}

} // namespace

struct XSession::Impl {
    std::string folder;
    std::unique_ptr<ChildProcess> server;
    std::unique_ptr<ChildProcess> windowManager;
    std::unique_ptr<ChildProcess> tray;
    Display* x = nullptr;
    std::map<XID, int> maps;

    Atom atom(const char* name) const { return XInternAtom(x, name, False); }

    // Reads the first 32-bit item of a property, or gives -1 when the window is gone or the
    // property is missing or of another type. At most one item is requested, so count is 1 even
    // for a longer property such as WM_STATE, which the manager writes as two.
    long cardinal(XID window, const char* property, Atom type) const {
        Atom actual = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        long value = -1;
        if (XGetWindowProperty(x, window, atom(property), 0, 1, False, type, &actual, &format,
                               &count, &after, &data) == Success &&
            data != nullptr && count == 1 && format == 32)
            value = *reinterpret_cast<long*>(data);
        if (data) XFree(data);
        return value;
    }

    // Lists the direct children from the bottom of the stack to the top. The list is copied out
    // because Xlib's array must be freed with XFree; a window that is gone or childless gives an
    // empty list.
    std::vector<XID> children(XID window) const {
        Window root = 0, parent = 0, *kids = nullptr;
        unsigned int n = 0;
        std::vector<XID> out;
        if (XQueryTree(x, window, &root, &parent, &kids, &n) && kids != nullptr) {
            out.assign(kids, kids + n);
            XFree(kids);
        }
        return out;
    }

    // The bytes are taken as the property stores them, without converting from its encoding, so
    // comparisons with a name are byte for byte.
    std::string name(XID window) const {
        XTextProperty text{};
        std::string out;
        if (XGetWMName(x, window, &text) && text.value != nullptr) {
            out.assign(reinterpret_cast<char*>(text.value), text.nitems);
            XFree(text.value);
        }
        return out;
    }

    void walk(XID window, int depth, const std::function<void(XID, int)>& visit) const {
        for (XID child : children(window)) {
            visit(child, depth + 1);
            walk(child, depth + 1, visit);
        }
    }

    int pidOf(XID window) const {
        return static_cast<int>(cardinal(window, "_NET_WM_PID", XA_CARDINAL));
    }

    // The panel window trayer shows, which holds one socket window per embedded icon.
    std::vector<XID> trayPanels() const {
        std::vector<XID> panels;
        for (XID w : children(DefaultRootWindow(x)))
            if (name(w) == "panel") panels.push_back(w);
        return panels;
    }
};

XSession::XSession(const std::string& workFolder) : impl_(std::make_unique<Impl>()) {
    impl_->folder = workFolder;
    const auto [first, end] = displayNumbers();
    // Goes on to the next number until a connection to our own server stands. x stays null after a
    // failed try, and that keeps the loop running.
    for (int n = first; n < end && impl_->x == nullptr; ++n) {
        if (!displayFree(n)) continue;
        display_ = ":" + std::to_string(n);
        impl_->server = std::make_unique<ChildProcess>(
            std::vector<std::string>{"Xvfb", display_, "-screen", "0", "800x600x24", "-nolisten",
                                     "tcp"},
            Environment{}, workFolder + "/xvfb.log");
        // Another program may take the same number at the same moment: then Xvfb ends at once.
        waitFor(
            [&] {
                // An Xvfb that has ended will never answer, so this stops the wait early with x
                // still null instead of using up the ten seconds.
                if (impl_->server->waitExit(std::chrono::milliseconds(0))) return true;
                impl_->x = XOpenDisplay(display_.c_str());
                return impl_->x != nullptr;
            },
            std::chrono::seconds(10));
        // Make sure the server that answered is ours and not a neighbour's that won the race.
        if (impl_->x != nullptr && lockHolder(n) != impl_->server->pid()) {
            XCloseDisplay(impl_->x);
            impl_->x = nullptr;
        }
        if (impl_->x == nullptr) impl_->server.reset();
    }
    if (impl_->x == nullptr)
        throw std::runtime_error(first + 1 == end ? "display :" + std::to_string(first) +
                                                        " (TAVRINE_TEST_DISPLAY) is taken"
                                                  : "no X server could be started");
    XSetErrorHandler(ignoreXErrors);
    ::setenv("DISPLAY", display_.c_str(), 1);

    impl_->windowManager = std::make_unique<ChildProcess>(
        std::vector<std::string>{TAVRINE_TEST_WM_PATH}, Environment{}, workFolder + "/wm.log");
    // The manager holds the root's redirect once it runs: a second try is refused.
    const std::string wmLog = workFolder + "/wm.log";
    if (!waitFor(
            [&] {
                std::error_code ec;
                // On an error file_size returns the largest possible value, which is above 0, so
                // ec has to be checked as well. The manager prints its first line only after it
                // has asked for the redirect.
                return std::filesystem::file_size(wmLog, ec) > 0 && !ec;
            },
            std::chrono::seconds(10)))
        throw std::runtime_error("the window manager did not start");
}

// The order matters: stopTray still asks the server who owns the selection, and the connection is
// closed before the server ends because Xlib exits the process when a connection breaks.
XSession::~XSession() {
    stopTray();
    impl_->windowManager.reset();
    if (impl_->x) XCloseDisplay(impl_->x);
    impl_->server.reset();
}

void XSession::startTray() {
    if (impl_->tray) return;
    impl_->tray = std::make_unique<ChildProcess>(
        std::vector<std::string>{"trayer", "--edge", "bottom", "--align", "right", "--widthtype",
                                 "request", "--height", "24", "--transparent", "false"},
        Environment{{"DISPLAY", display_}}, impl_->folder + "/trayer.log");
    // Owning the selection is not enough: trayIcons() starts from the panel window, so that has to
    // exist too.
    if (!waitFor([&] { return trayOwned() && !impl_->trayPanels().empty(); }))
        throw std::runtime_error("trayer did not start");
}

void XSession::stopTray() {
    if (!impl_->tray) return;
    impl_->tray.reset(); // SIGTERM to our own trayer
    // Waits for the selection to be released, so that a test sees no notification area once this
    // returns.
    waitFor([&] { return !trayOwned(); }, std::chrono::seconds(5));
}

bool XSession::trayOwned() const {
    XSync(impl_->x, False);
    return XGetSelectionOwner(impl_->x, impl_->atom("_NET_SYSTEM_TRAY_S0")) != None;
}

// Goes down three levels from the root: panel, socket, icon. A socket whose icon has just left
// adds nothing.
std::vector<XID> XSession::trayIcons() const {
    std::vector<XID> icons;
    for (XID panel : impl_->trayPanels())
        for (XID socket : impl_->children(panel))
            for (XID icon : impl_->children(socket))
                icons.push_back(icon);
    return icons;
}

XID XSession::trayIconOf(int pid) const {
    for (XID icon : trayIcons())
        if (impl_->pidOf(icon) == pid) return icon;
    return 0;
}

// Looks only at the root's direct children, which suffices because the window manager here puts no
// frame around windows. With several matches the lowest in the stack is returned.
XID XSession::topLevel(int pid, const std::string& title) const {
    for (XID w : impl_->children(DefaultRootWindow(impl_->x)))
        if (impl_->pidOf(w) == pid && impl_->name(w) == title) return w;
    return 0;
}

std::vector<XID> XSession::viewableTopLevels(int pid) const {
    std::vector<XID> out;
    for (XID w : impl_->children(DefaultRootWindow(impl_->x)))
        if (impl_->pidOf(w) == pid && isViewable(w)) out.push_back(w);
    return out;
}

bool XSession::isViewable(XID window) const {
    XWindowAttributes a{};
    // IsViewable also requires every ancestor to be mapped, so a mapped icon in an unmapped panel
    // does not count.
    return XGetWindowAttributes(impl_->x, window, &a) && a.map_state == IsViewable;
}

long XSession::wmState(XID window) const {
    // The property's type is the atom WM_STATE itself, not CARDINAL; asking for another type would
    // give -1.
    return impl_->cardinal(window, "WM_STATE", impl_->atom("WM_STATE"));
}

// The result may be 0 (None) or 1 (PointerRoot), which X uses when no particular window has the
// focus.
XID XSession::focusWindow() const {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(impl_->x, &focus, &revert);
    return focus;
}

std::vector<std::string> XSession::netWmState(XID window) const {
    Atom actual = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    // Reads up to 64 atoms. A window without the property gives an empty list.
    if (XGetWindowProperty(impl_->x, window, impl_->atom("_NET_WM_STATE"), 0, 64, False, XA_ATOM,
                           &actual, &format, &count, &after, &data) == Success &&
        data != nullptr) {
        auto* atoms = reinterpret_cast<Atom*>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char* n = XGetAtomName(impl_->x, atoms[i]);
            if (n) {
                names.emplace_back(n);
                XFree(n);
            }
        }
    }
    if (data) XFree(data);
    return names;
}

XSession::Rect XSession::geometry(XID window) const {
    XWindowAttributes a{};
    Rect r;
    if (!XGetWindowAttributes(impl_->x, window, &a)) return r;
    Window child = 0;
    // The attributes give a position relative to the parent, which for a tray icon is its socket,
    // so the window's own corner is translated to root coordinates. A window that is gone keeps
    // the all-zero Rect.
    XTranslateCoordinates(impl_->x, window, DefaultRootWindow(impl_->x), 0, 0, &r.x, &r.y, &child);
    r.width = a.width;
    r.height = a.height;
    return r;
}

XSession::Rect XSession::screen() const {
    return {0, 0, DisplayWidth(impl_->x, 0), DisplayHeight(impl_->x, 0)};
}

void XSession::requestClose(XID window) const {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = window;
    e.xclient.message_type = impl_->atom("WM_PROTOCOLS");
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(impl_->atom("WM_DELETE_WINDOW"));
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window. No reply is awaited, hence the flush.
    XSendEvent(impl_->x, window, False, NoEventMask, &e);
    XFlush(impl_->x);
}

void XSession::watchMaps(XID window) {
    XSelectInput(impl_->x, window, StructureNotifyMask);
    // The server has taken in the selection before this returns, so a map that the test causes
    // next is counted.
    XSync(impl_->x, False);
    impl_->maps[window] = 0;
}

int XSession::mapsSinceWatch(XID window) {
    // Brings the events the server has already sent into the local queue, since the check below
    // does not wait. The count adds up over calls until watchMaps resets it.
    XSync(impl_->x, False);
    XEvent e;
    while (XCheckWindowEvent(impl_->x, window, StructureNotifyMask, &e))
        if (e.type == MapNotify) ++impl_->maps[window];
    return impl_->maps[window];
}

bool XSession::pingAnswered(XID window, std::chrono::milliseconds timeout) {
    Display* x = impl_->x;
    const Window root = DefaultRootWindow(x);
    // The answer goes to the root window for whoever listens there.
    XSelectInput(x, root, StructureNotifyMask);
    static long stamp = 0;
    // Each ping has its own number, so a late answer to ping 1, which timed out, is not taken for
    // the answer to ping 2.
    ++stamp;
    XEvent ping{};
    ping.xclient.type = ClientMessage;
    ping.xclient.window = window;
    ping.xclient.message_type = impl_->atom("WM_PROTOCOLS");
    ping.xclient.format = 32;
    ping.xclient.data.l[0] = static_cast<long>(impl_->atom("_NET_WM_PING"));
    ping.xclient.data.l[1] = stamp;
    ping.xclient.data.l[2] = static_cast<long>(window);
    XSendEvent(x, window, False, NoEventMask, &ping);
    XFlush(x);
    return waitFor(
        [&] {
            XSync(x, False);
            XEvent e;
            // Takes only client messages to the root out of the queue; MapNotify events of watched
            // windows stay there for mapsSinceWatch.
            while (XCheckTypedWindowEvent(x, root, ClientMessage, &e))
                if (e.xclient.message_type == impl_->atom("WM_PROTOCOLS") &&
                    static_cast<Atom>(e.xclient.data.l[0]) == impl_->atom("_NET_WM_PING") &&
                    e.xclient.data.l[1] == stamp)
                    return true;
            return false;
        },
        timeout);
}

bool XSession::xdotool(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{"xdotool"};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv) == 0;
}

bool XSession::click(XID window, int button, int repeat) const {
    // Clicks 8 pixels in from the window's top left corner, which also lies within an icon of the
    // 24-pixel tray. Repeated clicks follow 80 ms apart.
    return xdotool({"mousemove", "--window", hex(window), "8", "8", "click", "--repeat",
                    std::to_string(repeat), "--delay", "80", std::to_string(button)});
}

} // namespace tavrine::test
