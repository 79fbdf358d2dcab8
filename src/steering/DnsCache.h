#pragma once

// Empties the system's resolver cache, so that no answer outlives the steering under which it was given.
// The outcome is only logged.
void FlushDnsCache();
