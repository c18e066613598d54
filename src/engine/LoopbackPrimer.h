#pragma once

/** The silent shared-mode stream into the virtual cable's playback endpoint that
    keeps it busy while FlexASIO opens its loopback capture. One process-wide
    state; start and stop come in pairs from the message thread. */

/** [message thread] True when the silent stream runs. */
bool startLoopbackPrimer();

/** [message thread] Stops a running stream; does nothing otherwise. */
void stopLoopbackPrimer();
