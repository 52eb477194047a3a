#include "platform/write/flatten/flatten_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>

#include "unit/flatten/test_movies.h"
#include "platform/Movies.h"
#include "unit/model/table_edits.h"

namespace tvx {
namespace {

using flattest::ReadAt;
using flattest::TopLevelAtoms;

// Video (3 s, a sync sample every 5) and sound (3 s), both in one source file, as a real movie
// has them.
struct TwoTrackMovie {
  explicit TwoTrackMovie(const flattest::ScratchDir& dir) : source(dir / "source.mov") {
    movie = flattest::EmptyMovie(600);
    flattest::TrackSpec video;
    video.samples = 30;
    video.syncEvery = 5;
    flattest::AddTrack(movie, video, source, 64);
    flattest::TrackSpec sound;
    sound.handler = FOUR_CHAR_CODE("soun");
    sound.timeScale = 1000;
    sound.samples = 60;
    sound.duration = 50;
    sound.size = 10;
    sound.tag = 2;
    flattest::AddTrack(movie, sound, source, 10000);
  }
  std::string source;
  Movie movie;
};

/// The type of the first atom inside the top-level 'moov'.
std::string FirstMovieChild(const std::string& path, const Movie& written) {
  std::vector<std::uint8_t> h = ReadAt(path, written.originMoovOffset, 16);
  if (h.size() < 16) return "";
  return std::string(h.begin() + 12, h.begin() + 16);
}

TEST(FlattenMovieToFile, OrderOfAtomsAndCompressionFollowTheOptions) {
  flattest::ScratchDir dir;
  TwoTrackMovie in(dir);
  // A track that shows nothing is kept, with an empty sample table.
  flattest::TrackSpec idleSpec;
  idleSpec.tag = 3;
  flattest::AddTrack(in.movie, idleSpec, dir / "idle", 0)->edits = {{600, -1, fixed1}};
  struct Case {
    bool movieFirst;
    bool compress;
    std::vector<std::string> atoms;
  };
  for (const Case& c : {Case{true, true, {"ftyp", "moov", "mdat"}},
                        Case{true, false, {"ftyp", "moov", "mdat"}},
                        Case{false, true, {"ftyp", "mdat", "moov"}},
                        Case{false, false, {"ftyp", "mdat", "moov"}}}) {
    SCOPED_TRACE(testing::Message() << "movie first " << c.movieFirst << ", compressed " << c.compress);
    const std::string out = dir / "out.mov";
    FlattenOptions options;
    options.movieFirst = c.movieFirst;
    options.compress = c.compress;
    std::unique_ptr<Movie> written;
    ASSERT_EQ(FlattenMovieToFile(RealFileSystem(), in.movie, out, options, &written), noErr);
    EXPECT_EQ(TopLevelAtoms(out), c.atoms);
    EXPECT_EQ(FirstMovieChild(out, *written), c.compress ? "cmov" : "mvhd");
    ASSERT_EQ(written->tracks.size(), 3u);
    EXPECT_EQ(written->tracks[2]->media.samples.SampleCount(), 0u);
    EXPECT_EQ(written->tracks[2]->Duration(), 600);
    for (int t = 0; t < 2; ++t) {
      const Track& src = *in.movie.tracks[t];
      const Track& dst = *written->tracks[t];
      EXPECT_EQ(dst.media.dataRefs[0].kind, DataRef::Kind::Self);
      flattest::ExpectSameSamples(src, 0, dst, out, 0, src.media.samples.SampleCount());
    }
    EXPECT_EQ(written->originPath, out);
  }
}

/// Makes the video track claim 2^32-1 one-byte samples in one chunk at the start of its file:
/// laid out one by one, they would take minutes and gigabytes before the copy found them missing.
void ClaimBillionsOfSamples(TwoTrackMovie& m) {
  Track& track = *m.movie.tracks[0];
  table_edits::EditTable(track.media.samples, 1, [](SampleTableBuilder& b) {
    b.SetSampleCount(0xFFFFFFFF);
    b.SetConstantSize(1);
    b.SetAllSync(true);
    b.MutableSizes().clear();
    b.MutableSyncSamples().clear();
    b.MutableCompositionOffsets().clear();
    b.MutableDurations() = {{0xFFFFFFFF, 1}};
    b.MutableChunks() = {{0, 0, 1}};
  });
  track.edits = {Edit{std::int64_t(0xFFFFFFFF) * m.movie.timeScale / track.media.timeScale, 0,
                      fixed1}};
}

TEST(FlattenMovieToFile, AFailedWriteLeavesTheDestinationAsItWas) {
  struct Case {
    const char* what;
    std::function<void(TwoTrackMovie&)> spoil;
    OSErr status;
  };
  const Case cases[] = {
      {"source cut short after loading",
       [](TwoTrackMovie& m) { ASSERT_EQ(::truncate(m.source.c_str(), 2000), 0); }, eofErr},
      {"source gone", [](TwoTrackMovie& m) { ::unlink(m.source.c_str()); }, fnfErr},
      {"unresolved data reference",
       [](TwoTrackMovie& m) { m.movie.tracks[1]->media.dataRefs[0].resolvedPath.clear(); },
       couldNotResolveDataRef},
      {"description names a missing data reference",
       [](TwoTrackMovie& m) { m.movie.tracks[0]->media.descriptions[0].SetDataRefIndex(3); },
       invalidDataRef},
      {"billions of samples claimed in a file that did not resolve",
       [](TwoTrackMovie& m) {
         ClaimBillionsOfSamples(m);
         m.movie.tracks[0]->media.dataRefs[0].resolvedPath.clear();
       },
       couldNotResolveDataRef},
      {"billions of samples claimed in a file far too short for them",
       [](TwoTrackMovie& m) { ClaimBillionsOfSamples(m); }, eofErr},
      {"chunk names a missing description",
       [](TwoTrackMovie& m) {
         table_edits::EditTable(m.movie.tracks[0]->media.samples, 2,
                                [](SampleTableBuilder& b) { b.MutableChunks().back().descIndex = 2; });
       },
       invalidSampleTable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    flattest::ScratchDir dir;
    TwoTrackMovie in(dir);
    const std::string out = dir / "out.mov";
    const std::vector<std::uint8_t> before = flattest::SampleBytes(9, 9, 5000);
    flattest::WriteAt(out, 0, before);
    c.spoil(in);
    std::unique_ptr<Movie> written;
    EXPECT_EQ(FlattenMovieToFile(RealFileSystem(), in.movie, out, FlattenOptions{}, &written),
              c.status);
    EXPECT_EQ(written, nullptr);
    EXPECT_EQ(ReadAt(out, 0, 10000), before);
    // No temporary file stays behind.
    for (const auto& entry : flattest::fs::directory_iterator(dir.path()))
      EXPECT_TRUE(entry.path().filename() == "out.mov" || entry.path().filename() == "source.mov")
          << entry.path();
  }
}

TEST(FlattenMovieToFile, WritesOverItsOwnInput) {
  flattest::ScratchDir dir;
  TwoTrackMovie in(dir);
  std::unique_ptr<Movie> written;
  ASSERT_EQ(FlattenMovieToFile(RealFileSystem(), in.movie, in.source, FlattenOptions{}, &written),
            noErr);
  const Track& video = *written->tracks[0];
  ASSERT_EQ(video.media.samples.SampleCount(), 30u);
  for (std::uint32_t s : {0u, 17u, 29u})
    EXPECT_EQ(ReadAt(in.source, video.media.samples.SampleOffset(s), 100),
              flattest::SampleBytes(1, s, 100));
}

// A join leaves a description per input file that differ only in their data reference: the
// copy has one description, and still takes each sample from its own file.
TEST(FlattenMovieToFile, DescriptionsThatDifferOnlyInTheirFileBecomeOne) {
  flattest::ScratchDir dir;
  Movie movie = flattest::EmptyMovie(100);
  flattest::AddJoinedTrack(movie, dir / "first", dir / "second");

  const std::string out = dir / "out.mov";
  std::unique_ptr<Movie> written;
  ASSERT_EQ(FlattenMovieToFile(RealFileSystem(), movie, out, FlattenOptions{}, &written), noErr);
  const Media& w = written->tracks[0]->media;
  EXPECT_EQ(w.descriptions.size(), 1u);
  EXPECT_EQ(w.samples.DescriptionIndex(5), 1u);
  EXPECT_EQ(ReadAt(out, w.samples.SampleOffset(2), 100), flattest::SampleBytes(1, 2, 100));
  EXPECT_EQ(ReadAt(out, w.samples.SampleOffset(3), 100), flattest::SampleBytes(7, 3, 100));
}

// Samples that are holes of a sparse file put the media past 4 GiB without writing gigabytes:
// the last chunk's offset needs co64, and in the second case the 'mdat' needs a 64-bit size.
TEST(FlattenMovieToFile, MediaPastFourGigabytesUseWideOffsets) {
  struct Case {
    const char* what;
    std::uint32_t holeA, holeB;  // sizes of the two samples between the small ones
    bool wideMediaData;
  };
  const Case cases[] = {
      // The last sample starts just under 4 GiB into the media data: only the movie atom in
      // front of it pushes it over, so the header has to be sized again after choosing co64.
      {"header pushes the offset over", 0x80000000u, 0x80000000u - 76, false},
      {"media data over 4 GiB", 0x80000000u, 0x80000000u + 100, true},
  };
  for (const Case& c : cases) {
    for (bool movieFirst : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << (movieFirst ? ", movie first" : ", media first"));
      flattest::ScratchDir dir;
      const std::string source = dir / "sparse";
      const std::uint64_t lastAt = 16 + std::uint64_t(c.holeA) + c.holeB;
      flattest::WriteAt(source, 0, flattest::SampleBytes(5, 0, 16));
      flattest::WriteAt(source, lastAt, flattest::SampleBytes(5, 3, 16));

      Movie movie = flattest::EmptyMovie(100);
      Track* track = movie.AddTrack();
      track->media.handlerType = FOUR_CHAR_CODE("vide");
      track->media.timeScale = 100;
      DataRef ref;
      ref.kind = DataRef::Kind::Alias;
      ref.resolvedPath = source;
      track->media.dataRefs = {ref};
      track->media.descriptions.push_back({{0, 0, 0, 16, 't', 'e', 's', 't', 0, 0, 0, 0, 0, 0, 0, 1}});
      SampleTableBuilder t;
      // Half a second each, so each sample is a chunk of its own.
      t.AppendSample(0, 16, 50, 0, true, 1, true);
      t.AppendSample(16, c.holeA, 50, 0, true, 1, true);
      t.AppendSample(16 + std::uint64_t(c.holeA), c.holeB, 50, 0, true, 1, true);
      t.AppendSample(lastAt, 16, 50, 0, true, 1, true);
      track->media.samples = table_edits::Finished(std::move(t));
      track->edits = {{200, 0, fixed1}};

      const std::string out = dir / "out.mov";
      FlattenOptions options;
      options.movieFirst = movieFirst;
      std::unique_ptr<Movie> written;
      CopyStats stats;
      ASSERT_EQ(FlattenMovieToFile(RealFileSystem(), movie, out, options, &written, &stats), noErr);
      const SampleTable& w = written->tracks[0]->media.samples;
      ASSERT_EQ(w.Chunks().size(), 4u);
      const bool past = w.Chunks()[3].offset > 0xFFFFFFFFull;
      if (movieFirst || c.wideMediaData) {
        EXPECT_TRUE(past);
      }
      EXPECT_EQ(ReadAt(out, w.Chunks()[3].offset, 16), flattest::SampleBytes(5, 3, 16));
      EXPECT_EQ(ReadAt(out, w.Chunks()[0].offset, 16), flattest::SampleBytes(5, 0, 16));
      const std::vector<std::uint8_t> moov =
          ReadAt(out, written->originMoovOffset, std::size_t(written->originMoovSize));
      const std::string text(moov.begin(), moov.end());
      EXPECT_EQ(text.find("co64") != std::string::npos, past);
      EXPECT_EQ(text.find("stco") != std::string::npos, !past);
      // 'mdat' runs to the end of the media and has a 64-bit size exactly when it needs one.
      std::vector<flattest::TopAtom> atoms = flattest::TopLevel(out);
      std::erase_if(atoms, [](const flattest::TopAtom& a) { return a.type == "free"; });
      ASSERT_EQ(atoms.size(), 3u);
      const flattest::TopAtom& mdat = atoms[movieFirst ? 2 : 1];
      EXPECT_EQ(mdat.type, "mdat");
      EXPECT_EQ(mdat.wide, c.wideMediaData);
      EXPECT_EQ(mdat.offset + mdat.size, w.Chunks()[3].offset + 16);
      EXPECT_EQ(mdat.offset + (mdat.wide ? 16 : 8), w.Chunks()[0].offset);
      if (stats.holeBytes > 0) {  // the file system keeps holes: nothing like 4 GiB was written
        struct stat st{};
        ASSERT_EQ(::stat(out.c_str(), &st), 0);
        EXPECT_LT(std::uint64_t(st.st_blocks) * 512, std::uint64_t(16) << 20);
      }
    }
  }
}

// Two movies' worth of media played one after the other, each a long run of its own file at an
// odd offset: each run starts in the output where its first byte sits in its source page, within
// 64 KiB blocks counted from the start of the file, and the padding that puts it there holds no
// sample. A short run is packed without padding.
TEST(FlattenMovieToFile, LongRunsStartWhereTheKernelCopiesThemInWholeBlocks) {
  flattest::ScratchDir dir;
  Movie movie = flattest::EmptyMovie(100);
  flattest::TrackSpec first;  // 9 MiB: long enough to be aligned
  first.samples = 9;
  first.size = 1 << 20;
  flattest::AddTrack(movie, first, dir / "a", 100);
  flattest::TrackSpec second = first;
  second.tag = 2;
  flattest::AddTrack(movie, second, dir / "b", 5000)->edits = {{90, -1, fixed1}, {90, 0, fixed1}};
  flattest::TrackSpec shortRun;  // after both, 4 KiB: packed as it comes
  shortRun.tag = 3;
  shortRun.samples = 4;
  shortRun.size = 1024;
  flattest::AddTrack(movie, shortRun, dir / "c", 7)->edits = {{180, -1, fixed1}, {40, 0, fixed1}};

  for (bool movieFirst : {true, false}) {
    for (bool compress : {true, false}) {
      SCOPED_TRACE(testing::Message() << "movie first " << movieFirst << ", compressed " << compress);
      const std::string out = dir / "out.mov";
      FlattenOptions options;
      options.movieFirst = movieFirst;
      options.compress = compress;
      std::unique_ptr<Movie> written;
      ASSERT_EQ(FlattenMovieToFile(RealFileSystem(), movie, out, options, &written), noErr);
      EXPECT_EQ(TopLevelAtoms(out), (movieFirst ? std::vector<std::string>{"ftyp", "moov", "mdat"}
                                                : std::vector<std::string>{"ftyp", "mdat", "moov"}));
      ASSERT_EQ(written->tracks.size(), 3u);
      for (std::size_t t = 0; t < 3; ++t) {
        const Track& src = *movie.tracks[t];
        flattest::ExpectSameSamples(src, 0, *written->tracks[t], out, 0,
                                    src.media.samples.SampleCount());
      }
      const std::uint64_t a = written->tracks[0]->media.samples.SampleOffset(0);
      const std::uint64_t b = written->tracks[1]->media.samples.SampleOffset(0);
      const std::uint64_t c = written->tracks[2]->media.samples.SampleOffset(0);
      EXPECT_EQ(a % 65536, 100u);
      EXPECT_EQ(b % 65536, 5000u % 4096);
      EXPECT_LT(b - (a + 9 * first.size), 65536u);
      EXPECT_EQ(c, b + 9 * second.size);
    }
  }
}

TEST(FlattenMovieDataToDataRef, TakesItsDestinationFromAFullPathDataReference) {
  flattest::ScratchDir dir;
  TwoTrackMovie in(dir);
  const std::string out = dir / "api.mov";
  Handle ref = nullptr;
  ASSERT_EQ(PtrToHand(out.c_str(), &ref, long(out.size() + 1)), noErr);
  const OSType alis = FOUR_CHAR_CODE("alis");
  const OSType creator = FOUR_CHAR_CODE("TVOD");

  Movie* written = FlattenMovieDataToDataRef(&in.movie, 0x61, ref, alis, creator, -1,
                                             createMovieFileDeleteCurFile);
  EXPECT_EQ(GetMoviesError(), noErr);
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(TopLevelAtoms(out), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
  EXPECT_EQ(FirstMovieChild(out, *written), "cmov");
  EXPECT_EQ(FlattenMovieDataToDataRef(&in.movie, 0x01, ref, alis, creator, -1,
                                      createMovieFileDeleteCurFile) != nullptr, true);
  EXPECT_EQ(TopLevelAtoms(out), (std::vector<std::string>{"ftyp", "mdat", "moov"}));

  EXPECT_EQ(FlattenMovieDataToDataRef(nullptr, 0x61, ref, alis, creator, -1, 0), nullptr);
  EXPECT_EQ(GetMoviesError(), invalidMovie);
  EXPECT_EQ(FlattenMovieDataToDataRef(&in.movie, 0x61, nullptr, alis, creator, -1, 0), nullptr);
  EXPECT_EQ(GetMoviesError(), paramErr);
  EXPECT_EQ(FlattenMovieDataToDataRef(&in.movie, 0x61, ref, FOUR_CHAR_CODE("url "), creator, -1, 0),
            nullptr);
  EXPECT_EQ(GetMoviesError(), invalidDataRef);
  DisposeHandle(ref);
}

}  // namespace
}  // namespace tvx
