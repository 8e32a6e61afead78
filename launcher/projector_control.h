// Starts the projector hidden, titles, places and shows its first window,
// starts the MIDI player in the music modes, and supervises both.
#pragma once
#include <windows.h>

// How step 6 ended: the projector could not be started (nothing else
// happened, no message was shown), or the presentation ran and ended or its
// wait ran out.
enum PresentationEnd { kProjectorNotStarted, kPresentationOver };

// Step 6. A player that cannot be started is told at once and the run goes
// on: that is no end of the run.
PresentationEnd RunPresentation();
