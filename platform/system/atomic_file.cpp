#include "atomic_file.h"

namespace tvx {

namespace {

std::string FolderOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

OSErr FinalTarget(FileSystem& system, const std::string& path, std::string* target) {
  // Links to what is no file of ours (a device, a pipe behind /dev/stdout, whose "target" is no
  // path at all) are opened through the link itself.
  FileStatus end;
  if (OSErr err = system.Stat(path, &end); err != noErr && err != fnfErr) return err;
  if (end.kind != FileKind::kMissing && end.kind != FileKind::kRegular) {
    *target = path;
    return noErr;
  }
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    FileStatus st;
    if (OSErr err = system.Stat(at, &st, false); err != noErr) return err;
    if (st.kind != FileKind::kSymlink) {
      *target = at;
      return noErr;
    }
    std::string link;
    if (OSErr err = system.ReadLink(at, &link); err != noErr) return err;
    if (link.empty()) return fnfErr;
    at = link[0] == '/' ? link : FolderOf(at) + (FolderOf(at) == "/" ? "" : "/") + link;
  }
  return fnfErr;  // as ELOOP
}

AtomicFile::~AtomicFile() { Abandon(); }

OSErr AtomicFile::Create(const std::string& destination) {
  Abandon();
  destination_ = destination;
  size_ = 0;
  if (OSErr err = FinalTarget(system_, destination, &target_); err != noErr) return err;
  FileStatus st;
  if (OSErr err = system_.Stat(target_, &st); err != noErr) return err;
  // Written where the process's own standard output stands, as a shell redirection writes: a
  // new file renamed over it would lose what the file held before (">> log.mov").
  if (std::unique_ptr<File> out = system_.StandardOutputStream(st)) {
    file_ = std::move(out);
    return noErr;
  }
  switch (st.kind) {
    case FileKind::kMissing:
    case FileKind::kRegular:
      return system_.CreateTemporary(FolderOf(target_), &file_);
    case FileKind::kFifo:
    case FileKind::kCharDevice:
      return system_.OpenStream(target_, &file_);
    default:
      return notAFileErr;
  }
}

OSErr AtomicFile::Write(const void* data, std::size_t size) { return WriteAt(size_, data, size); }

OSErr AtomicFile::WriteAt(std::uint64_t offset, const void* data, std::size_t size) {
  if (!file_) return ioErr;
  if (OSErr err = file_->WriteAt(offset, data, size); err != noErr) return err;
  if (offset + size > size_) size_ = offset + size;
  return noErr;
}

OSErr AtomicFile::Commit() {
  if (!file_) return ioErr;
  if (file_->IsStream()) {
    file_.reset();
    return noErr;
  }
  // Looked up now, not at Create(): the destination may have appeared since.
  FileStatus existing;
  OSErr err = system_.Stat(target_, &existing);
  if (err == noErr && existing.kind == FileKind::kRegular) {
    err = system_.CopyOwnership(*file_, existing);
    if (err == noErr) err = file_->Sync();
  } else if (err == noErr && existing.kind != FileKind::kMissing) {
    err = notAFileErr;  // something else took the name meanwhile: leave it alone
  }
  if (err == noErr) err = system_.CommitTemporary(*file_, target_);
  if (err != noErr) {
    Abandon();
    return err;
  }
  file_.reset();
  return noErr;
}

void AtomicFile::Abandon() {
  if (!file_) return;
  if (file_->IsStream())
    file_.reset();
  else
    system_.DiscardTemporary(std::move(file_));
}

}  // namespace tvx
