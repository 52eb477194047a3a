// The option parser: whole-run settings and one settings record per input movie.
#pragma once

#include <iosfwd>
#include <list>
#include <string>
#include <vector>

#include "core/function_type.h"
#include "core/movie_struct.h"
#include "core/run_options.h"

/// What the driver does after parsing: go on with the run, or end the process with exitStatus,
/// after printing the usage text or the version on standard output when asked for.
struct ParseOutcome {
  enum class Show { nothing, usage, version };
  bool exit = false;
  int exitStatus = 0;
  Show show = Show::nothing;
};

/// Parses `args` (the arguments after the program path) left to right into `options` (whose
/// quiet field holds the preference's default on entry) and `records`. File names come from
/// `stdinNames` when -names-from-stdin is met. "--help" or "-h" asks for the usage text and
/// "--version" for the version, both with status 0. An unrecognized option, or one whose values
/// are missing at the end of the line, prints its line and the usage text to `err` and asks for
/// exit status 1.
ParseOutcome ParseCommandLine(const std::vector<std::string>& args, functionType function,
                              const std::string& programPath, const std::string& programName,
                              RunOptions& options, std::list<MovieStruct>& records,
                              std::istream& stdinNames, std::ostream& err);
