// SPDX-License-Identifier: MIT
// Watching and driving a program from outside, as a person would: its window on the X server,
// the pixels the server shows, and real input through XTEST.
#include "x_client.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include "clock.h"

namespace {

// The X errors that come while a trap is set: a window the program destroyed (it ended, or
// crashed) answers a query or a grab with BadWindow, which Xlib's own handler answers by ending
// the whole test process.
int trapsSet = 0;
// Shared by nested traps: it is cleared only when the outermost trap is set, so an error caught
// inside windowTitle still shows in the failed() of the trap findTopWindow holds around it.
bool errorCaught = false;
// The handler that was in place before openDisplay installed recordError; null until then, which
// is also how openDisplay knows that it still has to install it.
int (*xlibHandler)(Display*, XErrorEvent*) = nullptr;

// Xlib ignores the value returned here; what matters is returning at all, since its default
// handler exits. With no trap set, the error goes on to the earlier handler.
int recordError(Display* display, XErrorEvent* error)
{
    if (trapsSet > 0) {
        errorCaught = true;
        return 0;
    }
    return xlibHandler != nullptr ? xlibHandler(display, error) : 0;
}

// While one lives, X errors are recorded instead of ending the process; gone() says whether one
// came, once the server has answered everything asked so far.
class ErrorTrap {
  public:
    explicit ErrorTrap(Display* display) : display_(display)
    {
        if (trapsSet++ == 0) {
            errorCaught = false;
        }
    }
    ~ErrorTrap()
    {
        // Requests are buffered and their errors arrive later, so the round trip comes before the
        // count drops: an error from a request made under this trap is still met while the trap
        // counts.
        XSync(display_, False);
        --trapsSet;
    }
    // A copy would lower trapsSet a second time when it is destroyed.
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;
    bool failed()
    {
        // Without this round trip the answer could miss an error the server has yet to send. Once
        // true, it stays true until a new outermost trap is set.
        XSync(display_, False);
        return errorCaught;
    }

  private:
    Display* display_;
};

// A channel of a pixel as 8 bits, wherever the visual keeps it and however wide it is.
std::uint8_t channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask has no set bit for the loop below to stop at.
    if (mask == 0) {
        return 0;
    }
    int shift = 0;
    while (((mask >> shift) & 1UL) == 0) {
        ++shift;
    }
    // The largest value the channel can hold, so that it scales to 255. For a green mask of 0x07E0
    // the shift is 5 and the maximum 63; a pixel of 0x0400 gives 32, and 32 * 255 / 63 is 129.
    const unsigned long maximum = mask >> shift;
    return static_cast<std::uint8_t>(((pixel & mask) >> shift) * 255UL / maximum);
}

// Searches the window tree from `parent` down: a window manager puts each client window inside a
// frame window of its own, so the client is not always a child of the root.
Window findWindow(Display* display, Window parent, const std::string& title, bool anyTitle)
{
    Window root = 0, itsParent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, parent, &root, &itsParent, &children, &count) != 0) {
        // All the children at this level are tried before any is descended into, so a match here
        // wins over one deeper down.
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            XWindowAttributes attributes;
            // Windows that are gone or not shown cannot match. The descent below still enters
            // them, but nothing under an unmapped window is viewable either.
            if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable) {
                continue;
            }
            if (anyTitle) {
                XTextProperty name;
                if (XGetWMName(display, children[i], &name) != 0) {
                    XFree(name.value);
                    found = children[i];
                }
            } else if (windowTitle(display, children[i]) == title || windowUtf8Title(display, children[i]) == title) {
                found = children[i];
            }
        }
        for (unsigned int i = 0; i < count && found == 0; ++i) {
            found = findWindow(display, children[i], title, anyTitle);
        }
        XFree(children);
    }
    return found;
}

Window findTopWindow(Display* display, const std::string& title, bool anyTitle)
{
    // A window seen in the tree can be gone by the time it is asked about: that one is skipped.
    ErrorTrap trap(display);
    const Window found = findWindow(display, DefaultRootWindow(display), title, anyTitle);
    // An error may have cut the first search short, so the tree is walked once more from the root.
    // The trap is still set, so a window vanishing during the second walk is survived too.
    return trap.failed() ? findWindow(display, DefaultRootWindow(display), title, anyTitle) : found;
}

Window waitFor(Display* display, const std::string& title, bool anyTitle, int timeoutMs, const char* file, int line)
{
    Window window = 0;
    // The condition leaves its latest result in `window`, so a timeout returns 0 from the last
    // failed search.
    waitUntil([&] { return (window = findTopWindow(display, title, anyTitle)) != 0; }, timeoutMs, 20, file, line);
    return window;
}

} // namespace

