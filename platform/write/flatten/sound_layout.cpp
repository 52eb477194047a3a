#include "sound_layout.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>

#include "../../io/file_system.h"
#include "../../model/sample_table_builder.h"
#include "../../model/time_scale.h"
#include "silent_packets.h"

namespace tvx {
namespace {

/// Silent packets a gap may take (a day of sound at 48 kHz in packets of 1024); a longer gap
/// leaves the track's edits as they were.
constexpr std::int64_t kMostSilentPackets = std::int64_t(1) << 22;

/// The duration most packets last: what a decoder makes of each packet.
std::uint32_t NominalDuration(const SampleTable& table) {
  std::map<std::uint32_t, std::uint64_t> counts;
  for (const DurationRun& run : table.Durations()) counts[run.duration] += run.count;
  std::uint32_t nominal = 0;
  std::uint64_t most = 0;
  for (const auto& [duration, count] : counts) {
    if (count > most) {
      most = count;
      nominal = duration;
    }
  }
  return nominal;
}

/// An edit that shows media, and the packets it plays.
struct Part {
  std::int64_t mediaTime = 0;
  std::int64_t span = 0;    // media units it shows
  std::int64_t place = 0;   // where its sound belongs: media units after the first part's
  std::uint32_t first = 0;  // the first packet it keeps: the one before its start, for the decoder
  std::int64_t lead = 0;    // media units from that packet's start to the edit's
  std::uint32_t last = 0;   // the last packet it may take, its padding included
  std::uint32_t firstShown = 0;  // the packets that hold what it shows
  std::uint32_t lastShown = 0;
};

/// Where an edit starting at movie time t plays, in media units: where the picture shows the
/// clip it belongs to (an edit of the picture starting within slack of t), or else t (or, with
/// slack, what *place holds). False on overflow.
bool PlaceOf(std::int64_t t, std::int64_t slack, const std::vector<PictureStart>& picture,
             TimeScale movieScale, TimeScale mediaScale, std::int64_t* place) {
  auto found = std::lower_bound(picture.begin(), picture.end(), SaturatingAdd(t, -slack),
                                [](const PictureStart& p, std::int64_t v) { return p.editStart < v; });
  if (found == picture.end() || found->editStart > SaturatingAdd(t, slack) ||
      found->mediaTimeScale <= 0) {
    if (slack > 0) return true;  // *place stays as the caller had it
    const Rescaled r = Rescale(t, ScaleRatio(movieScale, mediaScale), Rounding::kNearest);
    *place = r.value;
    return !r.overflow;
  }
  const Rescaled start =
      Rescale(found->playStart, ScaleRatio(movieScale, mediaScale), Rounding::kNearest);
  const Rescaled into =
      Rescale(found->intoEdit, ScaleRatio(found->mediaTimeScale, mediaScale), Rounding::kNearest);
  if (start.overflow || into.overflow) return false;
  *place = SaturatingAdd(start.value, into.value);
  return true;
}

/// Silent packets of one track, written once per description to a scratch file the media
/// refers to; every silent packet of a description is the same bytes.
class Silence {
 public:
  Silence(Media* media, ScratchFiles* scratch) : media_(media), scratch_(scratch) {}

