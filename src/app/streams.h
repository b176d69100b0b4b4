// SPDX-License-Identifier: MIT
// The standard streams: made safe to use before the toolkit starts, and the one error line.
#pragma once

// Opens any of standard input, output and error that the program was started without on the
// null device, so that no socket or file the libraries open later can take their place. On
// Windows, where the program has no console of its own, standard output goes to the console it
// was started from unless it was redirected.
void initStandardStreams();

// Writes a failure's line (it begins with "ERROR: ") and a line end to standard output, and
// flushes it. A reader that has gone away or a full device loses the line; it never ends the
// program.
void printErrorLine(const char* line);
