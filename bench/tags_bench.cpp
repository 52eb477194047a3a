// Tag conversion: one 'meta' item of ten tags per iteration, in the scripts that make the
// encoding search short (Latin: Mac Roman at once), long (Cyrillic: 32 languages tried) and
// longest (text no encoding holds whole: all 152 languages measured).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "platform/MacMemory.h"
#include "platform/Movies.h"
#include "tags/tag_conversion.h"

namespace {

std::string U32(std::uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string Atom(const std::string& type, const std::string& body) {
  return U32(std::uint32_t(8 + body.size())) + type + body;
}
std::string Tag(const std::string& type, const std::string& value) {
  return Atom(type, Atom("data", U32(1) + U32(0) + value));
}

std::string MetaItem(const std::string& text) {
  std::string list;
  for (const char* type : {"\xA9nam", "\xA9" "ART", "\xA9" "alb", "\xA9" "cmt", "\xA9wrt",
                           "\xA9too", "\xA9gen", "\xA9" "day", "\xA9grp", "\xA9lyr"}) {
    list += Tag(type, text);
  }
  list += Tag("trkn", std::string("\0\0\0\5\0\14\0\0", 8));
  return U32(0) + Atom("ilst", list);
}

void Convert(benchmark::State& state, const std::string& text) {
  const std::string meta = MetaItem(text);
  // Movies are never freed: one movie, its user data emptied after each conversion.
  Movie movie = NewMovie(0);
  UserData userData = GetMovieUserData(movie);
  for (auto _ : state) {
    Handle h = nullptr;
    if (PtrToHand(meta.data(), &h, long(meta.size())) != noErr ||
        AddUserData(userData, h, FOUR_CHAR_CODE("meta")) != noErr) {
      state.SkipWithError("storing the meta item failed");
      DisposeHandle(h);
      break;
    }
    DisposeHandle(h);
    FixUserData(movie);
    state.PauseTiming();
    while (long type = GetNextUserDataType(userData, 0)) {
      if (RemoveUserData(userData, OSType(type), 1) != noErr) break;  // never loop on a refusal
    }
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 11);
}

void BM_LatinTags(benchmark::State& state) { Convert(state, "Caf\xC3\xA9 Ol\xC3\xA9 Orchestra"); }
void BM_CyrillicTags(benchmark::State& state) {
  Convert(state, "\xD0\x97\xD0\xB2\xD1\x91\xD0\xB7\xD0\xB4\xD0\xBD\xD0\xB0\xD1\x8F "
                 "\xD0\xBD\xD0\xBE\xD1\x87\xD1\x8C");
}
void BM_UnconvertibleTags(benchmark::State& state) {
  Convert(state, std::string(200, 'a') + "\xD7\xA9");  // a Hebrew letter at the end
}
BENCHMARK(BM_LatinTags);
BENCHMARK(BM_CyrillicTags);
BENCHMARK(BM_UnconvertibleTags);

}  // namespace
