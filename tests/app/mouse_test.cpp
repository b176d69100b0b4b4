// SPDX-License-Identifier: MIT
// Button and motion sequences and the camera they leave, and in pixels: a drag changes the
// pose of both renderings alike.
#include "app/mouse.h"

#include <vector>

#include <gtest/gtest.h>

#include "app/state.h"
#include "gl_env.h"
#include "gl_includes.h"
#include "pictures.h"

namespace {

// One toolkit event: a button change at a position, or a motion to a position.
struct MouseEvent {
    int button; // -1 for motion
    int state;
    int x, y;
};

// Shorthand for the case tables: `press` and `release` carry the button and its new state, while
// `move` fills in button -1, which no GLUT button code uses, and a state that the replay loop
// never reads.
MouseEvent press(int button, int x, int y) { return {button, GLUT_DOWN, x, y}; }
MouseEvent release(int button, int x, int y) { return {button, GLUT_UP, x, y}; }
MouseEvent move(int x, int y) { return {-1, 0, x, y}; }

struct MouseCase {
    const char* name;
    std::vector<MouseEvent> events;
    // The camera expected after the last event, counted from a start pose of 0, 0, 0. Vertical
    // movement turns about x and horizontal movement about y, so `angleX` goes with the y
    // coordinates of the events and `angleY` with the x coordinates.
    float angleX, angleY, distance;
    // The position the program should have recorded last, which need not be the last event's: a
    // motion with neither the left nor the right button down leaves it alone, and a right drag
    // updates only y.
    float mouseX, mouseY;
};

// Test names and failure messages show the case by its name.
void PrintTo(const MouseCase& value, std::ostream* out) { *out << value.name; }

constexpr int left = GLUT_LEFT_BUTTON;
constexpr int middle = GLUT_MIDDLE_BUTTON;
constexpr int right = GLUT_RIGHT_BUTTON;

} // namespace

class MouseTest : public FrameTest, public ::testing::WithParamInterface<MouseCase> {};

// Replays a case by calling the callbacks directly, in order and without the event loop, then
// compares only the end state. An error in an early event shows up because later movements are
// measured from the position recorded before them.
TEST_P(MouseTest, DragsMoveTheCameraByTheirGains)
{
    for (const MouseEvent& event : GetParam().events) {
        // The sign alone selects the callback, so codes 3 and 4, which are neither left, middle
        // nor right, still reach `mouseCB` as button changes.
        if (event.button < 0) {
            mouseMotionCB(event.x, event.y);
        } else {
            mouseCB(event.button, event.state, event.x, event.y);
        }
    }
    // Compared with a tolerance of a few float steps, because the camera values are sums: the
    // right drag from y 100 over 110 to 150 adds 2 and then 8 at 0.2 units a pixel.
    EXPECT_FLOAT_EQ(cameraAngleX, GetParam().angleX);
    EXPECT_FLOAT_EQ(cameraAngleY, GetParam().angleY);
    EXPECT_FLOAT_EQ(cameraDistance, GetParam().distance);
    EXPECT_FLOAT_EQ(mouseX, GetParam().mouseX);
    EXPECT_FLOAT_EQ(mouseY, GetParam().mouseY);
}

