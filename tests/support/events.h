#pragma once

#include <functional>

class QWidget;

namespace testsupport {

// Runs the event loop (deferred deletes included) until done() holds or
// the time is up; gives done()'s last answer. The events already queued
// run first, also when done() holds from the start. Wait for the very
// condition the next check asserts: a window on screen is no sign that the
// steps queued behind its showing have run. The limit only keeps a failing
// test from hanging: it is generous, so that load cannot beat it.
bool waitFor(const std::function<bool()>& done, int ms = 30000);

// Runs what is queued now (posted events, zero-time timers, window-system
// events, deferred deletes), then what that queued in turn, `rounds` deep.
// The wait before a check that something did NOT happen: what the program
// queued to do has run, however slowly, so the check cannot pass only
// because it has not run yet. Timers with an interval are no part of it:
// run such a step by its handler, or wait for a sign that it ran.
void runQueuedEvents(int rounds = 3);

// Sends a plain mouse move (no button held) to a widget, as hovering does.
void moveMouseOver(QWidget* widget);

} // namespace testsupport
