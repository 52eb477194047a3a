#include "movie_file_reader.h"

#include <algorithm>
#include <vector>

#include "../io/atom_header.h"
#include "../io/child_walker.h"
#include "../io/huge_pages.h"
#include "data_ref_resolver.h"
#include "fragment_parser.h"
#include "movie_atom_parser.h"
#include "sample_bounds.h"
#include "track_parser.h"

namespace tvx {

namespace {

constexpr OSType kQuickTimeBrand = FOUR_CHAR_CODE("qt  ");

struct TopLevelAtom {
  std::uint64_t offset = 0;
  AtomHeader header;
};

struct FileLayout {
  bool haveFtyp = false;
  OSType brand = 0;
  bool haveMovie = false;
  TopLevelAtom movie;
};

// Reads top-level atom headers through a read-ahead window, so a file of many small atoms
// costs one read per 64 KiB rather than one per atom.
class TopLevelWalker {
 public:
  TopLevelWalker(File& file, std::uint64_t fileSize, std::uint64_t start)
      : file_(file), fileSize_(fileSize), offset_(start) {}

  /// The next atom, or false at the end of the atoms (end of file, or bytes that are no atom:
  /// `type` then holds what the size was followed by). A read failure sets *err.
  bool Next(TopLevelAtom* atom, OSType* type, const std::uint8_t** head, OSErr* err) {
    *type = 0;
    if (offset_ > fileSize_ || fileSize_ - offset_ < 8) return false;
    const std::size_t wanted = std::size_t(std::min<std::uint64_t>(32, fileSize_ - offset_));
    if (offset_ < windowStart_ || offset_ + wanted > windowStart_ + windowSize_) {
      if ((*err = file_.ReadAt(offset_, window_, sizeof window_, &windowSize_))) return false;
      windowStart_ = offset_;
    }
    const std::size_t available = std::size_t(windowStart_ + windowSize_ - offset_);
    if (available < 8) return false;  // the file shrank under us
    const std::uint8_t* p = window_ + (offset_ - windowStart_);
    *type = LoadBigEndian32(p + 4);
    atom->offset = offset_;
    if (DecodeAtomHeader(p, available, fileSize_ - offset_, &atom->header) != noErr) return false;
    *head = p;
    offset_ += atom->header.size;
    return true;
  }

