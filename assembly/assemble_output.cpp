// The output movie: the first loaded movie, with every later one added end to end or in
// parallel, all by reference.
#include "assembly/assemble_output.h"

#include "assembly/chapter_list_join.h"
#include "assembly/output_time_scale.h"
#include "assembly/separate_track_warning.h"
#include "core/load_progress.h"
#include "core/report.h"
#include "platform/Movies.h"

namespace {

/// The first output track of the source track's media type that accepts the whole segment at
/// outputEnd, trying output tracks in order (tracks added earlier included); none when all refuse.
Track InsertIntoSameTypeTrack(Track source, Movie output, TimeValue outputEnd) {
  OSType mediaType = 0;
  GetMediaHandlerDescription(GetTrackMedia(source), &mediaType, nullptr, nullptr);
  for (long n = 1;; ++n) {
    Track candidate = GetMovieIndTrackType(output, n, mediaType, movieTrackMediaType);
    if (candidate == nullptr) return nullptr;
    // A refusal here only moves the search on.
    if (InsertTrackSegment(source, candidate, 0, GetTrackDuration(source), outputEnd) == noErr) {
      return candidate;
    }
  }
}

/// The output's current duration. A duration that a TimeValue cannot carry (a long movie in a
/// fine time scale) is reported and false returned, so nothing is placed at a wrong time.
bool OutputDuration(Movie output, TimeValue* duration) {
  *duration = GetMovieDuration(output);
  const OSErr status = GetMoviesError();
  if (status != noErr) {
    REPORT_ERROR("GetMoviesError", status);
    return false;
  }
  return true;
}

/// Every track of the later movie starts at outputEnd, the output's end before this movie.
void AppendTrackByTrack(Movie later, Movie output, TimeValue outputEnd, const RunOptions& options) {
  for (long i = 1; i <= GetMovieTrackCount(later); ++i) {
    Track source = GetMovieIndTrack(later, i);
    Track destination = nullptr;
    if (options.forceSameTracks) destination = InsertIntoSameTypeTrack(source, output, outputEnd);
    if (destination != nullptr) continue;

    OSErr status = AddEmptyTrackToMovie(source, output, nullptr, 0, &destination);
    if (status != noErr) {
      REPORT_ERROR("AddEmptyTrackToMovie", status);
      continue;  // no track to insert into
    }
    status = InsertTrackSegment(source, destination, 0, GetTrackDuration(source), outputEnd);
    if (status != noErr) REPORT_ERROR("InsertTrackSegment", status);
  }
}

void AddLaterMovie(const MovieStruct& record, Movie later, Movie output, const RunOptions& options,
                   functionType function) {
  FitOutputTimeScale(later, output, function != multiplexFunction);
  SetMovieTimeScale(later, GetMovieTimeScale(output));
  const TimeValue duration = GetMovieDuration(later);
  const OSErr timingStatus = GetMoviesError();
  if (timingStatus != noErr) REPORT_ERROR("GetMoviesError", timingStatus);

  if (function == multiplexFunction) {
    TimeValue span = 0;
    if (options.scaleToOutput && !OutputDuration(output, &span)) return;
    SetMovieSelection(output, 0, span);
    AddMovieSelection(output, later);
    return;
  }
  TimeValue outputEnd = 0;
  if (!OutputDuration(output, &outputEnd)) return;
  if (function == concatenateFunction && (options.uniqueTracks || options.forceSameTracks)) {
    AppendTrackByTrack(later, output, outputEnd, options);
  } else {
    const std::vector<tvx::TrackPlacement> plan = tvx::PlanMovieJoin(later, output);
    const long outputTracks = GetMovieTrackCount(output);
    const OSErr status = InsertMovieSegment(later, output, 0, duration, outputEnd);
    if (status != noErr) REPORT_ERROR("InsertMovieSegment", status);
    if (status == noErr && !options.quiet)
      WarnOfSeparateTracks(plan, output, outputTracks, record.fileName, function);
  }
  AppendChapterList(later, output, outputEnd);
}

}  // namespace

Movie assembleOutputMovie(const std::list<MovieStruct>& records, const RunOptions& options,
                          functionType function) {
  Movie output = nullptr;
  LoadProgress progress(records.size(), options.quiet);
  std::size_t loaded = 0;
  for (const MovieStruct& record : records) {
    Movie movie = record.GetMovie();
    progress.Loaded(++loaded);
    // A record that produced no movie (its errors are reported) adds nothing; the first movie
    // actually produced becomes the output movie.
    if (movie == nullptr) continue;
    if (output == nullptr) {
      output = movie;
      continue;
    }
    // result not tested: both movies exist here, and copying settings between two movies
    // has nothing else that can fail.
    if (record.useSettings) (void)CopyMovieSettings(movie, output);
    AddLaterMovie(record, movie, output, options, function);
  }
  if (function == multiplexFunction && output != nullptr) SetMovieSelection(output, 0, 0);
  return output;
}
