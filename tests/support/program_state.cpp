// SPDX-License-Identifier: MIT
// The program's application state (src/app/state.h) as the in-process tests reset it: one list
// of every variable, whose values at the process's start are put back before each test. A docs
// test checks that the list names every variable state.h declares.
#include "program_state.h"

#include <functional>

#include "app/state.h"

namespace {

// A variable of the state, with a copy of its value taken at start, before any test ran.
struct StateVariable {
    std::string name;
    std::function<void()> reset;
};

template <typename Value> StateVariable variable(const char* name, Value* value)
{
    const Value atStart = *value;
    return {name, [value, atStart] { *value = atStart; }};
}

// Every variable of src/app/state.h, in its order.
const std::vector<StateVariable>& stateVariables()
{
    static const std::vector<StateVariable> variables = {
        variable("font", &font),
        variable("stencilFlag", &stencilFlag),
        variable("stencilBits", &stencilBits),
        variable("drawMode", &drawMode),
        variable("cameraDistance", &cameraDistance),
        variable("cameraAngleX", &cameraAngleX),
        variable("cameraAngleY", &cameraAngleY),
        variable("mouseX", &mouseX),
        variable("mouseY", &mouseY),
        variable("mouseLeftDown", &mouseLeftDown),
        variable("mouseRightDown", &mouseRightDown),
    };
    return variables;
}

// Taken as the process starts, before main and so before any test changes the state.
[[maybe_unused]] const bool startValuesTaken = !stateVariables().empty();

} // namespace

const std::vector<std::string>& programStateNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all;
        for (const StateVariable& state : stateVariables()) {
            all.push_back(state.name);
        }
        return all;
    }();
    return names;
}

void resetProgramState()
{
    for (const StateVariable& state : stateVariables()) {
        state.reset();
    }
}
