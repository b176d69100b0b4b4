// SPDX-License-Identifier: MIT
// The program's application state (src/app/state.h) as the in-process tests reset it: one list
// of every variable, whose values at the process's start are put back before each test. A docs
// test checks that the list names every variable state.h declares.
#pragma once

#include <string>
#include <vector>

// The names of the variables the list holds, in state.h's order.
const std::vector<std::string>& programStateNames();

// Puts every variable back to the value it had when the process started.
void resetProgramState();
