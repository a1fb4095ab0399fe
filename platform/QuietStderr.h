#pragma once
// Keeping a library's English off the terminal without losing the program's
// own messages. libde265 (the HEVC decoder under libheif) prints its
// diagnostics ("SPS error: ...") with fprintf to stderr and offers no switch
// for them, so while such a decoder runs, descriptor 2 points at /dev/null.
// The program's own messages are written to MessageDescriptor(), a copy of
// descriptor 2 made at start-up, so a message another thread prints during a
// decoding (a batch's progress and its report) still reaches the user.
namespace pairlume {

// Makes the copy of descriptor 2 that MessageDescriptor() returns; once, at
// start-up, before any thread runs. Builds for fuzzing keep descriptor 2 as
// it is (the sanitizers report there).
void KeepStderrForMessages();

// The copy, or 2 itself when none was made.
int MessageDescriptor();

// Descriptor 2 points at /dev/null from the first object's construction to
// the last one's destruction, whatever thread they live on.
class TQuietStderr {
public:
    TQuietStderr();
    ~TQuietStderr();
    TQuietStderr(const TQuietStderr&) = delete;
    TQuietStderr& operator=(const TQuietStderr&) = delete;
};

} // namespace pairlume
