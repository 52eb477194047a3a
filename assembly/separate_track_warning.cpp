/*
 * Explains in words why a default join put a later movie's track into a new track. For each track
 * that the plan places into a new track, it takes the first output track of the same media type
 * that existed before the insert and that no track of this movie continues, then compares the two
 * tracks' join facts. When they differ, it writes a warning to standard error that names the
 * differences and the option that joins the tracks anyway.
 */
#include "assembly/separate_track_warning.h"

#include <cstring>
#include <iostream>
#include <set>

#include "input/track_names.h"

namespace {

std::string FourChars(OSType code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((code >> shift) & 0xFF);
    text += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return text;
}

/// A packed ISO 639-2/T code: three letters, five bits each, minus 0x60.
std::string LanguageText(UInt16 code) {
  std::string text;
  // Each five-bit field plus 0x60 gives a lowercase letter: a field of 5 reads as 'e'.
  for (int shift = 10; shift >= 0; shift -= 5) text += char(((code >> shift) & 0x1F) + 0x60);
  return text;
}

/// What a track holds, as a user knows clips: frame size and codec, or rate, channels and codec.
std::string Summary(const tvx::TrackJoinFacts& f) {
  std::string text;
  if (f.mediaType == VideoMediaType) {
    UInt32 width = f.codedWidth, height = f.codedHeight;
    // With no coded size, it uses the integer part of the track's width and height, which is in
    // their upper 16 bits.
    if (width == 0 || height == 0) {
      width = UInt32(f.width) >> 16;
      height = UInt32(f.height) >> 16;
    }
    text = std::to_string(width) + "x" + std::to_string(height) + " ";
  } else if (f.mediaType == SoundMediaType) {
    text = std::to_string(f.sampleRate) + " Hz " + std::to_string(f.channels) + " ch ";
  }
  return text + FourChars(f.format);
}

}  // namespace

std::string DescribeDifference(const tvx::TrackJoinFacts& clip, const tvx::TrackJoinFacts& output) {
  std::vector<std::string> parts;
  const std::string a = Summary(clip), b = Summary(output);
  const bool summariesDiffer = a != b;
  // Two formats can differ while their summaries match, since unprintable bytes all read as '?'.
  if (summariesDiffer || clip.format != output.format) parts.push_back(a + " vs " + b);
  // Differences the summaries do not show.
  if (!summariesDiffer && clip.timeScale != output.timeScale)
    parts.push_back("time scale " + std::to_string(clip.timeScale) + " vs " + std::to_string(output.timeScale));
  // Time scale and display size are listed only when the summaries match, because a differing
  // summary already explains the split.
  if (!summariesDiffer && (clip.width != output.width || clip.height != output.height))
    parts.push_back("display size " + std::to_string(clip.width >> 16) + "x" + std::to_string(clip.height >> 16) +
                    " vs " + std::to_string(output.width >> 16) + "x" + std::to_string(output.height >> 16));
  if (clip.language != output.language)
    parts.push_back("language " + LanguageText(clip.language) + " vs " + LanguageText(output.language));
  if (std::memcmp(&clip.matrix, &output.matrix, sizeof clip.matrix) != 0)
    parts.push_back("another matrix (scaled, turned or moved)");
  if (clip.alternateGroup != output.alternateGroup)
    parts.push_back("alternate group " + std::to_string(clip.alternateGroup) + " vs " +
                    std::to_string(output.alternateGroup));
  // Tracks of different media types give an empty text, even if other fields differ.
  if (clip.mediaType != output.mediaType) parts.clear();  // nothing of its kind to join
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

void WarnOfSeparateTracks(const std::vector<tvx::TrackPlacement>& plan, Movie output,
                          long outputTracks, const std::string& fileName, functionType function) {
  // These are output tracks that some track of this movie continues, so they are not candidates
  // for a track placed apart.
  std::set<Track> taken;
  for (const tvx::TrackPlacement& p : plan)
    if (p.destination != nullptr) taken.insert(p.destination);
  for (const tvx::TrackPlacement& p : plan) {
    if (!p.newTrack) continue;
    const tvx::TrackJoinFacts clip = tvx::JoinFactsOf(p.source);
    // The output track of its kind that it would have continued: the first one no other track
    // of this movie continues.
    std::string difference;
    // Only the first free candidate of the same type is compared: a difference ends the loop, and
    // a match breaks it.
    for (long n = 1; n <= outputTracks && difference.empty(); ++n) {
      Track candidate = GetMovieIndTrack(output, n);
      if (candidate == nullptr || taken.count(candidate) != 0) continue;
      const tvx::TrackJoinFacts facts = tvx::JoinFactsOf(candidate);
      if (facts.mediaType != clip.mediaType) continue;
      difference = DescribeDifference(clip, facts);
      if (difference.empty()) break;
    }
    // There is no warning when no candidate exists or when the candidate matches.
    if (difference.empty()) continue;
    std::cerr << "Warning: track \"" << GetTrackName(p.source) << "\" of " << fileName
              << " goes into a new track: " << difference << " ("
              << (function == concatenateFunction ? "" : "clipchain ")
              << "-force-same-tracks joins it into one track)" << std::endl;
  }
}
