// Test helper: the default kinsoku sets in Shift_JIS and layouts built with them. The layout
// benchmark and fuzzer use the same sets.
#pragma once
#include <string>

#include "Cp932.h"
#include "core/layout/ColumnBreaker.h"

// The "ConfListStart" and "ConfListEnd" defaults of the settings file.
inline const std::string& DefaultStartSet() {
  static const std::string s =
      Sjis(",.､｡、。，．｣」』]}):;?!ﾞﾟ･~・：；？！゛゜‐’”）〕］｝〉》】ｬｭｮゃゅょャュョ");
  return s;
}
inline const std::string& DefaultEndSet() {
  static const std::string s = Sjis("「『（｛〔［【([");
  return s;
}

inline ColumnLayout MakeLayout(const LayoutParams& params) {
  ColumnLayout layout;
  BuildColumnLayout(layout, params);
  return layout;
}

// A layout with the default sets.
inline ColumnLayout DefaultLayout(int rowsInUnits, int tabWidth = 4) {
  return MakeLayout(
      LayoutParams{rowsInUnits, tabWidth, DefaultStartSet().c_str(), DefaultEndSet().c_str()});
}
