// Values written the way a user types them at the dialogue prompts.
#pragma once

#include <string>
#include <vector>

// The shortest plain decimal that reads back as exactly `v` in single
// precision: "5.431", "0.33333334", "90", "0.00001". The entry reader takes
// it whatever the magnitude, so no exponent form is needed.
std::string real_answer_text(float v);

// The lines as keystrokes: each line followed by a newline.
std::string keystroke_text(const std::vector<std::string>& lines);
