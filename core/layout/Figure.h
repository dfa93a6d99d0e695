// The figure notes of the library's texts: ［＃挿絵（fig01.png、横321×縦450）入る］,
// ［＃「第１表」のキャプション付きの図（fig52232_01.png、横417×縦328）入る］, ［＃写真］. Their
// quote is a caption, not a target. The note reader hides them; whoever draws the pictures reads
// the file, the declared size and the caption from here.
#pragma once

struct FigureNote {
  const char* file; // the picture's file name (ASCII), null where the note names none
  int fileLength;
  int width; // the declared size in pixels (横N×縦M), 0 where not given
  int height;
  const char* caption; // inside the note's first 「」, null where it has none
  int captionLength;
};

// Whether the note body [body, bodyEnd) (between ［＃ and ］) is a figure note: one that holds
// （FILE、横N×縦M）入る or （FILE）入る with FILE a picture's name, or ends with 挿絵, 写真 or の図
// (入る after them allowed). Fills `figure` when it is.
bool ReadFigureNote(const char* body, const char* bodyEnd, FigureNote& figure) noexcept;
