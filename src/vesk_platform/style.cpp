// Colour and display choice, and the escape sequences of the colours.
#include "vesk_platform/style.hpp"

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace vesk_platform {
namespace {

// Colour is off until setColourEnabled stores a value; being atomic, it is read and written
// without a lock.
std::atomic<bool> colour_on{false};

// An unset variable and a set-but-empty one read the same.
std::string_view envOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string_view() : std::string_view(value);
}

}  // namespace

OutputStyle chooseStyle(bool stderr_is_terminal, const StyleEnv& env) {
    const bool dumb = env.term == "dumb";
    OutputStyle style;
    // For example, NO_COLOR="1" turns colour off everywhere. With no terminal, CLICOLOR_FORCE="1"
    // and TERM="xterm", colour is on but the display is off.
    style.colour = !dumb && env.no_color.empty() && (stderr_is_terminal || !env.clicolor_force.empty());
    style.display = stderr_is_terminal && !dumb;
    return style;
}

OutputStyle styleFromEnvironment() {
    const StyleEnv env{envOrEmpty("NO_COLOR"), envOrEmpty("CLICOLOR_FORCE"), envOrEmpty("TERM")};
    return chooseStyle(::isatty(STDERR_FILENO) == 1, env);
}

void setColourEnabled(bool on) { colour_on.store(on); }
bool colourEnabled() { return colour_on.load(); }

// Each coloured span ends with the reset sequence, so the colour does not carry into the text that
// follows.
std::string coloured(Colour colour, std::string_view text) {
    if (!colourEnabled()) return std::string(text);
    std::string out;
    switch (colour) {
        case Colour::Red: out = "\x1b[31m"; break;
        case Colour::Yellow: out = "\x1b[33m"; break;
        case Colour::Bold: out = "\x1b[1m"; break;
    }
    out += text;
    out += "\x1b[0m";
    return out;
}

}  // namespace vesk_platform