  /// Appends a silent packet of duration units in the stream of description desc (1-based);
  /// false when the codec has none (or there is no scratch).
  [[nodiscard]] OSErr Append(std::uint32_t desc, std::uint32_t duration, SampleTableBuilder* table,
                             bool* appended) {
    *appended = false;
    if (scratch_ == nullptr || desc == 0 || desc > media_->descriptions.size()) return noErr;
    auto known = placed_.find(desc);
    if (known == placed_.end()) {
      const std::vector<std::uint8_t> bytes =
          SilentPacket(media_->descriptions[desc - 1], media_->timeScale, duration);
      Placed p;
      if (!bytes.empty()) {
        if (file_ == nullptr) {
          std::string path;
          if (OSErr err = scratch_->Create(&file_, &path); err != noErr) return err;
          DataRef ref;
          ref.kind = DataRef::Kind::Alias;
          ref.type = FOUR_CHAR_CODE("alis");
          ref.resolvedPath = path;
          media_->dataRefs.push_back(ref);
          dataRef_ = std::uint32_t(media_->dataRefs.size());
        }
        if (OSErr err = file_->WriteAt(at_, bytes.data(), bytes.size()); err != noErr) return err;
        SampleDescription copy = media_->descriptions[desc - 1];
        copy.SetDataRefIndex(dataRef_);
        media_->descriptions.push_back(copy);
        p = {true, at_, std::uint32_t(bytes.size()), duration,
             std::uint32_t(media_->descriptions.size())};
        at_ += bytes.size();
      }
      known = placed_.emplace(desc, p).first;
    }
    const Placed& p = known->second;
    if (!p.made || p.duration != duration) return noErr;
    table->AppendSample(p.offset, p.size, duration, 0, true, p.desc, true);
    *appended = true;
    return noErr;
  }

