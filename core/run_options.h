// Whole-run settings filled by the option parser.
#pragma once

#include <boost/filesystem/path.hpp>
#include <cstdint>

#include "platform/Movies.h"

struct RunOptions {
  bool quiet = false;
  bool selfContained = false;
  // Fast start with a compressed movie header, unless the command line turns them off.
  std::int32_t flattenFlags =
      flattenForceMovieResourceBeforeMovieData | flattenCompressMovieResource;
  bool uniqueTracks = false;
  bool forceSameTracks = false;
  bool outputMP4 = false;
  bool namesFromStdin = false;
  bool scaleToOutput = false;
  boost::filesystem::path outputPath;
  bool outputPathGiven = false;
};
