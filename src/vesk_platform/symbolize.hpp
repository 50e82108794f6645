// Stack traces: a function name and, where debug information is found, the
// file and line of every frame.
#pragma once

#include <span>
#include <string>

namespace vesk_platform {

// One line per frame of `return_addresses` (innermost first, as backtrace()
// gives them), and one more per inlined call within a frame:
//   "#{k} 0x{address} in {function} at {file}:{line}"
// or, where no line is known, "#{k} 0x{address} in {function} ({module})".
// Debug information comes from the executable itself or, where it carries
// none, from "{cache}/{build-id}/debuginfo" in the local debuginfod cache;
// nothing is downloaded. Without libdw: symbol names and modules only.
[[nodiscard]] std::string symbolizeStack(std::span<void* const> return_addresses);

// The debuginfod client's cache: $DEBUGINFOD_CACHE_PATH, else
// $XDG_CACHE_HOME/debuginfod_client, else $HOME/.cache/debuginfod_client
// (unset or empty variables skipped); empty when none is set.
[[nodiscard]] std::string debuginfodCacheDir();

}  // namespace vesk_platform
