#pragma once

namespace vendrel {

// Turns SIGTERM (a session's logout, a service manager, a test) into an
// orderly quit of the event loop, so that the program closes its databases
// and ends with status 0 instead of dying with open files. Call once, after
// the application object exists.
void quitOnTerminationSignal();

// True once SIGTERM has arrived and been handled: a start-up that was
// interrupted does not go on into the main window.
bool terminationRequested();

} // namespace vendrel
