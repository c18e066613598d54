#pragma once

/** The silent shared-mode stream into the virtual cable's playback endpoint
    ("Hi-Fi Cable Input") that keeps the endpoint playing while FlexASIO opens
    its loopback capture. One process-wide state; a worker thread tops the
    stream up with silence every 20 ms. Start and stop come in pairs from the
    same caller on the message thread, and a start never happens while the
    primer runs. Every line goes to the debug log. */

/** [message thread] Starts the silent stream; true when it runs. On failure
    everything taken is released and nothing is left running. */
bool startLoopbackPrimer();

/** [message thread] Stops a running stream and releases it; does nothing
    (and logs nothing) when the primer is not running. */
void stopLoopbackPrimer();

/** [message thread] Releases what the primer's state holds. The worker must
    not be running (stopLoopbackPrimer joins it first). */
void releaseLoopbackPrimer();

/** [primer worker thread] The worker's body: refills the stream with silence
    every 20 ms while the primer runs. */
void loopbackPrimerThread();

/** [any thread] Whether the silent stream runs (for tests and diagnostics). */
bool isLoopbackPrimerRunning();
