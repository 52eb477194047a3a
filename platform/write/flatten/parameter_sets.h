// H.264 and H.265 whose parameter sets may change in band ('avc3', 'hev1'): a decoder keeps the
// last sets it saw into whatever follows. Where a copy joins one clip after another, the later
// clip's first sample gets its own sets (those of its sample description) in band in front of
// it, so that every decoder sees them, whatever it makes of a description change.
#pragma once

#include <memory>
#include <vector>

#include "../../MacTypes.h"
#include "../../io/file_system.h"
#include "../../io/scratch_files.h"
#include "../../model/movie_model.h"

namespace tvx {

/// The parameter sets of an 'avc3'/'hev1' description's configuration ('avcC': SPS then PPS;
/// 'hvcC': its arrays in order), each NAL unit behind a length field of the configuration's
/// size, as they stand in a sample. Empty for another format, or a description without sets.
std::vector<std::uint8_t> InBandParameterSets(const SampleDescription& description);

/// When movie has tracks of such formats in which, among the samples a copy takes, a sample
/// starts on another description than the one before it, a copy of movie (in *withSets) in
/// which each such sample begins with its description's parameter sets; the new samples live
/// in scratch; the samples are read through system. *withSets stays empty when there is nothing
/// to do. A sample that cannot be read fails with the read status.
[[nodiscard]] OSErr CarryParameterSetsOverSeams(const Movie& movie, FileSystem& system,
                                                ScratchFiles* scratch,
                                                std::unique_ptr<Movie>* withSets);

}  // namespace tvx
