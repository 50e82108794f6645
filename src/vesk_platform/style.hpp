// How the report looks: colours and the progress display, chosen from the
// environment and from whether standard error is a terminal.
#pragma once

#include <string>
#include <string_view>

namespace vesk_platform {

// The variables that choose the style; an unset variable reads as empty.
struct StyleEnv {
    std::string_view no_color;        // NO_COLOR
    std::string_view clicolor_force;  // CLICOLOR_FORCE
    std::string_view term;            // TERM
};

struct OutputStyle {
    bool colour = false;
    bool display = false;  // the progress display may be drawn
};

// Colours: on for a terminal, on for anything when CLICOLOR_FORCE is
// non-empty, off when NO_COLOR is non-empty (it wins) or TERM is "dumb".
// The display: only on a terminal whose TERM is not "dumb".
[[nodiscard]] OutputStyle chooseStyle(bool stderr_is_terminal, const StyleEnv& env);

// chooseStyle for this process's environment and standard error.
[[nodiscard]] OutputStyle styleFromEnvironment();

// Whether the report's text is coloured; off until the runner turns it on.
void setColourEnabled(bool on);
[[nodiscard]] bool colourEnabled();

enum class Colour : unsigned char { Red, Yellow, Bold };

// `text` in `colour` when colours are on, else `text` unchanged.
[[nodiscard]] std::string coloured(Colour colour, std::string_view text);

}  // namespace vesk_platform
