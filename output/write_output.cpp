// The output stage: destination, notes and warnings, then the QuickTime writer or the MPEG-4
// export.
#include "output/write_output.h"

#include <boost/filesystem.hpp>
#include <iostream>

#include "core/report.h"
#include "output/folder_paths.h"
#include "output/movie_writer.h"
#include "output/mpeg4_export.h"
#include "tags/tag_conversion.h"

namespace {

// A movie from elsewhere can name any media on the disk: a copy says which files it took media
// from that no input on the command line named, so the user sees which of theirs went into it.
void NoteFollowedFiles(Movie movie, const std::list<MovieStruct>& records) {
  const long count = GetMovieFollowedFileCount(movie);
  for (long i = 1; i <= count; ++i) {
    FSSpec file;
    if (GetMovieFollowedFile(movie, i, &file) != noErr) continue;
    bool named = false;
    for (const MovieStruct& record : records) {
      boost::system::error_code failed;  // a name that is gone now is not this file
      if (boost::filesystem::equivalent(record.fileName, file.path, failed)) named = true;
    }
    if (!named) std::cerr << "Note: media copied from " << file.path << ", which an input refers to." << std::endl;
  }
}

int WriteMPEG4(Movie movie, const std::string& extension, const std::list<MovieStruct>& records,
               const RunOptions& options) {
  if (!CanOutputAsMPEG4(movie)) {
    std::cerr << "The file cannot be output as MPEG-4 without conversion." << std::endl;
    if (options.forceSameTracks) {
      std::cerr
          << "You can convert the file with iTunes (if audio only), QuickTime Pro, or qt_tools."
          << std::endl;
      std::cerr << "Type \"man Talvenix\" for more information." << std::endl;
    } else {
      std::cerr << "Try using the -force-same-tracks option." << std::endl;
    }
    return 4;
  }
  if (!options.quiet && !extension.empty() && extension != ".mp4" && extension != ".m4a" &&
      extension != ".m4b") {
    std::cerr << "Warning: the \"-mp4\" option produces MPEG-4 files" << std::endl;
    std::cerr << "Using a " << extension << " extension may confuse some programs." << std::endl;
    std::cerr << "Use no extension or .mp4, .m4a, or .m4b." << std::endl;
  }
  if (!options.quiet && MovieHasUserData(movie)) {
    std::cerr << "Warning: the movie has annotations that will not appear in the output file."
              << std::endl;
    std::cerr << "iTunes can be used to manually add annotations to m4a files." << std::endl;
  }
  const OSErr status = writeMovieToMPEG4(movie, options.outputPath.string());
  if (status != noErr) REPORT_ERROR("writeMovieToMPEG4", status);
  if (!options.quiet) NoteFollowedFiles(movie, records);
  return 0;
}

int WriteQuickTime(Movie movie, const std::string& extension, const std::list<MovieStruct>& records,
                   const std::string& programName, const RunOptions& options) {
  const std::size_t recordCount = records.size();
  if (!options.quiet && !options.selfContained) {
    std::cerr << "A non-self-contained movie is being created. Do not delete your original movie"
              << (recordCount > 1 ? "s" : "") << "." << std::endl;
  }
  if (!options.quiet && !extension.empty() && extension != ".mov") {
    std::cerr << "Warning: " << programName << " produces QuickTime movies" << std::endl;
    std::cerr << "Using a " << extension << " extension may confuse some programs." << std::endl;
    std::cerr << "Use no extension or a .mov extension. If you are trying to create a file that"
              << std::endl;
    std::cerr
        << "plays on an iPod, type 'man Talvenix' for instructions, or try the \"-mp4\" option."
        << std::endl;
  }
  writeMovieToFile(movie, options.outputPath.string(), options.selfContained, options.flattenFlags);
  if (!options.quiet && options.selfContained) NoteFollowedFiles(movie, records);
  return 0;
}

}  // namespace

int writeOutputMovie(Movie movie, const std::list<MovieStruct>& records,
                     const std::string& programName, RunOptions& options, functionType function) {
  // The Desktop is looked up (and made) even when nothing will be written.
  if (!options.outputPathGiven) {
    options.outputPath = PathToDesktop();
    options.outputPath /= options.outputMP4 ? "out.mp4" : "out.mov";
  }
  if (function == modifyFunction && !records.empty() && records.front().saveInPlace) return 0;
  // Every input failed to load: the errors already printed say why, and an empty movie must not
  // take the place of a good file. (A join that lost only some of its inputs is still written.)
  if (errors > 0 && GetMovieTrackCount(movie) == 0) return 0;

  SetMovieProgressProc(movie, options.quiet ? nullptr : kDefaultMovieProgressProc, 0);
  const std::string extension = options.outputPath.extension().string();
  if (options.outputMP4) return WriteMPEG4(movie, extension, records, options);
  return WriteQuickTime(movie, extension, records, programName, options);
}
