// SPDX-License-Identifier: MIT
// A probe of the Wine shim's look-ups: the second library that defines probeName.
extern "C" int probeName() { return 2; }

// What the probe program calls, so that the linker keeps this library among its dependencies.
extern "C" int secondLoaded() { return 1; }
