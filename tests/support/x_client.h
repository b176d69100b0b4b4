// SPDX-License-Identifier: MIT
// Watching and driving a program from outside, as a person would: its window on the X server,
// the pixels the server shows, and real input through XTEST.
#pragma once

#include <string>
#include <vector>

#include <X11/Xlib.h>

#include "clock.h"
#include "image.h"

struct WindowPlace {
    int x = 0, y = 0, width = 0, height = 0; // on the root window
};

// Opens a connection; the first also makes X errors on windows that vanish survivable.
Display* openDisplay(const std::string& name);

// The first top-level window with this title, as its WM_NAME or its UTF-8 _NET_WM_NAME holds
// it (any titled window for waitForAnyWindow), or 0 after the timeout.
Window waitForWindow(Display* display, const std::string& title, int timeoutMs, const char* file = __builtin_FILE(),
                     int line = __builtin_LINE());
Window waitForAnyWindow(Display* display, int timeoutMs, const char* file = __builtin_FILE(),
                        int line = __builtin_LINE());
// The window with this title now, without waiting (0 when there is none).
Window windowTitled(Display* display, const std::string& title);
std::string windowTitle(Display* display, Window window);
// The title as the window manager's own property holds it, in UTF-8 ("" when it has none).
std::string windowUtf8Title(Display* display, Window window);
// The pictures of the window's icon (_NET_WM_ICON), as a desktop shows them in its task bar.
std::vector<Image> windowIcons(Display* display, Window window);
WindowPlace windowPlace(Display* display, Window window); // all zero when the window is gone

// What the server shows in the window now; an empty picture when the window is gone. Every call
// here that names a window survives its going away (the X error is caught, not fatal).
Image grabWindow(Display* display, Window window);
// Whether the window is still there.
bool windowExists(Display* display, Window window);

void movePointerTo(Display* display, int rootX, int rootY);
void setButton(Display* display, unsigned int button, bool down);
void setKey(Display* display, const char* keysymName, bool down);
void tapKey(Display* display, const char* keysymName);
// A key press and release sent to the window itself rather than through XTEST, for servers
// whose XTEST cannot be used.
void sendKey(Display* display, Window window, const char* keysymName);
// Moves the pointer from one point to another in small steps, as a hand would.
void dragPointer(Display* display, int fromX, int fromY, int toX, int toY, int steps);
// A drag with `button` held from the middle of a 400 x 300 window at `place`, `right` and `down`
// pixels, in steps as a hand makes it (a pixel each, or `pixelsPerStep`); the pointer then goes
// back to the middle.
void dragFromMiddle(Display* display, const WindowPlace& place, unsigned int button, int right, int down,
                    int pixelsPerStep = 1);

// Resizes a top-level window, as a window manager does when the user drags its corner.
void resizeWindow(Display* display, Window window, int width, int height);

// Asks the window to close, the way a window manager's close button does.
void sendDeleteWindow(Display* display, Window window);
