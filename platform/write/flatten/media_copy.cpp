#include "media_copy.h"

#include <fcntl.h>

#include <algorithm>

#include "../../read/data_file.h"
#include "flatten_layout.h"
#include "../../system/progress_line.h"
#include "shared_copy_split.h"

namespace tvx {

namespace {
constexpr std::size_t kBufferSize = std::size_t(8) << 20;
// The kernel copies this much per call, so progress and errors show up in good time.
constexpr std::uint64_t kKernelSlice = std::uint64_t(64) << 20;
// Pieces shorter than this are gathered rather than copied one by one.
constexpr std::uint64_t kSmallPiece = 4096;
constexpr std::size_t kGatherBytes = std::size_t(1) << 20;
constexpr std::size_t kWindowBytes = std::size_t(1) << 20;
// The least a buffer starts with: a few pieces' worth.
constexpr std::size_t kFirstBufferBytes = std::size_t(64) << 10;

// Room for `need` bytes (need <= limit) in a buffer whose first `keep` bytes stay. Buffers grow
// with what is copied, doubling up to their bound: a small movie is copied without megabytes
// of buffers, a large one reaches the bound after a few steps.
bool Grow(std::unique_ptr<char[]>* buffer, std::size_t* capacity, std::size_t need,
          std::size_t limit, std::size_t keep) {
  if (need <= *capacity) return true;
  const std::size_t size = std::min(limit, std::max({need, 2 * *capacity, kFirstBufferBytes}));
  std::unique_ptr<char[]> grown(new (std::nothrow) char[size]);
  if (!grown) return false;
  if (keep > 0) std::copy_n(buffer->get(), keep, grown.get());
  *buffer = std::move(grown);
  *capacity = size;
  return true;
}
}  // namespace

MediaCopier::MediaCopier(FileSystem& system, File& destination, CopyProgress* progress)
    : system_(system), destination_(destination), progress_(progress), files_(system) {}

MediaCopier::~MediaCopier() = default;

OSErr MediaCopier::AddSource(const std::string& path, std::uint32_t* index,
                             const FileIdentity& expected, bool followed) {
  // Followed to and named by the user, one file is two sources, each opened its own way.
  OpenFileCache::Opener open;
  if (followed) {
    open = [this, path](const std::string&, std::unique_ptr<File>* out) {
      DataFile data;
      if (OSErr err = OpenDataFile(system_, path, &data); err != noErr) return err;
      *out = std::move(data.file);
      return OSErr(noErr);
    };
  }
  *index = files_.Add(followed ? "followed:" + path : path, expected, std::move(open));
  if (*index == sources_.size()) sources_.emplace_back();
  return noErr;
}

OSErr MediaCopier::OpenSource(std::uint32_t index, File** file) {
  const std::uint64_t opens = files_.Opens();
  if (OSErr err = files_.Get(index, file); err != noErr) return err;
  if (files_.Opens() == opens) return noErr;  // open already
  if (int fd = (*file)->Descriptor(); fd >= 0) ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  Source& src = sources_[index];
  if (src.seen) return noErr;  // the same file as before, as the cache checked
  FileStatus st;
  if (OSErr err = (*file)->Status(&st); err != noErr) return err;
  src.size = st.size;
  src.device = st.device;
  // A file whose first hole is before its end has holes worth keeping (sparse test inputs,
  // preallocated captures); elsewhere the first data run reaches the end and nothing changes.
  // A stream destination takes every byte, holes included.
  std::uint64_t dataStart = 0, dataEnd = 0;
  if (OSErr err = (*file)->DataAt(0, &dataStart, &dataEnd); err != noErr) return err;
  src.sparse = !destination_.IsStream() && (dataStart > 0 || dataEnd < src.size);
  src.seen = true;
  return noErr;
}

OSErr MediaCopier::Copy(std::uint32_t source, std::uint64_t offset, std::uint64_t size,
                        std::uint64_t destinationOffset) {
  if (source >= sources_.size()) return paramErr;
  if (size == 0) return noErr;
  Pending& p = pending_;
  if (p.size > 0 && p.source == source && p.offset + p.size == offset &&
      p.destinationOffset + p.size == destinationOffset) {
    p.size += size;
    return noErr;
  }
  OSErr err = TransferPending();
  pending_ = Pending{source, offset, size, destinationOffset};
  return err;
}

OSErr MediaCopier::TransferPending() {
  if (pending_.size == 0) return noErr;
  Pending p = pending_;
  pending_ = Pending{};
  return Transfer(p);
}

OSErr MediaCopier::Finish() {
  if (OSErr err = TransferPending(); err != noErr) return err;
  return FlushGathered();
}

OSErr MediaCopier::Transfer(const Pending& p) {
  File* file = nullptr;
  if (OSErr err = OpenSource(p.source, &file); err != noErr) return err;
  Source& src = sources_[p.source];
  if (p.offset > src.size || p.size > src.size - p.offset) return eofErr;
  if (!src.sparse && p.size < kSmallPiece) return Gather(p, *file);
  // What was gathered goes out first: a stream destination takes its bytes in order.
  if (OSErr err = FlushGathered(); err != noErr) return err;
  if (!src.sparse) return CopyData(src, *file, p.offset, p.size, p.destinationOffset);

  const std::uint64_t end = p.offset + p.size;
  std::uint64_t at = p.offset;
  while (at < end) {
    std::uint64_t dataStart = 0, dataEnd = 0;
    if (OSErr err = file->DataAt(at, &dataStart, &dataEnd); err != noErr) return err;
    dataStart = std::min(std::max(dataStart, at), end);
    if (dataStart > at) {  // the destination is a fresh file: unwritten bytes read as zero
      stats_.holeBytes += dataStart - at;
      Copied(dataStart - at);
      at = dataStart;
      continue;
    }
    const std::uint64_t stop = std::min(std::max(dataEnd, at + 1), end);
    if (OSErr err = CopyData(src, *file, at, stop - at, p.destinationOffset + (at - p.offset));
        err != noErr)
      return err;
    at = stop;
  }
  return noErr;
}

OSErr MediaCopier::Gather(const Pending& p, File& file) {
  if (gatheredSize_ > 0 &&
      (p.destinationOffset != gatheredAt_ + gatheredSize_ || gatheredSize_ + p.size > kGatherBytes)) {
    if (OSErr err = FlushGathered(); err != noErr) return err;
  }
  if (!Grow(&gathered_, &gatheredCapacity_, gatheredSize_ + std::size_t(p.size), kGatherBytes,
            gatheredSize_))
    return memFullErr;
  if (gatheredSize_ == 0) gatheredAt_ = p.destinationOffset;
  char* into = gathered_.get() + gatheredSize_;

  const Source& src = sources_[p.source];
  auto inWindow = [&] {
    return windowSize_ > 0 && windowSource_ == p.source && p.offset >= windowAt_ &&
           p.offset + p.size <= windowAt_ + windowSize_;
  };
  if (!inWindow()) {
    if (windowSize_ == 0)
      windowWant_ = kSmallPiece;
    else if (windowHits_ > 1)
      windowWant_ = std::min(2 * windowWant_, kWindowBytes);
    else
      windowWant_ = std::max<std::size_t>(windowWant_ / 2, kSmallPiece);
    // Walking backwards through a source, the window ends with the piece; else it starts there.
    std::uint64_t start = p.offset;
    if (windowSize_ > 0 && windowSource_ == p.source && p.offset < windowAt_)
      start = p.offset + p.size - std::min<std::uint64_t>(windowWant_, p.offset + p.size);
    const std::size_t want = std::size_t(std::min<std::uint64_t>(windowWant_, src.size - start));
    std::size_t got = 0;
    windowSize_ = 0;
    if (!Grow(&window_, &windowCapacity_, want, kWindowBytes, 0)) return memFullErr;
    if (OSErr err = file.ReadAt(start, window_.get(), want, &got); err != noErr) return err;
    windowSource_ = p.source;
    windowAt_ = start;
    windowSize_ = got;
    windowHits_ = 0;
  }
  if (inWindow()) {
    ++windowHits_;
    std::copy_n(window_.get() + (p.offset - windowAt_), p.size, into);
  } else if (OSErr err = file.ReadExactly(p.offset, into, std::size_t(p.size)); err != noErr) {
    return err;  // the source ends early
  }
  gatheredSize_ += std::size_t(p.size);
  stats_.bufferedBytes += p.size;
  Copied(p.size);
  return noErr;
}

OSErr MediaCopier::FlushGathered() {
  if (gatheredSize_ == 0) return noErr;
  const std::size_t size = gatheredSize_;
  gatheredSize_ = 0;
  return destination_.WriteAt(gatheredAt_, gathered_.get(), size);
}

void MediaCopier::Copied(std::uint64_t bytes) {
  if (progress_ != nullptr) progress_->Advance(bytes);
}

std::uint64_t MediaCopier::SharingBlock(const Source& src) {
  if (!destinationKnown_) {
    destinationKnown_ = true;
    FileStatus st;
    if (!destination_.IsStream() && destination_.Status(&st) == noErr) {
      destinationDevice_ = st.device;
      destinationBlock_ = st.blockSize;
    }
  }
  return src.device == destinationDevice_ ? destinationBlock_ : 0;
}

OSErr MediaCopier::CopyData(Source& src, File& file, std::uint64_t offset, std::uint64_t size,
                            std::uint64_t to) {
  if (!src.kernelCopy || !kernelAllowed_) return CopyBuffered(file, offset, size, to);
  // The head and tail are copied; the middle, whole blocks at the same place within a block in
  // both files (the layout puts long runs there), is what the kernel can share. The head also
  // reaches the destination's next copy block, so where the kernel copies instead its blocks
  // land as they did without the split.
  const SharedCopySplit split =
      SplitForSharing(offset, to, size, SharingBlock(src), kCopyBlockBytes);
  for (const std::uint64_t part : {split.head, split.middle, split.tail}) {
    if (OSErr err = CopyRun(src, file, offset, part, to); err != noErr) return err;
    offset += part;
    to += part;
  }
  return noErr;
}

OSErr MediaCopier::CopyRun(Source& src, File& file, std::uint64_t offset, std::uint64_t size,
                           std::uint64_t to) {
  while (size > 0 && src.kernelCopy && kernelAllowed_) {
    std::uint64_t n = 0;
    const OSErr err = system_.CopyRange(file, offset, destination_, to,
                                        std::min(size, kKernelSlice), &n);
    if (err == featureUnsupported) {
      src.kernelCopy = false;  // this pair of files needs plain reads and writes
      break;
    }
    if (err != noErr) return err;
    if (n == 0) return eofErr;  // the source ends early
    offset += n;
    to += n;
    size -= n;
    stats_.kernelBytes += n;
    Copied(n);
  }
  return CopyBuffered(file, offset, size, to);
}

OSErr MediaCopier::CopyBuffered(File& file, std::uint64_t offset, std::uint64_t size,
                                std::uint64_t to) {
  if (size == 0) return noErr;
  if (!Grow(&buffer_, &bufferCapacity_, std::size_t(std::min<std::uint64_t>(size, kBufferSize)),
            kBufferSize, 0))
    return memFullErr;
  while (size > 0) {
    const std::size_t want = std::size_t(std::min<std::uint64_t>(size, bufferCapacity_));
    if (OSErr err = file.ReadExactly(offset, buffer_.get(), want); err != noErr) return err;
    if (OSErr err = destination_.WriteAt(to, buffer_.get(), want); err != noErr) return err;
    offset += want;
    to += want;
    size -= want;
    stats_.bufferedBytes += want;
    Copied(want);
  }
  return noErr;
}

}  // namespace tvx
