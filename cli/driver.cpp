#include "cli/driver.h"

#include <boost/filesystem/path.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <list>
#include <vector>

#include "assembly/assemble_output.h"
#include "core/movie_struct.h"
#include "cli/options.h"
#include "core/report.h"
#include "core/run_options.h"
#include "cli/usage.h"
#include "output/write_output.h"
#include "platform/CoreFoundation.h"
#include "platform/Movies.h"

namespace {

void PrintClosingNote() {
  if (errors > 1) {
    std::cerr << "(Yes, we know these error messages stink. Email us at <" << SupportAddress()
              << ">\nif you can't figure out what they mean.)\n";
  } else if (errors == 1) {
    std::cerr << "(Yes, we know this error message stinks. Email us at <" << SupportAddress()
              << ">\nif you can't figure out what it means.)\n";
  }
  std::cerr.flush();
}

// Whether something written to standard output did not reach it; errno then says why.
bool StandardOutputFailed() {
  std::cout.flush();
  return !std::cout || std::fflush(stdout) != 0 || std::ferror(stdout);
}

// Listings go to standard output; a listing that could not be written (a full disk, a closed
// pipe) is an error of the run like any other.
void CheckStandardOutput() {
  if (!StandardOutputFailed()) return;
  REPORT_ERROR("write to standard output", OSErr(errno == ENOSPC ? dskFulErr : ioErr));
  std::cout.clear();
  std::clearerr(stdout);
}

// --help and --version: the text on standard output, or, when it cannot be written there (a full
// disk, a closed descriptor), "write error" on standard error and status 1, as coreutils do, so
// that a script never takes a lost text for a printed one.
int PrintHelpOrVersion(const ParseOutcome& parsed, const std::string& programPath,
                       functionType function, const std::string& programName) {
  errno = 0;
  if (parsed.show == ParseOutcome::Show::usage)
    usage(programPath, function, programName, std::cout);
  else
    std::cout << programName << " (Talvenix) " << SuiteVersion() << '\n';
  if (!StandardOutputFailed()) return parsed.exitStatus;
  const int cause = errno;
  std::cerr << programName << ": write error";
  if (cause != 0) std::cerr << ": " << std::strerror(cause);
  std::cerr << std::endl;
  return 1;
}

}  // namespace

const char* SupportAddress() { return TALVENIX_SUPPORT_EMAIL; }

const char* SuiteVersion() { return TALVENIX_VERSION; }

functionType FunctionForProgramName(const std::string& programName) {
  if (programName == "clipstack") return multiplexFunction;
  if (programName == "cliptweak") return modifyFunction;
  return concatenateFunction;
}

bool GetQuiet() {
  Boolean valid = false;
  Boolean quiet = CFPreferencesGetAppBooleanValue(CFSTR("quiet"),
                                                  CFSTR(TALVENIX_PREFERENCES_DOMAIN), &valid);
  return quiet && valid;
}

int RunProgram(int argc, char** argv) {
  const std::string programPath = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  const std::string programName = boost::filesystem::path(programPath).filename().string();
  const functionType function = FunctionForProgramName(programName);

  // result not tested: a toolbox that did not start fails the calls that follow, and each of
  // them is reported where it is made.
  (void)EnterMovies();

  RunOptions options;
  options.quiet = GetQuiet();
  std::list<MovieStruct> records;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i] != nullptr ? argv[i] : "");
  ParseOutcome parsed = ParseCommandLine(args, function, programPath, programName, options,
                                         records, std::cin, std::cerr);
  if (parsed.show != ParseOutcome::Show::nothing)
    return PrintHelpOrVersion(parsed, programPath, function, programName);
  if (parsed.exit) return parsed.exitStatus;

  if (records.empty()) {
    std::cerr << "No movies found\n";
    usage(programPath, function, programName, std::cerr);
    return 2;
  }

  Movie movie = assembleOutputMovie(records, options, function);
  int runResult = writeOutputMovie(movie, records, programName, options, function);
  CheckStandardOutput();

  if (!options.quiet) PrintClosingNote();
  // A run that otherwise finished but counted errors fails; "cannot be MPEG-4" (4) stays.
  if (runResult == 0 && errors > 0) return 1;
  return runResult;
}
