// SPDX-License-Identifier: MIT
// The writing side of the trace that the preloaded libraries keep of a program's frames: one
// "kind value time" line per event, into the file TEAPOT_TRACE names (trace_file.h reads it).
#pragma once

// Appends one event, stamped with the monotonic clock; nothing when TEAPOT_TRACE is not set.
void traceEvent(const char* what, long long value);
