// Editing by reference: the API's argument checks and statuses over platform/edit.
#include "../Movies.h"
#include "../edit/movie_insert.h"
#include "../edit/segment_ops.h"
#include "../edit/track_insert.h"
#include "../model/time_scale.h"
#include "../edit/chapter_list.h"
#include "status.h"

void SetMovieTimeScale(Movie theMovie, TimeScale timeScale) {
  // The void(...) cast lets a status setter serve as the return of a void function; a null movie
  // is reported before the scale is checked.
  if (theMovie == nullptr) return void(tvx::SetMoviesError(invalidMovie));
  if (timeScale <= 0) return void(tvx::SetMoviesError(paramErr));
  // The status set is whatever Guarded gives back for this lambda, which itself only returns
  // noErr.
  tvx::SetMoviesError(tvx::Guarded([&] {
    tvx::ChangeMovieTimeScale(*theMovie, timeScale);
    return noErr;
  }));
}

OSErr DeleteMovieSegment(Movie theMovie, TimeValue startTime, TimeValue duration) {
  if (theMovie == nullptr) return tvx::SetMoviesError(invalidMovie);
  // Checks run in order, so a null movie with a bad time reports invalidMovie, and a negative time
  // with a negative duration reports invalidTime.
  if (startTime < 0) return tvx::SetMoviesError(invalidTime);
  if (duration < 0) return tvx::SetMoviesError(invalidDuration);
  return tvx::SetMoviesError(tvx::Guarded([&] {
    tvx::DeleteSegment(*theMovie, startTime, duration);
    return noErr;
  }));
}

OSErr ScaleMovieSegment(Movie theMovie, TimeValue startTime, TimeValue oldDuration,
                        TimeValue newDuration) {
  if (theMovie == nullptr) return tvx::SetMoviesError(invalidMovie);
  if (startTime < 0) return tvx::SetMoviesError(invalidTime);
  // Neither duration is checked here; ScaleSegment's own status is what gets reported.
  return tvx::SetMoviesError(
      tvx::Guarded([&] { return tvx::ScaleSegment(*theMovie, startTime, oldDuration, newDuration); }));
}

void DisposeMovieTrack(Track theTrack) {
  if (theTrack == nullptr || theTrack->movie == nullptr)
    return void(tvx::SetMoviesError(invalidTrack));
  tvx::Movie& movie = *theTrack->movie;
  // Taken before the removal, because afterward there is no way to tell whether this track was the
  // last chapter track; removing any other track leaves the list in place.
  const bool hadChapterTrack = tvx::HasChapterTrack(movie);
  movie.RemoveTrack(theTrack);
  // A chapter list kept beside a chapter track is rebuilt from it when written; once no chapter
  // track is left, it would bring back chapters the movie may no longer have.
  if (hadChapterTrack && !tvx::HasChapterTrack(movie)) tvx::RemoveChapterList(&movie.userData);
  tvx::SetMoviesError(noErr);
}

OSErr InsertMovieSegment(Movie srcMovie, Movie dstMovie, TimeValue srcIn, TimeValue srcDuration,
                         TimeValue dstIn) {
  if (srcMovie == nullptr || dstMovie == nullptr) return tvx::SetMoviesError(invalidMovie);
  // Ranges and times are left to InsertMovieSpan, whose status is reported.
  return tvx::SetMoviesError(tvx::Guarded(
      [&] { return tvx::InsertMovieSpan(*srcMovie, *dstMovie, srcIn, srcDuration, dstIn); }));
}

OSErr InsertTrackSegment(Track srcTrack, Track dstTrack, TimeValue srcIn, TimeValue srcDuration,
                         TimeValue dstIn) {
  if (srcTrack == nullptr || dstTrack == nullptr) return tvx::SetMoviesError(invalidTrack);
  return tvx::SetMoviesError(tvx::Guarded(
      [&] { return tvx::InsertSegment(*srcTrack, *dstTrack, srcIn, srcDuration, dstIn); }));
}

OSErr AddEmptyTrackToMovie(Track srcTrack, Movie dstMovie, Handle dataRef, OSType dataRefType,
                           Track* dstTrack) {
  // The new media's data references come with the samples inserted into it; a data reference
  // passed here is not needed.
  (void)dataRef;
  (void)dataRefType;
  // Cleared first so that no failure leaves a stale track; a null dstTrack is checked last, after
  // the track and the movie.
  if (dstTrack != nullptr) *dstTrack = nullptr;
  if (srcTrack == nullptr) return tvx::SetMoviesError(invalidTrack);
  if (dstMovie == nullptr) return tvx::SetMoviesError(invalidMovie);
  if (dstTrack == nullptr) return tvx::SetMoviesError(paramErr);
  *dstTrack = tvx::AddEmptyTrackLike(*srcTrack, *dstMovie);
  return tvx::SetMoviesError(noErr);
}

void SetMovieSelection(Movie theMovie, TimeValue selectionTime, TimeValue selectionDuration) {
  if (theMovie == nullptr) return void(tvx::SetMoviesError(invalidMovie));
  // A negative duration selects the same span backwards.
  if (selectionDuration < 0) {
    // For example, time 100 with duration -30 becomes time 70 with duration 30.
    selectionTime += selectionDuration;
    selectionDuration = -selectionDuration;
  }
  theMovie->selectionTime = selectionTime;
  theMovie->selectionDuration = selectionDuration;
  tvx::SetMoviesError(noErr);
}

void GetMovieSelection(Movie theMovie, TimeValue* selectionTime, TimeValue* selectionDuration) {
  // Outputs are zeroed before any check, so every failure leaves them at 0.
  if (selectionTime != nullptr) *selectionTime = 0;
  if (selectionDuration != nullptr) *selectionDuration = 0;
  if (theMovie == nullptr) return void(tvx::SetMoviesError(invalidMovie));
  // The stored selection can exceed a TimeValue's range; then invalidTime is set and the outputs
  // stay 0.
  if (!tvx::FitsTimeValue(theMovie->selectionTime) ||
      !tvx::FitsTimeValue(theMovie->selectionDuration))
    return void(tvx::SetMoviesError(invalidTime));
  if (selectionTime != nullptr) *selectionTime = TimeValue(theMovie->selectionTime);
  if (selectionDuration != nullptr) *selectionDuration = TimeValue(theMovie->selectionDuration);
  tvx::SetMoviesError(noErr);
}

void AddMovieSelection(Movie theMovie, Movie src) {
  if (theMovie == nullptr || src == nullptr) return void(tvx::SetMoviesError(invalidMovie));
  // Either movie being null gives invalidMovie; otherwise AddMovieInParallel's status is set.
  tvx::SetMoviesError(tvx::Guarded([&] { return tvx::AddMovieInParallel(*theMovie, *src); }));
}

OSErr CopyMovieSettings(Movie srcMovie, Movie dstMovie) {
  if (srcMovie == nullptr || dstMovie == nullptr) return tvx::SetMoviesError(invalidMovie);
  // Unlike the other edits here, this runs outside Guarded and reports noErr once both movies
  // exist.
  tvx::CopySettings(*srcMovie, *dstMovie);
  return tvx::SetMoviesError(noErr);
}
