#pragma once
// Batches of the window server's notices (X11Windows.cpp): while a batch is
// open, the connection is read for notices at most once, by the first call
// that takes them; later calls take what that read brought. The main loop
// opens one per tick, so a tick's questions about the game window and our
// own windows cost one read of the socket.
//
// This header names no X11 header on purpose.

namespace tarvik::platform {

// Opens a batch; false (and nothing changes) when one is open already.
bool BeginNoticeBatch();
// Closes the open batch.
void EndNoticeBatch();

} // namespace tarvik::platform