 private:
  File& file_;
  std::uint64_t fileSize_;
  std::uint64_t offset_;
  std::uint8_t window_[64 * 1024];
  std::uint64_t windowStart_ = 0;
  std::size_t windowSize_ = 0;
};

// Finds 'ftyp' and the first 'moov'. The walk stops quietly at anything that is not an atom: an
// MP3 or trailing garbage. A movie atom that runs past the end of the file is a cut file.
OSErr ScanFile(File& file, std::uint64_t fileSize, FileLayout* layout) {
  auto walker = std::make_unique<TopLevelWalker>(file, fileSize, 0);
  TopLevelAtom atom;
  OSType type = 0;
  const std::uint8_t* head = nullptr;
  OSErr err = noErr;
  ChildWalker rules(atom::kFile, 0);
  while (walker->Next(&atom, &type, &head, &err)) {
    const AtomHeader& h = atom.header;
    if (!rules.Admit(h.type)) continue;
    if (h.type == atom::kFtyp) {
      layout->haveFtyp = true;
      if (h.PayloadSize() >= 4 && h.headerSize + 4 <= 32)
        layout->brand = LoadBigEndian32(head + h.headerSize);
    } else if (h.type == atom::kMoov) {
      layout->haveMovie = true;
      layout->movie = atom;
      return noErr;
    }
  }
  if (err) return err;
  return type == atom::kMoov ? eofErr : noErr;
}

// The payload of a top-level atom, read whole (into a buffer that is not zeroed first: a
// 10 MB header is read once, not written twice).
struct AtomBytes {
  std::unique_ptr<std::uint8_t[]> data;
  std::size_t size = 0;
  std::size_t capacity = 0;
  ByteReader Reader() const { return ByteReader(data.get(), size); }
};

OSErr ReadPayload(File& file, const TopLevelAtom& atom, AtomBytes* out) {
  const std::uint64_t size = atom.header.PayloadSize();
  if (size > kMaxMovieAtomSize) return memFullErr;
  if (size > out->capacity || !out->data) {
    out->data.reset(new std::uint8_t[std::size_t(size) + 1]);
    out->capacity = std::size_t(size);
    AdviseHugePages(out->data.get(), out->capacity, Fill::kWhole);
  }
  out->size = std::size_t(size);
  // eofErr when the file shrank under us.
  return file.ReadExactly(atom.offset + atom.header.headerSize, out->data.get(), out->size);
}

// Finishes the tables fragments added samples to, in the tracks they came from.
OSErr FinishFragments(ReadContext* ctx) {
  OSErr status = noErr;
  for (ReadContext::FragmentSamples& f : ctx->fragmentSamples) {
    const auto descriptions = std::uint32_t(f.track->media.descriptions.size());
    if (OSErr err = std::move(f.samples).Finish(descriptions, &f.track->media.samples); err != noErr)
      status = err;
  }
  ctx->fragmentSamples.clear();
  return status;
}

OSErr ReadFragments(File& file, std::uint64_t fileSize, const FileLayout& layout, ReadContext* ctx,
                    Movie* movie) {
  if (ctx->trackExtends.empty()) return noErr;  // not a fragmented movie
  auto walker = std::make_unique<TopLevelWalker>(
      file, fileSize, layout.movie.offset + layout.movie.header.size);
  AtomBytes bytes;
  TopLevelAtom moof;
  OSType type = 0;
  const std::uint8_t* head = nullptr;
  OSErr err = noErr;
  bool any = false;
  while (walker->Next(&moof, &type, &head, &err)) {
    if (moof.header.type != atom::kMoof) continue;
    any = true;
    if (OSErr e = ReadPayload(file, moof, &bytes)) return e;
    if (OSErr e = ParseMovieFragment(bytes.Reader(), moof.offset, fileSize, ctx, movie)) {
      ctx->fragmentSamples.clear();
      return e;
    }
  }
  if (err) return err;
  if (!any) return noErr;
  return FinishFragments(ctx);
}

}  // namespace

OSErr ReadMovieFile(FileSystem& system, File& file, const std::string& path, bool resolveDataRefs,
                    std::unique_ptr<Movie>* out) {
  out->reset();
  FileStatus st;
  if (OSErr err = file.Status(&st)) return err;
  if (st.kind != FileKind::kRegular) return notAFileErr;
  const std::uint64_t fileSize = st.size;

  FileLayout layout;
  if (OSErr err = ScanFile(file, fileSize, &layout)) return err;
  if (!layout.haveMovie) return noMovieFound;

  AtomBytes bytes;
  if (OSErr err = ReadPayload(file, layout.movie, &bytes)) return err;

  auto movie = std::make_unique<Movie>();
  movie->matrix = IdentityMatrix();
  ReadContext ctx;
  ctx.quickTimeFile = !layout.haveFtyp || layout.brand == kQuickTimeBrand;
  if (OSErr err = ParseMovieAtom(bytes.Reader(), &ctx, movie.get())) return err;
  bytes = {};
  if (OSErr err = ReadFragments(file, fileSize, layout, &ctx, movie.get())) return err;
  // Tables that claim more samples than the file holds would make every later step work (and
  // allocate) for samples that are not there.
  if (OSErr err = CheckSelfContainedSamples(*movie, fileSize)) return err;
  for (Track* t : ctx.withoutEditList) AddImplicitEdit(t, movie->timeScale);
  // An edit of duration 0 lasts to the end of the media (a fragmented file's movie atom is written
  // before its samples, and DASH writers do the same): from its media time on, which skips
  // encoder priming.
  for (auto& track : movie->tracks) {
    std::vector<Edit>& edits = track->edits;
    if (edits.empty() || edits.back().duration != 0) continue;
    const std::int64_t start = std::max<std::int64_t>(0, edits.back().mediaTime);
    edits.pop_back();
    AddImplicitEdit(track.get(), movie->timeScale, start);
  }

  movie->originPath = path;
  movie->originMoovOffset = layout.movie.offset;
  movie->originMoovSize = layout.movie.header.size;
  movie->originHasMovieAtom = true;
  const bool resolved = ResolveDataRefs(system, movie.get(), path, st.Identity(), resolveDataRefs);
  *out = std::move(movie);
  return resolved ? noErr : couldNotResolveDataRef;
}

}  // namespace tvx
