// The one clock of the program: milliseconds on a steady clock, for timed
// waits and frame timing.
#pragma once

long long platform_now_ms();
