// What the render tests and the paint benchmark both give a view: the settings' default
// kinsoku sets, the vertical face at a given height, and a document made of given lines.
#pragma once
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/document/List.h"

namespace render_test {

// The default kinsoku sets of the settings file.
inline const char* DefaultStartSet() {
  return ",.､｡、。，．｣」』]}):;?!ﾞﾟ･~・：；？！゛゜‐’”）〕］｝〉》】ｬｭｮゃゅょャュョ";
}
inline const char* DefaultEndSet() { return "「『（｛〔［【(["; }

// "@ＭＳ 明朝", the vertical face the prefix maps to IPA Mincho.
inline const char* VerticalFace() { return "@ＭＳ 明朝"; }

inline LOGFONTA FaceAt(int height) {
  LOGFONTA lf{};
  lf.lfHeight = height;
  lf.lfWeight = 400;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  lf.lfOutPrecision = OUT_STRING_PRECIS;
  lf.lfClipPrecision = CLIP_STROKE_PRECIS;
  lf.lfQuality = DRAFT_QUALITY;
  lf.lfPitchAndFamily = FIXED_PITCH;
  lstrcpynA(lf.lfFaceName, VerticalFace(), LF_FACESIZE);
  return lf;
}

// A new line list holding a copy of each of these Shift_JIS lines, in order.
inline LineList* LineListOf(const std::vector<std::string>& lines) {
  LineList* head = NewLineList();
  for (const std::string& text : lines) {
    auto* record = static_cast<LineRecord*>(AllocBlock(sizeof(LineRecord)));
    record->text = static_cast<char*>(AllocBlock(text.size() + 1));
    std::memcpy(record->text, text.c_str(), text.size() + 1);
    AppendNode(head, record);
  }
  return head;
}

} // namespace render_test
