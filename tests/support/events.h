#pragma once

#include <functional>

class QWidget;

namespace testsupport {

// Runs the event loop (deferred deletes included) until done() holds or
// the time is up; gives done()'s last answer. The events already queued
// run first, also when done() holds from the start. Wait for the very
// condition the next check asserts: a window on screen is no sign that the
// steps queued behind its showing have run.
bool waitFor(const std::function<bool()>& done, int ms = 5000);

// Sends a plain mouse move (no button held) to a widget, as hovering does.
void moveMouseOver(QWidget* widget);

} // namespace testsupport
