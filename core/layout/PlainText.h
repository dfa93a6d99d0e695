// The plain text of a selection: the characters between two text positions with the ruby markup
// left out and lines joined by CR LF. Portable, so that the copy is tested and measured natively.
#pragma once
#include <cstddef>

struct ListNode;


// Copies the characters of `text` into `output`, leaving out annotations 《…》 and base markers
// ｜, up to and including the character at `end` (the whole text when `end` is null). An end
// inside a character or an annotation takes all of it. With no output, allocates one of
// strlen(text) + 1 bytes (AllocBlock; null when out of memory). Returns the output, terminated.
char* ExtractLineText(char* output, const char* text, const char* end) noexcept;

// The same walk; returns the terminator it wrote, so that callers append without measuring.
char* AppendLineText(char* output, const char* text, const char* end) noexcept;

// The characters of `line` from `from` (a place in it) as drawn: with `notes`, the notes left
// out as well but for a gaiji, which stays as it stands (for the clipboard's conversions) or, with
// `geta`, becomes 〓. The output never outgrows the line. Returns the terminator it wrote.
char* AppendDrawnText(char* output, const char* line, const char* from, const char* end, bool notes,
                      bool geta) noexcept;

// The plain text from the start position to the end position inclusive, both in document order:
// the rest of the start line, every line between in full, the end line up to its end character,
// CR LF after every line but the end line. The buffer is sized in one pass over the lines
// between, before it is filled. Returns a new AllocBlock text (length in *length when given), or
// null when a line is missing or memory is short. With `notes`, each line as drawn with its
// notes (a gaiji kept as it stands); a line of the legend as it is written, and where
// `writtenLines` is given, it gets an AllocBlock array of one byte a copied line, 1 for those
// (null when there are none), for the conversions below.
char* ExtractPlainText(ListNode* startLine, const char* startChar, ListNode* endLine,
                       const char* endChar, size_t* length = nullptr, bool notes = false,
                       unsigned char** writtenLines = nullptr) noexcept;
// The two passes of ExtractPlainText, for a caller with a buffer of its own: the bytes the text
// takes at most, its terminator included (0 when a line is missing), and the text written into
// `output` (that many bytes), returning its length before the terminator.
size_t PlainTextBound(ListNode* startLine, const char* startChar, ListNode* endLine) noexcept;
size_t WritePlainText(char* output, ListNode* startLine, const char* startChar, ListNode* endLine,
                      const char* endChar, bool notes,
                      unsigned char** writtenLines = nullptr) noexcept;

// The copied text (n bytes of stored-line text, lines joined by CR LF) in the two forms the
// clipboard gets. In UTF-16 it holds the real characters: a gaiji note's character (〓 when the
// note names none), the repeat marks ／＼ and ／″＼ as 〳〵 and 〴〵, every other character as
// code page 932 decodes it (・ for bytes that decode to nothing). In code page 932 it holds a
// gaiji's character where the code page has it and 〓 where not, everything else as it stands.
// Each writes at most n units or bytes and a terminator into `output` (n + 1 of them) and returns
// the count before the terminator. Never more units than bytes read so far: the code-page form may
// be written over its own text, and the UTF-16 form into a block whose upper half, from byte n + 1
// on, holds the text. Without `notes` (the notes switched off, the lines drawn raw)
// gaiji notes and repeat marks stay as they are written, and so they do on the lines that
// `writtenLines` marks.
size_t CopiedTextToUtf16(const char* text, size_t n, char16_t* output, bool notes = true,
                         const unsigned char* writtenLines = nullptr) noexcept;
size_t CopiedTextToCodePage(const char* text, size_t n, char* output, bool notes = true,
                            const unsigned char* writtenLines = nullptr) noexcept;
