// The closing screen: back on the text screen, the thank-you line on red, a
// short tune in the background and a wait for any key.
#pragma once

#include "state/run_state.h"

void show_closing_screen(RunState& s);
