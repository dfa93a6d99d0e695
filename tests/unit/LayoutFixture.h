// Test helper: the default kinsoku sets in Shift_JIS and the layout of the worked examples
// (5 rows per column = 10 units, tab width 4). The layout benchmark and fuzzer use the same sets.
#pragma once
#include <string>

#include "Cp932.h"
#include "layout/ColumnBreaker.h"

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

inline void InstallLayout(int rowsInUnits, int tabWidth = 4) {
  SetLayoutParams(
      LayoutParams{rowsInUnits, tabWidth, DefaultStartSet().c_str(), DefaultEndSet().c_str()});
}