Display* openDisplay(const std::string& name)
{
    // The handler is process-wide and must be installed once: a second call would hand back
    // recordError as the earlier handler, and an error outside a trap would then make it call
    // itself without end.
    if (xlibHandler == nullptr) {
        xlibHandler = XSetErrorHandler(recordError);
    }
    return XOpenDisplay(name.c_str());
}

Window waitForWindow(Display* display, const std::string& title, int timeoutMs, const char* file, int line)
{
    return waitFor(display, title, false, timeoutMs, file, line);
}

Window windowTitled(Display* display, const std::string& title) { return findTopWindow(display, title, false); }

Window waitForAnyWindow(Display* display, int timeoutMs, const char* file, int line)
{
    return waitFor(display, "", true, timeoutMs, file, line);
}

std::string windowTitle(Display* display, Window window)
{
    ErrorTrap trap(display);
    XTextProperty name;
    if (XGetWMName(display, window, &name) == 0 || name.value == nullptr) {
        return "";
    }
    std::string title(reinterpret_cast<const char*>(name.value), name.nitems);
    XFree(name.value);
    return title;
}

namespace {

// A window property's items (8-bit bytes or 32-bit numbers, which Xlib hands over as longs).
template <typename Item> std::vector<Item> propertyOf(Display* display, Window window, const char* name, Atom type)
{
    ErrorTrap trap(display);
    Atom actualType = 0;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<Item> items;
    // The length is counted in 32-bit units, so up to 64 MiB is read in one request. A property
    // that is absent or of another type yields no items, and so an empty vector.
    if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1L << 24, False, type, &actualType,
                           &format, &count, &remaining, &data) == Success &&
        data != nullptr) {
        // The pointer steps by Item, so callers must pair char with 8-bit properties and long with
        // 32-bit ones, even where a long is 64 bits wide.
        const auto* first = reinterpret_cast<const Item*>(data);
        items.assign(first, first + count);
    }
    if (data != nullptr) {
        XFree(data);
    }
    return items;
}

} // namespace

std::string windowUtf8Title(Display* display, Window window)
{
    const std::vector<char> title =
        propertyOf<char>(display, window, "_NET_WM_NAME", XInternAtom(display, "UTF8_STRING", False));
    return {title.begin(), title.end()};
}

std::vector<Image> windowIcons(Display* display, Window window)
{
    // Width, height, then width x height pixels as ARGB, one picture after the other.
    const std::vector<long> numbers = propertyOf<long>(display, window, "_NET_WM_ICON", XA_CARDINAL);
    std::vector<Image> icons;
    for (std::size_t at = 0; at + 2 <= numbers.size();) {
        Image icon;
        icon.width = static_cast<int>(numbers[at]);
        icon.height = static_cast<int>(numbers[at + 1]);
        const std::size_t pixels = static_cast<std::size_t>(icon.width) * static_cast<std::size_t>(icon.height);
        at += 2;
        // Checked before any pixel is read: a size that is not positive, or more pixels than
        // remain, ends the list, and the pictures already read are kept. A 2 x 1 picture at 0 has
        // its pixels at 2 and 3, and the next starts at 4.
        if (icon.width <= 0 || icon.height <= 0 || at + pixels > numbers.size()) {
            break;
        }
        for (std::size_t pixel = 0; pixel < pixels; ++pixel) {
            const auto argb = static_cast<std::uint32_t>(numbers[at + pixel]);
            // Reorders ARGB into RGBA bytes: 0x80FF4020 is stored as FF, 40, 20, 80.
            for (const unsigned shift : {16U, 8U, 0U, 24U}) {
                icon.rgba.push_back(static_cast<std::uint8_t>(argb >> shift));
            }
        }
        at += pixels;
        icons.push_back(icon);
    }
    return icons;
}

WindowPlace windowPlace(Display* display, Window window)
{
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0 || trap.failed()) {
        return {};
    }
    int rootX = 0, rootY = 0;
    Window child = 0;
    // The attributes give a position relative to the parent, which may be a window manager's
    // frame, so the window's own corner is translated to root coordinates.
    XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &rootX, &rootY, &child);
    return trap.failed() ? WindowPlace{} : WindowPlace{rootX, rootY, attributes.width, attributes.height};
}

bool windowExists(Display* display, Window window)
{
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    return XGetWindowAttributes(display, window, &attributes) != 0 && !trap.failed();
}

