// The files a self-contained copy reads its samples from, checked before anything is laid out
// sample by sample: a small movie whose tables claim billions of samples in a file that is not
// there, or that is too short for them, fails at once instead of after minutes of work.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../../MacTypes.h"
#include "../../io/file_system.h"
#include "flatten_plan.h"

namespace tvx {

struct PlanSources {
  std::vector<std::string> paths;  // each data file once, in the order first used
  /// Per path: the file as it was checked, which the copy must find again.
  std::vector<FileIdentity> identities;
  /// Per path: not named by the user but reached by following a reference.
  std::vector<bool> followed;
  /// Per track of the plan and source description (index - 1), an index into paths, or
  /// kNoSource for a description no copied sample uses.
  std::vector<std::vector<std::uint32_t>> byDescription;
  static constexpr std::uint32_t kNoSource = 0xFFFFFFFF;
};

/// Finds the file of every chunk the plan copies from and checks, a chunk at a time, that it
/// holds the samples: invalidSampleTable or invalidDataRef for a chunk that names no
/// description or data reference, couldNotResolveDataRef for a reference that did not resolve
/// or whose file is no longer the media it was checked as (or does not hold the samples in its
/// media), what the file system says for a file that is not there, eofErr for a file the user
/// named that ends before them.
[[nodiscard]] OSErr CheckPlanSources(const FlattenPlan& plan, FileSystem& system,
                                     PlanSources* out);

}  // namespace tvx
