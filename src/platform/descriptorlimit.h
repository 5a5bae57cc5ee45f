#pragma once

#include <QtGlobal>

namespace tarvel {

// The file descriptors the application asks to be able to hold open at once. A desktop session usually
// lets a program hold 1024 (its soft limit) while allowing far more (its hard limit): a program that waits
// on descriptors with poll(), as Qt, GLib and GStreamer do here, may raise the first up to the second.
// The capture bridge sets how many connections it holds by what the process may hold.
inline constexpr qint64 applicationDescriptorLimit = 4096;

// How many file descriptors the process may hold open at once: its soft limit (none: a large number).
qint64 openDescriptorLimit();

// Raises the soft limit to `wanted`, or to the hard limit when that is lower; never lowers it.
void raiseOpenDescriptorLimit(qint64 wanted);

// For a child process, between its start and its exec (a QProcess's child process modifier): puts back the
// soft limit the process had before raiseOpenDescriptorLimit() raised it. The raise is for this program's
// own connections; a program it starts may still wait on descriptors with select(), which fails on a
// descriptor numbered 1024 or more, or size a table of its own by the limit. Takes no lock.
void lowerOpenDescriptorLimitInChild();

} // namespace tarvel
