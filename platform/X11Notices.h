#pragma once
// Batches of the window server's notices (X11Windows.cpp): while a batch is
// open, the connection is read for notices at most once, by the first call
// that takes them; later calls take what that read brought. The main loop
// opens one per tick, so a tick's questions about the game window, our own
// windows and the pointer cost one read of the socket.
//
// This header names no X11 header on purpose.

namespace tarvik::platform {

// Opens a batch; false (and nothing changes) when one is open already.
bool BeginNoticeBatch();
// Closes the open batch.
void EndNoticeBatch();

// The mouse position in root (screen) pixels, for a caller that asks once a
// tick: asked of the server only when the pointer may have moved since the
// last answer (a raw motion or button event of XInput 2 came since), else the
// last answer at no cost. A warp makes no such event: at least every 25th
// call asks all the same. Asks every time where the server lacks XInput 2.1.
// False without a display.
bool WatchPointerPosition(int& x, int& y);

// A pointer event (enter, leave, motion, button) came to one of this
// program's own windows through the toolkit's connection: the pointer may
// have moved (a warp makes such events but no raw one), so the next
// WatchPointerPosition asks the server. An answer kept from before the event
// never stands against what the event's handler set.
void NotePointerEvent();

} // namespace tarvik::platform