 private:
  struct Placed {
    bool made = false;
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::uint32_t duration = 0;
    std::uint32_t desc = 0;
  };
  Media* media_;
  ScratchFiles* scratch_;
  File* file_ = nullptr;  // scratch's
  std::uint32_t dataRef_ = 0;
  std::uint64_t at_ = 0;
  std::map<std::uint32_t, Placed> placed_;
};

}  // namespace

OSErr LaySoundOverSeams(const Track& track, const std::vector<Edit>& edits,
                        TimeScale movieTimeScale, const std::vector<PictureStart>& picture,
                        ScratchFiles* scratch, std::unique_ptr<Track>* laidOut) {
  laidOut->reset();
  const Media& media = track.media;
  const SampleTable& table = media.samples;
  const TimeScale mediaScale = media.timeScale;
  if (media.handlerType != FOUR_CHAR_CODE("soun") || movieTimeScale <= 0 || mediaScale <= 0 ||
      table.SampleCount() == 0)
    return noErr;
  const EditScales scales{movieTimeScale, mediaScale};

  // Empty edits before the first that shows media stay one empty edit, those after the last stay
  // as they are; everything between becomes one edit.
  std::size_t begin = 0;
  std::int64_t leading = 0;
  while (begin < edits.size() && edits[begin].mediaTime < 0) leading += edits[begin++].duration;
  std::size_t end = edits.size();
  while (end > begin && edits[end - 1].mediaTime < 0) --end;
  if (begin == end) return noErr;
  const std::uint32_t nominal = NominalDuration(table);
  if (nominal <= 1) return noErr;  // a sample per packet: nothing to choose between
  // Codecs whose packets all decode to the same length: a packet the table says is shorter is
  // the last of a clip, trimmed, and the player plays it whole.
  bool wholePackets = false;
  if (!media.descriptions.empty() && media.descriptions[0].bytes.size() >= 8) {
    const OSType format = media.descriptions[0].Format();
    for (OSType fixed : {FOUR_CHAR_CODE("mp4a"), FOUR_CHAR_CODE(".mp3"), OSType(0x6D730055),
                         FOUR_CHAR_CODE("ac-3"), FOUR_CHAR_CODE("ec-3"), FOUR_CHAR_CODE("Opus")})
      wholePackets = wholePackets || format == fixed;
  }
  const std::uint32_t decodes = wholePackets ? nominal : 0;  // what a short packet decodes to

  std::vector<Part> parts;
  std::int64_t t = leading;
  std::int64_t duration = 0;
  std::int64_t firstPlace = 0;
  bool gaps = false;
  auto addPart = [&](std::int64_t mediaTime, std::int64_t span, std::int64_t place) {
    Part p;
    p.mediaTime = mediaTime;
    p.span = span;
    if (parts.empty()) firstPlace = place;
    p.place = place - firstPlace;
    const std::uint32_t at = table.SampleAtTime(p.mediaTime);
    p.firstShown = at;
    // The packet before, for the decoder; not where the part before shows it (the same clip
    // cut in two, or a clip whose priming a join left out): it plays there.
    const bool shownBefore = !parts.empty() && parts.back().firstShown < at &&
                             parts.back().lastShown + 1 >= at;
    p.first = at > 0 && !shownBefore ? at - 1 : at;
    p.lead = p.mediaTime - table.SampleTime(at);
    // The packet before the start decodes whole, even where a join left an earlier clip's last
    // packet there, trimmed short in the table.
    if (p.first < at) p.lead += std::max(table.SampleDuration(p.first), decodes);
    // The packets it shows, and one more: the padding at the end of a clip.
    const std::int64_t contentEnd = p.mediaTime + std::max<std::int64_t>(p.span, 1);
    const std::uint32_t shown = contentEnd >= table.Duration() ? table.SampleCount() - 1
                                                               : table.SampleAtTime(contentEnd - 1);
    p.lastShown = shown;
    p.last = std::min(table.SampleCount() - 1, shown + 1);
    parts.push_back(p);
  };
  for (std::size_t i = begin; i < end; ++i) {
    const Edit& e = edits[i];
    const std::int64_t startsAt = t;
    t = SaturatingAdd(t, e.duration);
    duration = SaturatingAdd(duration, e.duration);
    if (e.mediaTime < 0 || e.mediaTime >= table.Duration()) {  // shows nothing
      gaps = true;
      continue;
    }
    if (e.rate != fixed1) return noErr;
    const Rescaled span = Rescale(e.duration, MovieToMediaRatio(scales, fixed1), Rounding::kNearest);
    std::int64_t place = 0;
    if (span.overflow || !PlaceOf(startsAt, 0, picture, movieTimeScale, mediaScale, &place))
      return noErr;
    // One edit over clips a join put one after another: it is cut after each clip's trimmed last
    // packet, and each clip takes its place as one of its own.
    std::int64_t from = e.mediaTime;
    std::int64_t fromPlace = place;
    const std::int64_t stop = e.mediaTime + span.value;
    if (wholePackets && span.value > 0) {
      const std::uint32_t firstShown = table.SampleAtTime(e.mediaTime);
      const std::uint32_t lastShown =
          stop >= table.Duration() ? table.SampleCount() - 1 : table.SampleAtTime(stop - 1);
      bool failed = false;
      table.ForEachStretch(
          firstShown, lastShown - firstShown, [&](std::uint32_t, std::uint32_t n, std::int64_t decode,
                                                  std::uint32_t d, std::int32_t) {
            if (d >= nominal) return true;
            for (std::uint32_t k = 0; k < n; ++k) {
              const std::int64_t cut = decode + std::int64_t(k + 1) * d;
              if (cut <= from || cut >= stop) continue;
              // Where the clip after the cut belongs: where its picture starts, else where the
              // media puts it.
              const Rescaled into = Rescale(cut - e.mediaTime, MediaToMovieRatio(scales, fixed1),
                                            Rounding::kNearest);
              std::int64_t cutPlace = fromPlace + (cut - from);
              if (into.overflow ||
                  !PlaceOf(SaturatingAdd(startsAt, into.value), 1, picture, movieTimeScale,
                           mediaScale, &cutPlace)) {
                failed = true;
                return false;
              }
              addPart(from, cut - from, fromPlace);
              from = cut;
              fromPlace = cutPlace;
            }
            return true;
          });
      if (failed) return noErr;
    }
    addPart(from, stop - from, fromPlace);
  }
  if (parts.empty() || (parts.size() == 1 && !gaps && end - begin == 1)) return noErr;
  // A later clip's packets in the same media are not an earlier clip's padding.
  for (std::size_t k = 0; k + 1 < parts.size(); ++k)
    if (parts[k + 1].first > parts[k].first && parts[k + 1].first <= parts[k].last)
      parts[k].last = parts[k + 1].first - 1;

  auto out = std::make_unique<Track>(track);
  Media& laid = out->media;
  Silence silence(&laid, scratch);
  std::vector<std::uint32_t> identity(media.descriptions.size());
  for (std::size_t d = 0; d < identity.size(); ++d) identity[d] = std::uint32_t(d + 1);
  SampleTableBuilder builder;
  std::int64_t at = -parts[0].lead;  // where the next packet starts, from where the edit does
  for (std::size_t k = 0; k < parts.size(); ++k) {
    const Part& p = parts[k];
    const bool final = k + 1 == parts.size();
    // Where this part's packets should stop: where the next part's first packet belongs.
    const std::int64_t goal = final ? std::numeric_limits<std::int64_t>::max()
                                    : parts[k + 1].place - parts[k + 1].lead;
    std::uint32_t count = 0;
    std::int64_t stopsAt = at;
    std::int64_t whole = at;  // the end of count packets as they are
    // A part's first and last packets may be trimmed in the table (the last of a clip, or the
    // one a join left before the next clip's start); they decode whole. Only the track's very
    // last packet keeps what its table says.
    auto lastsFor = [&](std::uint32_t d, std::uint32_t c, bool end) -> std::int64_t {
      return (c == 1 || (end && !final)) ? std::max(d, decodes) : d;
    };
    auto lasts = [&](std::uint32_t c, bool end) {
      return lastsFor(table.SampleDuration(p.first + c - 1), c, end);
    };
    // The packets' durations walked run by run: a part can hold a whole clip's sound.
    std::uint32_t looked = 0;
    if (p.last >= p.first) {
      table.ForEachStretch(
          p.first, p.last - p.first + 1,
          [&](std::uint32_t, std::uint32_t n, std::int64_t, std::uint32_t d, std::int32_t) {
            for (std::uint32_t k = 0; k < n; ++k) {
              const std::uint32_t c = ++looked;
              const std::int64_t candidate = whole + lastsFor(d, c, true);
              if (!final && std::abs(candidate - goal) > std::abs(stopsAt - goal)) return false;
              count = c;
              stopsAt = candidate;
              whole += lastsFor(d, c, false);
            }
            return true;
          });
    }
    if (count > 0) {
      const std::uint32_t base = builder.SampleCount();
      if (OSErr err = builder.AppendRange(table, p.first, count, identity, mediaScale, mediaScale);
          err != noErr)
        return err;
      for (std::uint32_t c : {1u, count}) {
        const std::int64_t want = lasts(c, c == count);
        const std::uint32_t d = table.SampleDuration(p.first + c - 1);
        if (want > d && !builder.ExtendSampleDuration(base + c - 1, std::uint32_t(want - d)))
          return noErr;  // a table whose times do not fit: left as it was
        if (count == 1) break;
      }
    }
    at = stopsAt;
    if (final) break;
    // A gap longer than half a packet: silent packets, or the last packet held through it.
    const std::int64_t gap = goal - at;
    if (gap <= std::int64_t(nominal) / 2) continue;
    const std::uint32_t desc = table.DescriptionIndex(count > 0 ? p.first + count - 1 : p.first);
    const Rescaled packets = Rescale(gap, {1, nominal}, Rounding::kNearest);
    if (packets.value > kMostSilentPackets) return noErr;  // left as it was
    bool appended = false;
    for (std::int64_t n = 0; n < packets.value; ++n) {
      if (OSErr err = silence.Append(desc, nominal, &builder, &appended); err != noErr) return err;
      if (!appended) break;
      at += nominal;
    }
    if (appended) continue;
    if (builder.SampleCount() == 0 || gap > std::numeric_limits<std::uint32_t>::max() ||
        !builder.ExtendSampleDuration(builder.SampleCount() - 1, std::uint32_t(gap)))
      return noErr;  // a gap nothing can hold: left as it was
    at = goal;
  }
  if (OSErr err = std::move(builder).Finish(std::uint32_t(laid.descriptions.size()), &laid.samples);
      err != noErr)
    return err;

  std::vector<Edit> one;
  if (leading > 0) one.push_back({leading, -1, fixed1});
  one.push_back({duration, parts[0].lead, fixed1});
  one.insert(one.end(), edits.begin() + std::ptrdiff_t(end), edits.end());
  out->edits = std::move(one);
  *laidOut = std::move(out);
  return noErr;
}

}  // namespace tvx
