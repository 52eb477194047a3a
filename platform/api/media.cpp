// Reading one sample's bytes from the file its data reference resolved to.
#include <cstring>
#include <memory>
#include <optional>

#include "../Movies.h"
#include "../io/file_system.h"
#include "../model/movie_model.h"
#include "../model/time_scale.h"
#include "../read/data_file.h"
#include "file_system_choice.h"
#include "status.h"

namespace {

constexpr SInt16 kSampleNotSync = 1;  // mediaSampleNotSync

// Reads exactly `size` bytes at `offset` of the file `ref` names into `out`, which is grown to
// `size` only once the file is known to hold them (in its media, for a file followed to).
OSErr ReadBytes(const tvx::DataRef& ref, std::uint64_t offset, std::uint32_t size, Handle out) {
  tvx::DataFile data;
  if (OSErr err = tvx::OpenReferencedFile(tvx::ToolboxFileSystem(), ref, &data); err != noErr)
    return err;
  if (!data.Holds(offset, size)) return tvx::OutsideMediaStatus(ref);
  if (out == nullptr) return noErr;
  SetHandleSize(out, Size(size));
  if (MemError() != noErr) return memFullErr;
  return data.file->ReadExactly(offset, *out, size);  // eofErr: the file shrank under us
}

}  // namespace

OSErr GetMediaSample(Media theMedia, Handle dataOut, long maxSizeToGrow, long* size,
                     TimeValue time, TimeValue* sampleTime, TimeValue* durationPerSample,
                     SampleDescriptionHandle sampleDescriptionH, long* sampleDescriptionIndex,
                     long maxNumberOfSamples, long* numberOfSamples, SInt16* sampleFlags) {
  (void)maxNumberOfSamples;  // one sample per call
  if (size != nullptr) *size = 0;
  if (numberOfSamples != nullptr) *numberOfSamples = 0;
  if (theMedia == nullptr) return tvx::SetMoviesError(invalidMedia);
  const tvx::SampleTable& table = theMedia->samples;
  if (time < 0 || table.SampleCount() == 0 || time >= table.Duration())
    return tvx::SetMoviesError(invalidTime);

  const std::optional<tvx::SampleInfo> found = table.Sample(table.SampleAtTime(time));
  if (!found) return tvx::SetMoviesError(invalidSampleTable);
  const tvx::SampleInfo& sample = *found;
  // A stts duration can use all 32 bits; one that a TimeValue cannot carry is reported.
  if (!tvx::FitsTimeValue(sample.duration)) return tvx::SetMoviesError(invalidDuration);
  const std::uint32_t bytes = sample.size;
  const std::uint32_t descIndex = sample.descIndex;
  if (descIndex == 0 || descIndex > theMedia->descriptions.size())
    return tvx::SetMoviesError(invalidSampleTable);
  const tvx::SampleDescription& desc = theMedia->descriptions[descIndex - 1];
  if (maxSizeToGrow > 0 && bytes > std::uint64_t(maxSizeToGrow)) return tvx::SetMoviesError(paramErr);

  OSErr status = noErr;
  const std::uint32_t refIndex = desc.DataRefIndex();
  if (refIndex == 0 || refIndex > theMedia->dataRefs.size())
    status = invalidDataRef;
  else if (theMedia->dataRefs[refIndex - 1].resolvedPath.empty())
    status = couldNotResolveDataRef;
  else
    status = ReadBytes(theMedia->dataRefs[refIndex - 1], sample.offset, bytes, dataOut);
  if (status != noErr) {
    // Never leave bytes that could pass for this sample's.
    if (dataOut != nullptr) SetHandleSize(dataOut, 0);
    return tvx::SetMoviesError(status);
  }

  if (size != nullptr) *size = long(bytes);
  if (numberOfSamples != nullptr) *numberOfSamples = 1;
  if (sampleTime != nullptr) *sampleTime = TimeValue(sample.time);  // at or before `time`
  if (durationPerSample != nullptr) *durationPerSample = TimeValue(sample.duration);
  if (sampleDescriptionIndex != nullptr) *sampleDescriptionIndex = long(descIndex);
  if (sampleFlags != nullptr) *sampleFlags = sample.sync ? 0 : kSampleNotSync;
  if (sampleDescriptionH != nullptr) {
    SetHandleSize(sampleDescriptionH, Size(desc.bytes.size()));
    if (MemError() != noErr) return tvx::SetMoviesError(memFullErr);
    if (!desc.bytes.empty()) std::memcpy(*sampleDescriptionH, desc.bytes.data(), desc.bytes.size());
  }
  return tvx::SetMoviesError(noErr);
}