// After the events come `angleX`, `angleY`, `distance`, `mouseX` and `mouseY`. With both buttons
// held, going from (10, 10) to (40, 70) is 30 right and 60 down, hence 60, 30 and an unchanged
// distance of 0.
INSTANTIATE_TEST_SUITE_P(
    Sequences, MouseTest,
    ::testing::Values(
        MouseCase{"LeftDragTurnsADegreeAPixel",
                  {press(left, 100, 100), move(130, 90), move(150, 120), release(left, 150, 120)},
                  20,
                  50,
                  0,
                  150,
                  120},
        MouseCase{"RightDragDownComesNearer",
                  {press(right, 200, 100), move(205, 110), move(190, 150), release(right, 190, 150)},
                  0,
                  0,
                  10,
                  190,
                  150},
        MouseCase{"RightDragUpGoesFarther", {press(right, 200, 200), move(200, 185)}, 0, 0, -3, 200, 185},
        MouseCase{
            "RightDragSidewaysChangesNothing", {press(right, 50, 80), move(150, 80), move(300, 80)}, 0, 0, 0, 50, 80},
        MouseCase{"BothButtonsTurnButKeepTheDistance",
                  {press(left, 10, 10), press(right, 10, 10), move(40, 70)},
                  60,
                  30,
                  0,
                  40,
                  70},
        MouseCase{"MiddleDragOnlyRecordsThePosition",
                  {press(middle, 10, 20), move(90, 120), release(middle, 95, 125)},
                  0,
                  0,
                  0,
                  95,
                  125},
        MouseCase{"OtherButtonCodesOnlyRecordThePosition",
                  {press(3, 10, 20), move(90, 120), release(4, 30, 40), move(60, 60)},
                  0,
                  0,
                  0,
                  30,
                  40},
        MouseCase{"NoJumpAfterMovingWithNoButton",
                  {press(left, 0, 0), move(10, 0), release(left, 10, 0), move(300, 200), press(left, 300, 200),
                   move(305, 200)},
                  0,
                  15,
                  0,
                  305,
                  200},
        MouseCase{
            "ReleaseStopsTheTurn", {press(left, 0, 0), move(5, 5), release(left, 5, 5), move(50, 50)}, 5, 5, 0, 5, 5},
        // The toolkit calls the motion callback while any button is held: a middle drag after a
        // right one must find the right button's flag cleared.
        MouseCase{"AReleasedRightButtonMovesNothingOnALaterMiddleDrag",
                  {press(right, 100, 100), move(100, 110), release(right, 100, 110), press(middle, 100, 110),
                   move(100, 150), release(middle, 100, 150)},
                  0,
                  0,
                  2,
                  100,
                  150},
        MouseCase{"AnglesGoPastAFullTurnUnwrapped",
                  {press(left, 0, 0), move(500, -450), move(-300, 800)},
                  800,
                  -300,
                  0,
                  -300,
                  800},
        MouseCase{"PositionsOutsideTheWindowAreUsedAsTheyCome",
                  {press(right, 100, 100), move(-2000, 5100)},
                  0,
                  0,
                  1000,
                  100,
                  5100}),
    [](const auto& info) { return std::string(info.param.name); });

using MouseFrameTest = FrameTest;

// Drags once with each button, then draws the same pose lit and stencil-filled, so the two
// pictures can be compared pixel by pixel.
TEST_F(MouseFrameTest, ADragTurnsBothRenderingsAlike)
{
    const Frame before = frame("before-drag");
    // 60 pixels right and 30 down: 60 degrees about y and 30 about x.
    mouseCB(GLUT_LEFT_BUTTON, GLUT_DOWN, 100, 100);
    mouseMotionCB(160, 130);
    // The left button has to be up before the right drag starts, since with both held the distance
    // would stay as it is.
    mouseCB(GLUT_LEFT_BUTTON, GLUT_UP, 160, 130);
    mouseCB(GLUT_RIGHT_BUTTON, GLUT_DOWN, 160, 130);
    // 10 pixels down bring the teapot 2 units closer, from 5 units before the eye to 3.
    mouseMotionCB(160, 140);
    mouseCB(GLUT_RIGHT_BUTTON, GLUT_UP, 160, 140);
    const Frame lit = frame("after-drag-lit");
    // Set directly and not through a key press, so nothing but the rendering differs between the
    // two frames.
    stencilFlag = true;
    const Frame fill = frame("after-drag-fill");

    EXPECT_GT(outlineChanges(lit.colour, before.colour), 1000) << "the drag did not change the teapot's outline";
    EXPECT_EQ(fillMismatches(lit.colour, fill.colour), 0) << "the silhouette is not in the lit teapot's pose";
    EXPECT_GT(boundingBox(lit.colour, isGolden).width(), boundingBox(before.colour, isGolden).width())
        << "2 units nearer, the teapot looks larger";
}
