// Tests set tables up through a builder and finish them, failing the test when what they built
// does not hold together. Tests that spoil a table on purpose reopen it the same way.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "platform/model/sample_table.h"
#include "platform/model/sample_table_builder.h"

namespace table_edits {

inline tvx::SampleTable Finished(tvx::SampleTableBuilder builder, std::uint32_t descriptions = 1) {
  tvx::SampleTable table;
  EXPECT_EQ(std::move(builder).Finish(descriptions, &table), noErr);
  return table;
}

/// Reopens table, lets edit change it and finishes it again against `descriptions`.
template <typename Edit>
void EditTable(tvx::SampleTable& table, std::uint32_t descriptions, Edit edit) {
  tvx::SampleTableBuilder builder = std::move(table).Reopen();
  edit(builder);
  EXPECT_EQ(std::move(builder).Finish(descriptions, &table), noErr);
}

}  // namespace table_edits