Image grabWindow(Display* display, Window window)
{
    ErrorTrap trap(display);
    XWindowAttributes attributes{};
    Image image;
    if (XGetWindowAttributes(display, window, &attributes) == 0 || trap.failed()) {
        return image;
    }
    // The window can shrink, be hidden or vanish after its size was read; the request then fails
    // and the empty image is returned.
    XImage* pixels = XGetImage(display, window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (pixels == nullptr || trap.failed()) {
        if (pixels != nullptr) {
            XDestroyImage(pixels);
        }
        return image;
    }
    image.width = attributes.width;
    image.height = attributes.height;
    image.rgba.resize(static_cast<std::size_t>(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const unsigned long pixel = XGetPixel(pixels, x, y);
            // Rows follow each other without padding, four bytes a pixel: in a picture 400 wide, x
            // = 10, y = 2 starts at (2 * 400 + 10) * 4 = 3240.
            std::uint8_t* out = &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
            out[0] = channel(pixel, pixels->red_mask);
            out[1] = channel(pixel, pixels->green_mask);
            out[2] = channel(pixel, pixels->blue_mask);
            out[3] = 255;
        }
    }
    XDestroyImage(pixels);
    return image;
}

void movePointerTo(Display* display, int rootX, int rootY)
{
    // The last argument of the XTEST calls is a delay in milliseconds, and CurrentTime is 0, so
    // the event is made at once. The sync waits for the server, not for the program to handle it.
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, CurrentTime);
    XSync(display, False);
}

void setButton(Display* display, unsigned int button, bool down)
{
    XTestFakeButtonEvent(display, button, down ? True : False, CurrentTime);
    XSync(display, False);
}

void setKey(Display* display, const char* keysymName, bool down)
{
    // A key code names the key alone, without modifiers: where "a" and "A" share a key, both press
    // it the same way, and Shift has to be held separately.
    const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    XTestFakeKeyEvent(display, code, down ? True : False, CurrentTime);
    XSync(display, False);
}

void tapKey(Display* display, const char* keysymName)
{
    setKey(display, keysymName, true);
    setKey(display, keysymName, false);
}

void sendKey(Display* display, Window window, const char* keysymName)
{
    ErrorTrap trap(display);
    XKeyEvent event{};
    event.display = display;
    event.window = window;
    event.root = DefaultRootWindow(display);
    event.time = CurrentTime;
    event.same_screen = True;
    event.keycode = XKeysymToKeycode(display, XStringToKeysym(keysymName));
    for (const int type : {KeyPress, KeyRelease}) {
        event.type = type;
        // With propagation on, the event climbs to an ancestor when no client has selected it on
        // the window itself. It arrives marked as sent, which a program can tell from real input.
        XSendEvent(display, window, True, type == KeyPress ? KeyPressMask : KeyReleaseMask,
                   reinterpret_cast<XEvent*>(&event));
    }
    XSync(display, False);
}

void dragPointer(Display* display, int fromX, int fromY, int toX, int toY, int steps)
{
    for (int step = 1; step <= steps; ++step) {
        // Multiplying before dividing keeps rounding from adding up, and the last step lands
        // exactly on the target: 0 to 10 in 4 steps visits 2, 5, 7 and 10. The starting point is
        // not sent, so the caller places the pointer there first.
        movePointerTo(display, fromX + (toX - fromX) * step / steps, fromY + (toY - fromY) * step / steps);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void dragFromMiddle(Display* display, const WindowPlace& place, unsigned int button, int right, int down,
                    int pixelsPerStep)
{
    const int fromX = place.x + 200, fromY = place.y + 150;
    movePointerTo(display, fromX, fromY);
    setButton(display, button, true);
    // The longer axis sets the number of steps, rounded up: -30 and 12 at 7 pixels a step give (30
    // + 6) / 7 = 5 steps. A drag of no distance still makes one step.
    const int pixels = std::max(std::abs(right), std::abs(down));
    dragPointer(display, fromX, fromY, fromX + right, fromY + down,
                std::max(1, (pixels + std::max(1, pixelsPerStep) - 1) / std::max(1, pixelsPerStep)));
    // Released before the pointer returns, so the way back is not part of the drag.
    setButton(display, button, false);
    movePointerTo(display, fromX, fromY);
}

void resizeWindow(Display* display, Window window, int width, int height)
{
    ErrorTrap trap(display);
    XResizeWindow(display, window, static_cast<unsigned int>(width), static_cast<unsigned int>(height));
    // Only the server has the request by now; a window manager may still have to act on it, so the
    // new size may show later.
    XSync(display, False);
}

void sendDeleteWindow(Display* display, Window window)
{
    ErrorTrap trap(display);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created the
    // window, whatever events it selected. The program then closes in its own time, after this
    // returns.
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}
