#pragma once
// The parts of a path that a Windows program takes with ExtractFileName and
// ExtractFileExt, and a path as the user is shown it; "/" is the only folder
// separator.
#include <string>
#include <string_view>

namespace pairlume {

// The part of Path after its last folder separator.
std::string FileNameOf(std::string_view Path);

// From the last "." after the last folder separator to the end, ASCII
// letters lower-cased (the bytes of multi-byte characters pass unchanged);
// empty when the file name has no ".".
std::string LowerCaseExtension(std::string_view Path);

// Path with the home folder ($HOME) at its start written "~", as a shell
// shows it; any other path as it is.
std::string ShownPath(std::string_view Path);

} // namespace pairlume
