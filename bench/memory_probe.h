// Single measurements that need a process of their own, run by scripts/bench.sh through the
// benchmark program's first argument:
//   --write-goal-catalogue PATH PLUGINS [CATEGORIES]   writes a goal catalogue (goal_catalogue.h)
//   --peak-after-enumeration PATH                      enumerates the bench category of the
//                                                      catalogue at PATH, reading every item's
//                                                      four texts and sort order, and prints the
//                                                      process's peak resident memory
//   --peak-after-tinyxml PATH                          the same after TinyXML's LoadFile alone
// Each prints one JSON object on standard output.
#pragma once

// Returns the exit status when argv names a probe, or -1 when it does not.
int RunProbe(int argc, char **argv);
