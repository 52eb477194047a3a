// A first movie whose duration does not fit a 32-bit time value (9.3 hours at time scale 90000):
// its end cannot be named through the toolbox's calls, so a later movie is reported and left
// out, never placed at time 0 or added unscaled.
#include <gtest/gtest.h>

#include <fstream>

#include "unit/input/tool_run.h"
#include "unit/read/atom_builder.h"

namespace {

using namespace readtest;
using tooltest::Fixture;
using tooltest::ReadMovieFacts;
using tooltest::Scratch;

// One video sample of 3,000,000,000 units at 90000 per second, its 100 bytes in the file's mdat.
Bytes LongMovie() {
  const Bytes ftyp = Atom("ftyp", {Text("qt  "), U32(0x200), Text("qt  ")});
  const Bytes mdat = Atom("mdat", {Zeros(100)});
  const std::uint32_t sampleOffset = std::uint32_t(ftyp.size() + 8);
  const Bytes stbl = Atom("stbl", {Stsd({Description("avc1")}), Stts({{1, 3000000000u}}),
                                   Stsc({{1, 1, 1}}), Stsz(100, 1), Stco({sampleOffset})});
  const Bytes mdhd =
      Full("mdhd", 0, 0, {U32(0), U32(0), U32(90000), U32(0), U16(0x55c4), U16(0)});
  const Bytes trak = Atom(
      "trak", {Tkhd(1), Atom("mdia", {mdhd, Hdlr("vide", "Video", true),
                                      Atom("minf", {Full("vmhd", 0, 1, {Zeros(8)}),
                                                    Dref({SelfRef()}), stbl})})});
  return Cat({ftyp, mdat, Moov({Mvhd(90000), trak})});
}

TEST(LongFirstMovie, LaterMovieIsReportedNotMisplaced) {
  const struct {
    const char* program;
    std::vector<std::string> options;
  } cases[] = {{"clipchain", {}},
               {"clipchain", {"-unique-tracks"}},
               {"clipchain", {"-force-same-tracks"}},
               {"clipstack", {"-scale"}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + (c.options.empty() ? "" : " " + c.options.front()));
    Scratch scratch;
    const Bytes file = LongMovie();
    std::ofstream(scratch / "long.mov", std::ios::binary)
        .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
    std::vector<std::string> args = {"-q"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {"long.mov", Fixture("b.mov"), "-o", "out.mov"});
    const auto result = scratch.Run(c.program, args);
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
