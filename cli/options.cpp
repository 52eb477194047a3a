/*
 * Turns the argument list into whole-run settings and one settings record per input, using a table
 * that pairs each option name with the functions that accept it and a handler. Handlers share a
 * Parser holding the cursor and a pointer to the record being changed. Per-record options before
 * the first file name change a template record; after a file name they change only that file's
 * record. Each file name copies the template, so options given after one file do not reach later
 * files.
 */
#include "cli/options.h"

#include <boost/filesystem/path.hpp>
#include <istream>
#include <ostream>

#include "cli/numeric.h"
#include "cli/usage.h"

namespace {

// One bit per function, indexed by the enum values; an option's mask holds the bits of the
// functions under which it is recognized.
constexpr unsigned kConcatenate = 1u << concatenateFunction;
constexpr unsigned kMultiplex = 1u << multiplexFunction;
constexpr unsigned kModify = 1u << modifyFunction;
constexpr unsigned kAll = kConcatenate | kMultiplex | kModify;

// State for one parse; args, options, records and both streams are references, so they must
// outlive the call.
struct Parser {
  const std::vector<std::string>& args;
  std::size_t cursor;
  RunOptions& options;
  std::list<MovieStruct>& records;
  MovieStruct shared;
  // Points at shared or at records.back(); std::list keeps element addresses stable across
  // push_back, so the pointer stays valid.
  MovieStruct* current;
  std::istream& stdinNames;
  std::ostream& err;

