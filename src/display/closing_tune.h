// The tune that plays under the closing "Thank You" screen: eight notes in
// the default octave, 4.8 seconds, in the background and legato.
#pragma once

#include <string_view>

constexpr std::string_view kClosingTune = "MB ML t100 f8 g4 f8 e8 f4 e8 d2 c2";
