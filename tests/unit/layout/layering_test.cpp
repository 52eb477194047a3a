// The folders depend one way: cli -> assembly/output -> input/tags -> core -> platform, the tool
// reaches the toolbox only through its public headers, and inside the toolbox only the API
// layer includes API headers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const fs::path kRoot = fs::path(TALVENIX_FIXTURES).parent_path().parent_path();

// The rank of each folder of the tool: a file may include only folders of a lower rank or its own.
const std::map<std::string, int> kRank = {
    // Loading a movie converts its tags, so input/ sits above tags/.
    {"platform", 0}, {"core", 1}, {"tags", 2}, {"input", 3},
    {"assembly", 4}, {"output", 4}, {"cli", 5},
};

struct Include {
  fs::path file;
  std::string folder;  // top-level folder of the including file
  fs::path target;     // the included file, relative to the root
};

std::vector<Include> ProjectIncludes() {
  std::vector<Include> all;
  const std::regex line(R"re(^\s*#\s*include\s*"([^"]+)")re");
  for (const auto& [folder, rank] : kRank) {
    if (!fs::exists(kRoot / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(entry.path());
      std::string text;
      while (std::getline(in, text)) {
        std::smatch m;
        if (!std::regex_search(text, m, line)) continue;
        // Includes are written from the root ("core/report.h") or relative to the file.
        fs::path target = (entry.path().parent_path() / m[1].str()).lexically_normal();
        if (!fs::exists(target)) target = kRoot / m[1].str();
        all.push_back({entry.path().lexically_relative(kRoot), folder,
                       target.lexically_normal().lexically_relative(kRoot)});
      }
    }
  }
  return all;
}

TEST(Layering, FoldersDependOneWay) {
  const std::vector<Include> includes = ProjectIncludes();
  ASSERT_GT(includes.size(), 100u);
  for (const Include& inc : includes) {
    const std::string to = inc.target.begin()->string();
    auto rank = kRank.find(to);
    if (rank == kRank.end()) continue;  // system and library headers
    EXPECT_LE(rank->second, kRank.at(inc.folder)) << inc.file << " includes " << inc.target;
    if (inc.folder != to) {
      EXPECT_NE(rank->second, kRank.at(inc.folder)) << inc.file << " includes " << inc.target;
    }
  }
}

TEST(Layering, TheToolUsesOnlyTheToolboxHeaders) {
  for (const Include& inc : ProjectIncludes()) {
    if (inc.folder == "platform" || inc.target.begin()->string() != "platform") continue;
    // platform/Movies.h, never platform/<engine folder>/...
    EXPECT_EQ(std::distance(inc.target.begin(), inc.target.end()), 2)
        << inc.file << " reaches into " << inc.target;
  }
}

// The toolbox's entry points are declared in Movies.h, Files.h and CoreFoundation.h and defined
// in api/; the engine below sees neither those nor the API's own headers.
TEST(Layering, OnlyTheApiIncludesApiHeaders) {
  for (const Include& inc : ProjectIncludes()) {
    if (inc.folder != "platform") continue;
    const auto from = std::next(inc.file.begin());  // the engine folder (or a root header)
    const auto to = std::next(inc.target.begin());
    const bool rootHeader = std::next(from) == inc.file.end();
    if (to == inc.target.end() || *from == "api" || rootHeader) continue;
    const bool entryPoints = *to == "Movies.h" || *to == "Files.h" || *to == "CoreFoundation.h";
    EXPECT_FALSE(*to == "api" || entryPoints) << inc.file << " includes " << inc.target;
  }
}

}  // namespace
