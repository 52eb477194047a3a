// A first movie whose duration does not fit a 32-bit time value in its own time scale: the
// output takes the finest coarser time scale that holds the join (a divisor of its own), so a
// later movie still lands where the first one ends. Only a movie too long for any time scale
// leaves a later movie out, reported, never placed at time 0 or added unscaled.
#include <gtest/gtest.h>

#include <fstream>

#include "unit/input/tool_run.h"
#include "unit/read/atom_builder.h"

namespace {

using namespace readtest;
using tooltest::Fixture;
using tooltest::ReadMovieFacts;
using tooltest::Scratch;

// One video sample of 3,000,000,000 units, its 100 bytes in the file's mdat: 9.3 hours at time
// scale 90000, 95 years at time scale 1.
Bytes LongMovie(std::uint32_t timeScale) {
  const Bytes ftyp = Atom("ftyp", {Text("qt  "), U32(0x200), Text("qt  ")});
  const Bytes mdat = Atom("mdat", {Zeros(100)});
  const std::uint32_t sampleOffset = std::uint32_t(ftyp.size() + 8);
  const Bytes stbl = Atom("stbl", {Stsd({Description("avc1")}), Stts({{1, 3000000000u}}),
                                   Stsc({{1, 1, 1}}), Stsz(100, 1), Stco({sampleOffset})});
  const Bytes mdhd =
      Full("mdhd", 0, 0, {U32(0), U32(0), U32(timeScale), U32(0), U16(0x55c4), U16(0)});
  const Bytes trak = Atom(
      "trak", {Tkhd(1), Atom("mdia", {mdhd, Hdlr("vide", "Video", true),
                                      Atom("minf", {Full("vmhd", 0, 1, {Zeros(8)}),
                                                    Dref({SelfRef()}), stbl})})});
  return Cat({ftyp, mdat, Moov({Mvhd(timeScale), trak})});
}

struct JoinRun {
  const char* program;
  std::vector<std::string> options;
};

const JoinRun kRuns[] = {{"clipchain", {}},
                         {"clipchain", {"-unique-tracks"}},
                         {"clipchain", {"-force-same-tracks"}},
                         {"clipstack", {}},
                         {"clipstack", {"-scale"}}};

tooltest::ToolResult JoinAfterLongMovie(const Scratch& scratch, const JoinRun& run, std::uint32_t timeScale) {
  const Bytes file = LongMovie(timeScale);
  std::ofstream(scratch / "long.mov", std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  std::vector<std::string> args = {"-q"};
  args.insert(args.end(), run.options.begin(), run.options.end());
  args.insert(args.end(), {"long.mov", Fixture("b.mov"), "-o", "out.mov"});
  return scratch.Run(run.program, args);
}

TEST(LongFirstMovie, OutputTakesACoarserTimeScale) {
  constexpr double kLong = 3e9 / 90000;  // seconds
  for (const JoinRun& run : kRuns) {
    SCOPED_TRACE(std::string(run.program) + (run.options.empty() ? "" : " " + run.options.front()));
    Scratch scratch;
    const tooltest::ToolResult result = JoinAfterLongMovie(scratch, run, 90000);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "");
    const auto facts = ReadMovieFacts(scratch / "out.mov");
    ASSERT_EQ(facts.status, noErr);
    const bool stacked = std::string(run.program) == "clipstack";
    const bool shared = !run.options.empty() && run.options.front() == "-force-same-tracks";
    // b.mov's 3 s go after the long movie, or over it from its start. (Stretched to its length
    // with -scale, they end short of it: a 16.16 rate cannot be 3 s / 9.3 hours exactly.)
    EXPECT_NEAR(facts.seconds, stacked ? kLong : kLong + 3, 0.01);
    ASSERT_EQ(facts.tracks, shared ? 2 : 3);
    if (stacked && !run.options.empty()) continue;
    for (std::size_t i = 1; i < facts.trackSeconds.size(); ++i)
      EXPECT_NEAR(facts.trackSeconds[i], stacked ? 3 : kLong + 3, 0.05) << "track " << i + 1;
  }
}

TEST(LongFirstMovie, TooLongForAnyTimeScaleReportsTheLaterMovie) {
  for (const JoinRun& run : kRuns) {
    // A stack that is not fitted to the output needs no time of the output's: b lies over it.
    if (std::string(run.program) == "clipstack" && run.options.empty()) continue;
    SCOPED_TRACE(std::string(run.program) + (run.options.empty() ? "" : " " + run.options.front()));
    Scratch scratch;
    const tooltest::ToolResult result = JoinAfterLongMovie(scratch, run, 1);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("Error in GetMoviesError"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(": -2014\n"), std::string::npos) << result.err;
    // The output is the long movie alone: b's two tracks went nowhere.
    const auto facts = ReadMovieFacts(scratch / "out.mov");
    ASSERT_EQ(facts.status, noErr);
    EXPECT_EQ(facts.tracks, 1);
  }
}

}  // namespace