  // The argument after the option, or nullptr when the option stands last.
  const std::string* NextValue() {
    // The cursor is left on the value taken, so the main loop's increment steps past it.
    if (cursor + 1 >= args.size()) return nullptr;
    return &args[++cursor];
  }
};

// false: the option's values are missing, which makes it unrecognized.
using Handler = bool (*)(Parser&);

struct Option {
  const char* name;
  unsigned functions;
  Handler handle;
};

// A pointer-to-member template lets one function serve every boolean whole-run option, as -scale
// and -noscale do with opposite values.
template <bool RunOptions::*field, bool value>
bool SetRunFlag(Parser& p) {
  p.options.*field = value;
  return true;
}

// Writes through current, so the same option sets the template or the last file's record depending
// on where it stands.
template <bool MovieStruct::*field, bool value>
bool SetRecordFlag(Parser& p) {
  p.current->*field = value;
  return true;
}

// Every line up to end of stream becomes a record; the set flag makes the parser drop file names
// that follow on the command line.
bool ReadNamesFromStdin(Parser& p) {
  p.options.namesFromStdin = true;
  // Lines as they are: an empty line is an empty name and a carriage return stays in the name.
  std::string line;
  while (std::getline(p.stdinNames, line)) {
    // A copy of the current record, so per-record options given earlier apply; options that follow
    // change the current record, never these copies.
    MovieStruct record(*p.current);
    record.fileName = line;
    p.records.push_back(std::move(record));
  }
  return true;
}

// The names go into a std::set, so a name given twice is kept once.
bool AddName(Parser& p, std::set<std::string> MovieStruct::*names) {
  const std::string* value = p.NextValue();
  if (value == nullptr) return false;
  (p.current->*names).insert(*value);
  return true;
}

// Scale or rotate `matrix` with the value and the optional "-about" X Y tail.
enum class Transform { scaleBoth, scaleVertical, scaleHorizontal, rotate };
bool TransformAbout(Parser& p, MatrixRecord MovieStruct::*matrix, Transform transform) {
  // Without this check a missing value would scale by 0, since GetFixedAbout returns 0 without
  // moving the cursor.
  if (p.cursor + 1 >= p.args.size()) return false;
  Fixed x = 0, y = 0;
  // For "-sscale 2 -about 10 20" the value is 2 × fixed1, x and y are 10 and 20 × fixed1, and the
  // cursor ends on "20"; without a full tail x and y stay 0.
  Fixed value = GetFixedAbout(p.args, p.cursor, x, y);
  MatrixRecord* m = &(p.current->*matrix);
  switch (transform) {
    case Transform::scaleBoth: ScaleMatrix(m, value, value, x, y); break;
    // fixed1 is a factor of one, leaving the other axis unchanged.
    case Transform::scaleVertical: ScaleMatrix(m, fixed1, value, x, y); break;
    case Transform::scaleHorizontal: ScaleMatrix(m, value, fixed1, x, y); break;
    case Transform::rotate: RotateMatrix(m, value, x, y); break;
  }
  return true;
}

// Always moves the track matrix; "-htranslate 5" gives TranslateMatrix(m, 5 × fixed1, 0).
bool Translate(Parser& p, bool vertical) {
  const std::string* value = p.NextValue();
  if (value == nullptr) return false;
  Fixed pixels = GetFixed(*value);
  TranslateMatrix(&p.current->trackMatrix, vertical ? 0 : pixels, vertical ? pixels : 0);
  return true;
}

// An option whose mask lacks the running function is not found, so it falls to the leading '-'
// check and is rejected as unrecognized.
constexpr Option kOptions[] = {
    // Whole-run options.
    {"-q", kAll, SetRunFlag<&RunOptions::quiet, true>},
    {"-self-contained", kAll, SetRunFlag<&RunOptions::selfContained, true>},
    {"-no-fast-start", kAll,
     [](Parser& p) {
       // Both flattening bits are set by default in RunOptions; these two entries clear one bit
       // each.
       p.options.flattenFlags &= ~flattenForceMovieResourceBeforeMovieData;
       return true;
     }},
    {"-no-compress-header", kAll,
     [](Parser& p) {
       p.options.flattenFlags &= ~flattenCompressMovieResource;
       return true;
     }},
    {"-unique-tracks", kConcatenate, SetRunFlag<&RunOptions::uniqueTracks, true>},
    {"-force-same-tracks", kConcatenate, SetRunFlag<&RunOptions::forceSameTracks, true>},
    {"-mp4", kAll, SetRunFlag<&RunOptions::outputMP4, true>},
    {"-names-from-stdin", kAll, ReadNamesFromStdin},
    {"-name-from-stdin", kAll, ReadNamesFromStdin},
    {"-scale", kMultiplex, SetRunFlag<&RunOptions::scaleToOutput, true>},
    {"-noscale", kMultiplex, SetRunFlag<&RunOptions::scaleToOutput, false>},
    {"-o", kAll,
     [](Parser& p) {
       const std::string* value = p.NextValue();
       if (value == nullptr) return false;
       // A later -o replaces an earlier one.
       p.options.outputPath = boost::filesystem::path(*value);
       p.options.outputPathGiven = true;
       return true;
     }},
    // Per-record options: they change the current record.
    {"-trimToShortestTrack", kAll, SetRecordFlag<&MovieStruct::trimToShortestTrack, true>},
    {"-chapter", kAll, [](Parser& p) { return AddName(p, &MovieStruct::chaptersToInclude); }},
    {"-nochapter", kAll, [](Parser& p) { return AddName(p, &MovieStruct::chaptersToExclude); }},
    {"-chaplist", kAll, SetRecordFlag<&MovieStruct::listChapters, true>},
    {"-nochaplist", kAll, SetRecordFlag<&MovieStruct::listChapters, false>},
    {"-track", kAll, [](Parser& p) { return AddName(p, &MovieStruct::tracksToInclude); }},
    {"-notrack", kAll, [](Parser& p) { return AddName(p, &MovieStruct::tracksToExclude); }},
    {"-list", kAll, SetRecordFlag<&MovieStruct::listTracks, true>},
    {"-nolist", kAll, SetRecordFlag<&MovieStruct::listTracks, false>},
    {"-noresolve", kAll,
     [](Parser& p) {
       // ORed in, so the default newMovieDontAskUnresolvedDataRefs stays set.
       p.current->openFlags |= newMovieDontResolveDataRefs;
       return true;
     }},
    {"-use-settings", kAll, SetRecordFlag<&MovieStruct::useSettings, true>},
    {"-no-convert-tags", kAll, SetRecordFlag<&MovieStruct::noConvertTags, true>},
    {"-sscale", kAll,
     [](Parser& p) { return TransformAbout(p, &MovieStruct::trackMatrix, Transform::scaleBoth); }},
    {"-vscale", kAll,
     [](Parser& p) {
       return TransformAbout(p, &MovieStruct::trackMatrix, Transform::scaleVertical);
     }},
    {"-hscale", kAll,
     [](Parser& p) {
       return TransformAbout(p, &MovieStruct::trackMatrix, Transform::scaleHorizontal);
     }},
    {"-rotate", kAll,
     [](Parser& p) { return TransformAbout(p, &MovieStruct::trackMatrix, Transform::rotate); }},
    {"-vtranslate", kAll, [](Parser& p) { return Translate(p, true); }},
    {"-htranslate", kAll, [](Parser& p) { return Translate(p, false); }},
    {"-msscale", kAll,
     [](Parser& p) { return TransformAbout(p, &MovieStruct::movieMatrix, Transform::scaleBoth); }},
    {"-mvscale", kAll,
     [](Parser& p) {
       return TransformAbout(p, &MovieStruct::movieMatrix, Transform::scaleVertical);
     }},
    {"-mhscale", kAll,
     [](Parser& p) {
       return TransformAbout(p, &MovieStruct::movieMatrix, Transform::scaleHorizontal);
     }},
    {"-mrotate", kAll,
     [](Parser& p) { return TransformAbout(p, &MovieStruct::movieMatrix, Transform::rotate); }},
    {"-resetmatrix", kAll, SetRecordFlag<&MovieStruct::resetTrackMatrix, true>},
    {"-resetmmatrix", kAll, SetRecordFlag<&MovieStruct::resetMovieMatrix, true>},
    {"-rate", kAll,
     [](Parser& p) {
       const std::string* value = p.NextValue();
       if (value == nullptr) return false;
       // Unreadable text gives 0 and "1/2" gives 0.5, both taken as the rate.
       p.current->rate = GetFloat(*value);
       return true;
     }},
    {"-save-in-place", kModify, SetRecordFlag<&MovieStruct::saveInPlace, true>},
};

// Exact, case-sensitive, first match in table order.
const Option* FindOption(const std::string& argument, functionType function) {
  for (const Option& option : kOptions)
    if (argument == option.name && (option.functions & (1u << function)) != 0) return &option;
  return nullptr;
}

}  // namespace

