#pragma once
// What the program settles first, before anything opens a file, whether it
// is to open its window or run a command.
namespace pairlume {

// A program started with standard input, output or error closed (by cron,
// a launcher, `2>&-`) would hand those numbers to the next files it opens,
// and its messages would then land in them: each closed one of the three is
// opened on /dev/null instead.
void PrepareProcess();

} // namespace pairlume
