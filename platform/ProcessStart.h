#pragma once
// What the program settles first, before anything opens a file, whether it
// is to open its window or run a command.
namespace pairlume {

// A program started with standard input, output or error closed (by cron,
// a launcher, `2>&-`) would hand those numbers to the next files it opens,
// and its messages would then land in them: each closed one of the three is
// opened on /dev/null instead. A limit on the size of files (RLIMIT_FSIZE)
// makes a write that passes it fail with EFBIG, reported as any failed
// write is, instead of ending the program.
void PrepareProcess();

} // namespace pairlume