ParseOutcome ParseCommandLine(const std::vector<std::string>& args, functionType function,
                              const std::string& programPath, const std::string& programName,
                              RunOptions& options, std::list<MovieStruct>& records,
                              std::istream& stdinNames, std::ostream& err) {
  // current can only take the address of p.shared once p exists, hence the next line.
  Parser p{args, 0, options, records, MovieStruct(""), nullptr, stdinNames, err};
  p.current = &p.shared;
  // After a lone "-", every argument, even "--help" or one starting with '-', is a file name.
  bool optionsActive = true;
  for (; p.cursor < args.size(); ++p.cursor) {
    const std::string& argument = args[p.cursor];
    if (optionsActive) {
      // The table is checked before "-", "--help" and "--version", so an entry with one of those
      // names would shadow them.
      if (const Option* option = FindOption(argument, function)) {
        const std::string& name = argument;
        if (option->handle(p)) continue;
        // Nothing left to take for its values: never read past the last argument.
        err << "Unrecognized option " << name << '\n';
        usage(programPath, function, programName, err);
        return ParseOutcome{true, 1};
      }
      if (argument == "-") {
        optionsActive = false;
        continue;
      }
      // The GNU conventions, so that "clipchain --help | less" works.
      if (argument == "--help" || argument == "-h")
        return ParseOutcome{true, 0, ParseOutcome::Show::usage};
      if (argument == "--version") return ParseOutcome{true, 0, ParseOutcome::Show::version};
      // An empty argument is not an option; it falls through and becomes a file name.
      if (!argument.empty() && argument[0] == '-') {
        err << "Unrecognized option " << argument << '\n';
        usage(programPath, function, programName, err);
        return ParseOutcome{true, 1};
      }
    }
    // Options are still applied after -names-from-stdin; only file names are dropped.
    if (options.namesFromStdin) {
      err << "Ignoring argument " << argument << " because -names-from-stdin was passed\n";
      continue;
    }
    // Copies the template, not the current record, so options placed after the previous file name
    // are not inherited.
    MovieStruct record(p.shared);
    record.fileName = argument;
    records.push_back(std::move(record));
    p.current = &records.back();
  }
  // Default outcome: no exit, the run goes on.
  return ParseOutcome{};
}
