#include "data_ref_table.h"

#include <map>
#include <string>

#include "../../io/alias_record.h"
#include "../../io/atom_types.h"
#include "../../io/byte_writer.h"
#include "../../system/mac_time.h"

namespace tvx {
namespace {


std::vector<std::uint8_t> Entry(OSType type, std::uint32_t flags,
                                const std::vector<std::uint8_t>& payload) {
  std::vector<std::uint8_t> bytes;
  ByteWriter w(&bytes);
  std::size_t box = w.BeginBox(type);
  w.U32(flags);
  w.Bytes(payload);
  w.EndBox(box);
  return bytes;
}

std::vector<std::uint8_t> SelfEntry(FileFlavour flavour) {
  return Entry(flavour == FileFlavour::kMpeg4 ? atom::kUrl : atom::kAlis, 1, {});
}

// A file URL for an ISO 'url ' entry: a C string, with the bytes a URL cannot hold escaped.
std::vector<std::uint8_t> FileUrl(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  for (unsigned char c : path) {
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += char(c);
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
  std::vector<std::uint8_t> bytes(url.begin(), url.end());
  bytes.push_back(0);
  return bytes;
}

std::string Normalized(const std::string& path) {
  std::string joined;
  for (const std::string& part : PathComponents(path)) joined += '/' + part;
  return joined.empty() ? "/" : joined;
}

// An unresolved alias whose target path is known is written anew; other unresolved entries as read.
bool RewritesAlias(const DataRef& ref, const MovieAtomOptions& options) {
  return ref.kind == DataRef::Kind::Alias && !ref.namedPath.empty() &&
         options.flavour == FileFlavour::kQuickTime && !options.outputPath.empty();
}

}  // namespace

bool SamePath(const std::string& a, const std::string& b) { return Normalized(a) == Normalized(b); }

OSErr PlanDataRefs(const Media& media, const MovieAtomOptions& options, WrittenDataRefs* out) {
  WrittenDataRefs plan;
  std::map<std::string, std::uint16_t> seen;  // identity -> new index
  const std::string output = options.outputPath.empty() ? "" : Normalized(options.outputPath);
  for (const DataRef& ref : media.dataRefs) {
    std::string key;
    std::vector<std::uint8_t> entry;
    bool self = ref.resolvedPath.empty() ? ref.kind == DataRef::Kind::Self
                                         : !output.empty() && Normalized(ref.resolvedPath) == output;
    if (self) {
      key = "self";
    } else if (!ref.resolvedPath.empty() && ref.identity.Known()) {
      // Names of one file (hard links) share an entry: a track can name only 65,535.
      key = "inode:" + std::to_string(ref.identity.device) + ":" + std::to_string(ref.identity.inode);
    } else if (!ref.resolvedPath.empty()) {
      key = "file:" + Normalized(ref.resolvedPath);
    } else if (RewritesAlias(ref, options)) {
      key = "named:" + Normalized(ref.namedPath);
    } else {
      // Unresolved: written back as read; identical entries still merge.
      key = "raw:" + std::to_string(ref.type) + ":" + std::to_string(ref.flags) + ":" +
            std::string(ref.raw.begin(), ref.raw.end());
    }
    if (auto it = seen.find(key); it != seen.end()) {
      plan.indexMap.push_back(it->second);
      continue;
    }
    if (self) {
      entry = SelfEntry(options.flavour);
    } else if (!ref.resolvedPath.empty()) {
      if (options.flavour == FileFlavour::kMpeg4) {
        entry = Entry(atom::kUrl, 0, FileUrl(Normalized(ref.resolvedPath)));
      } else {
        std::vector<std::uint8_t> alias;
        std::string target = Normalized(ref.resolvedPath);
        if (OSErr err = BuildAliasRecord(output, target, MacDateOfFile(target), &alias);
            err != noErr)
          return err;
        entry = Entry(atom::kAlis, 0, alias);
      }
    } else if (RewritesAlias(ref, options)) {
      // Not found, but its levels must count from the new movie's folder, or moving the tree
      // with the file back in place would still not find it.
      std::vector<std::uint8_t> alias;
      std::string target = Normalized(ref.namedPath);
      if (OSErr err = BuildAliasRecord(output, target, MacDateOfFile(target), &alias);
          err != noErr)
        return err;
      entry = Entry(atom::kAlis, 0, alias);
    } else {
      entry = Entry(ref.type, ref.flags, ref.raw);
    }
    if (plan.entries.size() >= kMostDataRefs) return invalidDataRef;
    plan.entries.push_back(std::move(entry));
    auto index = std::uint16_t(plan.entries.size());
    seen.emplace(std::move(key), index);
    plan.indexMap.push_back(index);
  }
  if (plan.entries.empty()) plan.entries.push_back(SelfEntry(options.flavour));
  *out = std::move(plan);
  return noErr;
}

}  // namespace tvx
