// The settings' defaults that the render tests and the paint benchmark give a view: the
// kinsoku sets and the vertical face at a given height.
#pragma once
#include <windows.h>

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

} // namespace render_test
