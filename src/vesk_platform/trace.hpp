// Error-return traces as a compiler prints a diagnostic: the location, the
// source line it names and a caret under its column.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vesk_platform {

// Line `line` (1-based) of the source file `file` names, read from the source
// tree the program was built from when `file` is relative; nothing when the
// file or the line cannot be read.
[[nodiscard]] std::optional<std::string> readSourceLine(std::string_view file, std::uint32_t line);

// The line under `source` that puts a caret under 1-based byte column
// `column`: tabs kept so the caret lines up, a multi-byte character counted
// as one column. Empty when the column is 0 or past the line's end.
[[nodiscard]] std::string caretLine(std::string_view source, std::uint32_t column);

}  // namespace vesk_platform
