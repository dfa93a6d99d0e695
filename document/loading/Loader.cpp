// The background loader and the clipboard import. One thread reads the file into a block of its
// size, splits it into lines with the splitting rule shared with the core, and sends every line
// to the view as soon as its end is known. Each notification carries its load's number, so a
// notification that outlives its load is recognised and freed on arrival.
#include "document/loading/Loader.h"

#include <cstring>

#include "document/Encoding.h"
#include "document/LineSplitter.h"
#include "document/List.h"
#include "document/ZipArchive.h"
#include "document/loading/ZipFile.h"
#include "resources/resource.h"
#include "app/text/PathText.h"

namespace {

struct LoaderRequest {
  HWND view;                  // receives the notifications
  volatile LONG cancel;       // 1 asks the loader to stop; tested before every byte
  char path[kPathBufferSize]; // the file to read
  UINT load;                  // the number every notification of this load carries
  int encoding;               // ENCODING_DETECT, or the one every line is read in
  LPARAM outcome;             // LOAD_COMPLETE until memory runs out; loader thread only
  BlockAllocator allocate;    // where the line records come from
};

// Load numbers live in the high word of wParam. 0 and 1 are the codes of menu items and
// accelerators, so numbers run from 2 to 0xFFFF and wrap.
constexpr UINT kFirstLoadNumber = 2;
constexpr UINT kLastLoadNumber = 0xFFFF;

// ReadFile is asked for this much at a time; bytes are still consumed one by one.
constexpr DWORD kReadChunk = 64 * 1024;
// An archive's text comes out of the inflater in larger pieces, which inflate faster; a piece
// still takes well under a millisecond's worth of lines.
constexpr DWORD kInflateChunk = 256 * 1024;

// Flow control: the loader waits once this many lines, or this many bytes of lines, are in
// flight, until the receiver has handled all of them. The user-interface thread handles sent
// notifications before any key, posted command or paint, so without a pause a fast reader
// would keep the view from answering until the whole file was in.
constexpr LONG kMaxLinesInFlight = 32;
constexpr size_t kMaxBytesInFlight = 256 * 1024;
constexpr DWORD kDrainPoll = 100; // ms; a safety net under the resume event

LoaderRequest s_request;
HANDLE s_thread;         // the newest loader thread; only the user-interface thread closes it
volatile LONG s_running; // 1 from StartLoader until the loader's last action
UINT s_currentLoad;      // notifications with this number are accepted; 0 before any load

volatile LONG s_inFlight; // lines of load s_flowLoad sent and not yet handled
volatile LONG s_held;     // the receiver wants the loader to wait until its input is handled
UINT s_flowLoad;          // the load whose lines s_inFlight counts
HANDLE s_resume;          // auto-reset: wakes a waiting loader
UINT_PTR s_resumeTimer;   // thread timer that ends a hold once input and painting are done
bool s_yielding;          // the running loader is lowered to idle priority
BlockAllocator s_lineAllocator = AllocBlock; // taken by each load when it starts
int s_encoding = ENCODING_DETECT;            // the reader's choice, for every load from now on

UINT NextLoadNumber(UINT n) {
  return n >= kFirstLoadNumber && n < kLastLoadNumber ? n + 1 : kFirstLoadNumber;
}

UINT CurrentLoadNumber() {
  if (!IsLoadNumber(s_currentLoad)) s_currentLoad = NextLoadNumber(s_currentLoad);
  return s_currentLoad;
}

void EndHold() {
  if (s_resumeTimer) {
    KillTimer(nullptr, s_resumeTimer);
    s_resumeTimer = 0;
  }
  InterlockedExchange(&s_held, 0);
}

VOID CALLBACK ResumeAfterInput(HWND, UINT, UINT_PTR, DWORD) {
  EndHold();
  if (s_resume) SetEvent(s_resume);
}

enum EmitResult { LINE_SENT, LINE_NOT_RECEIVED, LINE_NO_MEMORY };

// Finishes one line (MakeLineRecord) and sends it; the record belongs to the receiver once
// sent.
EmitResult EmitLine(HWND view, char* begin, char* end, int encoding, UINT load,
                    DetectionContext* context, BlockAllocator allocate) {
  LineRecord* record = MakeLineRecord(begin, end, encoding, context, allocate);
  if (!record) return LINE_NO_MEMORY;
  const WPARAM command = MAKEWPARAM(ID_LINE_LOADED, load);
  if (!SendNotifyMessageA(view, WM_COMMAND, command, reinterpret_cast<LPARAM>(record))) {
    FreeLineRecord(record); // no receiver: nobody else will free it
    return LINE_NOT_RECEIVED;
  }
  return LINE_SENT;
}

void SendLoadDone(HWND view, UINT load, LPARAM outcome) {
  SendNotifyMessageA(view, WM_COMMAND, MAKEWPARAM(ID_LOAD_DONE, load), outcome);
}

bool Cancelled(const LoaderRequest* request) { return request->cancel != 0; }

// Reading goes on only while every line so far has been made: a line that could not be made
// ends the load at its start, so the view never holds a document with a line missing inside.
bool Stopped(const LoaderRequest* request) {
  return Cancelled(request) || request->outcome != LOAD_COMPLETE;
}

// When enough lines are in flight, waits until the receiver has handled them all.
void Pace(const LoaderRequest* request, LONG inFlight, size_t bytes, size_t* bytesSincePause) {
  *bytesSincePause += bytes;
  if (inFlight < kMaxLinesInFlight && *bytesSincePause < kMaxBytesInFlight) return;
  *bytesSincePause = 0;
  while (!Cancelled(request) && (s_inFlight > 0 || s_held))
    WaitForSingleObject(s_resume, kDrainPoll);
}

void SendLine(LoaderRequest* request, char* begin, char* end, int encoding,
              DetectionContext* context, size_t* bytesSincePause) {
  // Counted before the send: the receiver may handle the line before the send returns.
  const LONG inFlight = InterlockedIncrement(&s_inFlight);
  const EmitResult sent =
      EmitLine(request->view, begin, end, encoding, request->load, context, request->allocate);
  if (sent != LINE_SENT) {
    InterlockedDecrement(&s_inFlight);
    if (sent == LINE_NO_MEMORY) request->outcome = LOAD_OUT_OF_MEMORY;
    return;
  }
  Pace(request, inFlight, static_cast<size_t>(end - begin), bytesSincePause);
}

// Where the text's bytes come from: the file itself, or the text entry of a .zip inflated as it
// is read. A UTF-16 text is converted to Shift_JIS in the buffer as it arrives, so that the
// splitter and the lines see Shift_JIS as from any file.
struct TextSource {
  HANDLE file;
  bool zip;
  ZipInflater inflater;
  unsigned char* input; // compressed bytes read ahead (zip)
  DWORD inputHave, inputAt;
  ZipStatus failure; // why the archive's text ended early, or ZIP_OK
  int utf16;         // ENCODING_UTF16LE or ENCODING_UTF16BE; 0 not (or not yet) UTF-16, -1
                     // never (an 8-bit encoding was chosen)
  bool decided;      // whether the text is UTF-16 has been decided
  size_t pending;    // raw UTF-16 bytes after the converted text, not converted yet
  bool rawEnded;     // the raw bytes are all in
};

// Raw bytes of the text, at most `want`, appended at `to`; 0 at the end or on a failure. An
// archive's text is asked for more even when `want` is 0: only the inflater can tell whether
// its data ends where the directory says, with the right CRC.
DWORD ReadRaw(TextSource& source, char* to, DWORD want) {
  if (!source.zip) {
    DWORD got = 0;
    if (want == 0 || !ReadFile(source.file, to, want, &got, nullptr)) return 0; // as the end
    return got;
  }
  for (;;) {
    if (source.inflater.finished || source.failure != ZIP_OK) return 0;
    if (source.inputAt == source.inputHave && source.inflater.compressedLeft > 0) {
      DWORD ask =
          source.inflater.compressedLeft < kReadChunk ? source.inflater.compressedLeft : kReadChunk;
      DWORD got = 0;
      if (!ReadFile(source.file, source.input, ask, &got, nullptr)) got = 0;
      source.inputHave = got;
      source.inputAt = 0;
    }
    size_t consumed = 0, written = 0;
    const ZipStatus status =
        Inflate(source.inflater, source.input + source.inputAt, source.inputHave - source.inputAt,
                &consumed, reinterpret_cast<unsigned char*>(to), want, &written);
    source.inputAt += static_cast<DWORD>(consumed);
    if (status != ZIP_OK) source.failure = status;
    if (written) return static_cast<DWORD>(written);
    if (status != ZIP_OK || source.inflater.finished) return 0;
    // No progress with input at hand, or no input to be had: the file is not what its directory
    // says.
    if (consumed == 0 &&
        (source.inputAt < source.inputHave || source.inflater.compressedLeft > 0)) {
      source.failure = ZIP_DAMAGED;
      return 0;
    }
  }
}

// Appends text at buffer + have (room bytes left there); returns how much, 0 at the end.
size_t FillText(TextSource& source, char* buffer, size_t have, size_t room) {
  if (!source.decided) {
    // Whether the text is UTF-16 is told by its first bytes: read enough of them first.
    size_t got = 0;
    const size_t sample = room < kUtf16Sample ? room : kUtf16Sample;
    while (got < sample || got == 0) {
      const DWORD want = static_cast<DWORD>(room - got < kReadChunk ? room - got : kReadChunk);
      const DWORD n = ReadRaw(source, buffer + have + got, want);
      if (n == 0) break;
      got += n;
    }
    source.decided = true;
    size_t mark = 0;
    const int detected = DetectUtf16(buffer + have, got, &mark);
    if (source.utf16 == 0) source.utf16 = detected;
    if (source.utf16 != detected) mark = 0; // a mark of the other order is no mark
    if (source.utf16 <= 0) {
      source.utf16 = 0;
      return got;
    }
    std::memmove(buffer + have, buffer + have + mark, got - mark);
    source.pending = got - mark;
    if (got < sample) source.rawEnded = true;
  } else if (!source.utf16) {
    const DWORD chunk = source.zip ? kInflateChunk : kReadChunk;
    const DWORD want = static_cast<DWORD>(room < chunk ? room : chunk);
    return ReadRaw(source, buffer + have, want);
  }
  // UTF-16: raw bytes follow the converted text; each call converts what has come.
  for (;;) {
    char* raw = buffer + have;
    if (!source.rawEnded && source.pending < 4) {
      const size_t space = room - source.pending;
      const DWORD want = static_cast<DWORD>(space < kReadChunk ? space : kReadChunk);
      const DWORD n = ReadRaw(source, raw + source.pending, want);
      if (n == 0) source.rawEnded = true;
      source.pending += n;
    }
    if (source.pending == 0) return 0;
    size_t consumed = 0;
    const size_t made = Utf16ToShiftJis(raw, source.pending, source.utf16 == ENCODING_UTF16BE,
                                        source.rawEnded, raw, &consumed);
    std::memmove(raw + made, raw + consumed, source.pending - consumed);
    source.pending -= consumed;
    if (made) return made;
    if (source.rawEnded) return 0;
  }
}

// The encoding a line is read in: a UTF-16 text is Shift_JIS by the time it is split.
int LineEncoding(const TextSource& source, int requested) {
  return source.utf16 > 0 ? ENCODING_SHIFT_JIS : requested;
}

// Feeds the splitter one byte at a time, testing `cancel` before each byte, while the source
// fills the buffer in chunks. Returns the number of bytes consumed.
size_t ReadAndSplit(LoaderRequest* request, TextSource& source, char* buffer, size_t capacity,
                    int encoding, LineSplitter& splitter, DetectionContext* context) {
  size_t bytesSincePause = 0;
  size_t have = 0; // bytes of text in the buffer so far
  size_t i = 0;
  for (;;) {
    if (Stopped(request)) break;
    if (i == have) {
      const size_t got = FillText(source, buffer, have, capacity - have);
      if (got == 0) break;
      have += got;
    }
    size_t begin, end;
    if (SplitByte(splitter, buffer, i, &begin, &end))
      SendLine(request, buffer + begin, buffer + end, LineEncoding(source, encoding), context,
               &bytesSincePause);
    ++i;
  }
  return i;
}

// Opens the request's file as a text source: the file itself, or its archive's text entry. The
// capacity is the text's size in bytes before any UTF-16 conversion. False when nothing can be
// read (a missing file is an empty document, as before); *failure tells an archive's refusal.
bool OpenSource(const LoaderRequest* request, TextSource& source, size_t* capacity,
                ZipStatus* failure) {
  std::memset(&source, 0, sizeof source);
  *failure = ZIP_OK;
  source.file = CreateFileA(request->path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (source.file == INVALID_HANDLE_VALUE) return false;
  if (request->encoding == ENCODING_UTF16LE || request->encoding == ENCODING_UTF16BE)
    source.utf16 = request->encoding;
  else if (request->encoding > 0)
    source.utf16 = -1; // a chosen 8-bit encoding: never UTF-16
  if (IsZipPath(request->path)) {
    source.zip = true;
    ZipEntry entry;
    uint32_t data = 0;
    ZipStatus status = FindZipFileText(source.file, &entry, &data);
    if (status == ZIP_OK) status = StartInflating(source.inflater, entry);
    if (status == ZIP_OK &&
        SetFilePointer(source.file, static_cast<LONG>(data), nullptr, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER &&
        GetLastError() != NO_ERROR)
      status = ZIP_DAMAGED;
    source.input = status == ZIP_OK
                       ? static_cast<unsigned char*>(HeapAlloc(GetProcessHeap(), 0, kReadChunk))
                       : nullptr;
    if (status == ZIP_OK && !source.input) status = ZIP_DAMAGED;
    if (status != ZIP_OK) {
      *failure = status;
      return false;
    }
    *capacity = entry.size;
    return true;
  }
  DWORD high = 0;
  const DWORD size = GetFileSize(source.file, &high);
  // 4 GiB and more is outside the design, and size + 1 must not wrap: such a file fails.
  if (high != 0 || size == INVALID_FILE_SIZE) return false;
  *capacity = size;
  return true;
}

void CloseSource(TextSource& source) {
  EndInflating(source.inflater);
  if (source.input) HeapFree(GetProcessHeap(), 0, source.input);
  source.input = nullptr;
  if (source.file != INVALID_HANDLE_VALUE) CloseHandle(source.file);
  source.file = INVALID_HANDLE_VALUE;
}

void SendLoadFailed(HWND view, UINT load, ZipStatus status) {
  SendNotifyMessageA(view, WM_COMMAND, MAKEWPARAM(ID_LOAD_FAILED, load),
                     static_cast<LPARAM>(ZipStatusMessage(status)));
}

DWORD WINAPI LoaderThread(LPVOID parameter) {
  LoaderRequest* request = static_cast<LoaderRequest*>(parameter);
  TextSource source;
  size_t capacity = 0;
  ZipStatus failure = ZIP_OK;
  if (OpenSource(request, source, &capacity, &failure)) {
    char* buffer = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, capacity + 1));
    if (buffer) {
      LineSplitter splitter;
      StartSplitting(splitter);
      // The file's lines in order: a line that reads equally well in two encodings follows the
      // lines before it. A UTF-16 text arrives in Shift_JIS and is copied.
      DetectionContext context;
      StartDetection(context);
      const int requested = request->encoding > 0 ? request->encoding : ENCODING_DETECT;
      const size_t n =
          ReadAndSplit(request, source, buffer, capacity, requested, splitter, &context);
      const int encoding = LineEncoding(source, requested);
      failure = source.failure;
      CloseSource(source);
      if (!Stopped(request)) {
        size_t begin, end, unused = 0;
        FinishSplitting(splitter, n, &begin, &end);
        SendLine(request, buffer + begin, buffer + end, encoding, &context, &unused);
      }
      if (!Cancelled(request) && failure != ZIP_OK)
        SendLoadFailed(request->view, request->load, failure);
      if (!Cancelled(request)) SendLoadDone(request->view, request->load, request->outcome);
      HeapFree(GetProcessHeap(), 0, buffer);
    } else {
      SendLoadDone(request->view, request->load, LOAD_TOO_LARGE);
    }
  } else if (failure != ZIP_OK && !Cancelled(request)) {
    // The archive was refused after all (it changed since it was opened, or is reloaded): the
    // user is told why, and the load ends with nothing read.
    // ID_LOAD_FAILED has marked the document incomplete already.
    SendLoadFailed(request->view, request->load, failure);
    SendLoadDone(request->view, request->load, request->outcome);
  }
  CloseSource(source);
  InterlockedExchange(&s_running, 0); // the last touch of shared state
  return 0;
}

// Closes the handle of a loader that ended by itself; the thread may still be leaving, which
// the wait covers.
void ReapFinishedLoader() {
  if (!s_thread || s_running) return;
  WaitForSingleObject(s_thread, INFINITE);
  CloseHandle(s_thread);
  s_thread = nullptr;
}

} // namespace

void SetLineAllocator(BlockAllocator allocate) {
  s_lineAllocator = allocate ? allocate : AllocBlock;
}

bool IsLoadNumber(UINT code) { return code >= kFirstLoadNumber && code <= kLastLoadNumber; }

void SetLoaderEncoding(int encoding) {
  s_encoding = encoding > 0 && encoding <= ENCODING_UTF16BE ? encoding : ENCODING_DETECT;
}

int LoaderEncoding() { return s_encoding; }

bool IsCurrentLoad(UINT code) { return IsLoadNumber(code) && code == s_currentLoad; }

bool LoaderRunning() { return s_thread != nullptr && s_running != 0; }

void StartLoader(HWND view, const char* path) {
  if (LoaderRunning()) return;
  ReapFinishedLoader();
  if (!s_resume) s_resume = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!s_resume) return;
  ResetEvent(s_resume);
  EndHold();

  s_request.cancel = 0;
  s_request.outcome = LOAD_COMPLETE;
  s_request.allocate = s_lineAllocator;
  s_request.view = view;
  CopyPath(s_request.path, path ? path : "");
  s_request.encoding = s_encoding;
  s_currentLoad = NextLoadNumber(s_currentLoad);
  s_request.load = s_currentLoad;
  s_flowLoad = s_currentLoad;
  InterlockedExchange(&s_inFlight, 0);

  InterlockedExchange(&s_running, 1);
  DWORD id = 0;
  HANDLE thread = CreateThread(nullptr, 0, LoaderThread, &s_request, CREATE_SUSPENDED, &id);
  if (!thread) {
    InterlockedExchange(&s_running, 0);
    return;
  }
  SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
  s_yielding = false;
  s_thread = thread;
  ResumeThread(thread);
}

void StopLoader() {
  if (s_thread) {
    if (s_running) {
      InterlockedExchange(&s_request.cancel, 1);
      if (s_resume) SetEvent(s_resume);
    }
    WaitForSingleObject(s_thread, INFINITE);
    CloseHandle(s_thread);
    s_thread = nullptr;
    InterlockedExchange(&s_running, 0);
  }
  EndHold();
  // Whatever the stopped load sent and is still queued must not reach a line list, nor count
  // as in flight.
  s_currentLoad = NextLoadNumber(s_currentLoad);
  s_flowLoad = 0;
  InterlockedExchange(&s_inFlight, 0);
}

void SetLoaderYield(BOOL yield) {
  if (!LoaderRunning()) return;
  // Changing a priority is a system call that costs more than appending a short line; it is
  // made only when the priority actually changes.
  if ((yield != FALSE) == s_yielding) return;
  if (SetThreadPriority(s_thread, yield ? THREAD_PRIORITY_IDLE : THREAD_PRIORITY_BELOW_NORMAL))
    s_yielding = yield != FALSE;
}

bool MoreLinesQueued(UINT code) {
  return IsLoadNumber(code) && code == s_flowLoad && s_inFlight > 1;
}

void LineNotificationHandled(UINT code) {
  if (!IsLoadNumber(code) || code != s_flowLoad) return;
  if (InterlockedDecrement(&s_inFlight) > 0) return;
  SetLoaderYield(FALSE); // nothing of the loader's waits any more: reading may go on
  // Everything sent is handled. Let waiting input, posted commands and painting go first when
  // there are any: a thread timer fires only after them.
  const DWORD waiting = HIWORD(GetQueueStatus(QS_INPUT | QS_POSTMESSAGE | QS_PAINT));
  if (waiting != 0 && LoaderRunning()) {
    InterlockedExchange(&s_held, 1);
    if (!s_resumeTimer) s_resumeTimer = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, ResumeAfterInput);
    if (s_resumeTimer) return;
    InterlockedExchange(&s_held, 0); // no timer to end the hold: do not hold at all
  }
  if (s_resume) SetEvent(s_resume);
}

namespace {

// Which of the two text formats the clipboard's owner put there: formats enumerate in the order
// they were placed, and the system's synthesized ones after them. 0 when there is neither.
UINT OriginalTextFormat() {
  for (UINT format = EnumClipboardFormats(0); format; format = EnumClipboardFormats(format))
    if (format == CF_TEXT || format == CF_UNICODETEXT) return format;
  return 0;
}

// The CF_TEXT bytes up to the first NUL (or the whole block) in a private copy with a spare
// byte, so that the clipboard's own data is never changed. Null when there are none.
char* CopyClipboardBytes(size_t* n) {
  HANDLE data = GetClipboardData(CF_TEXT);
  if (!data) return nullptr;
  const SIZE_T size = GlobalSize(data);
  const char* text = size ? static_cast<const char*>(GlobalLock(data)) : nullptr;
  if (!text) return nullptr;
  const void* nul = std::memchr(text, 0, size);
  *n = nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : size;
  char* copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, *n + 1));
  if (copy) std::memcpy(copy, text, *n);
  GlobalUnlock(data);
  return copy;
}

// The CF_UNICODETEXT up to the first NUL, in UTF-8 with a spare byte. A lone surrogate becomes
// U+FFFD, which, like every character that code page 932 lacks, is shown as 〓.
char* CopyClipboardUnicodeAsUtf8(size_t* n) {
  HANDLE data = GetClipboardData(CF_UNICODETEXT);
  if (!data) return nullptr;
  const SIZE_T size = GlobalSize(data) / sizeof(WCHAR);
  const WCHAR* text = size ? static_cast<const WCHAR*>(GlobalLock(data)) : nullptr;
  if (!text) return nullptr;
  SIZE_T length = 0;
  while (length < size && text[length]) ++length;
  char* copy = nullptr;
  // Three bytes of UTF-8 at most per UTF-16 unit; the length stays far below INT_MAX in practice,
  // and a text that does not is refused rather than cut.
  if (length <= 0x10000000) {
    const int units = static_cast<int>(length);
    const int bytes =
        units ? WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr) : 0;
    if (units == 0 || bytes > 0) {
      copy = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, static_cast<SIZE_T>(bytes) + 1));
      if (copy && bytes &&
          WideCharToMultiByte(CP_UTF8, 0, text, units, copy, bytes, nullptr, nullptr) != bytes) {
        HeapFree(GetProcessHeap(), 0, copy);
        copy = nullptr;
      }
      *n = static_cast<size_t>(bytes);
    }
  }
  GlobalUnlock(data);
  return copy;
}

} // namespace

void ImportClipboardText(HWND view) {
  if (!OpenClipboard(nullptr)) return;
  DetectionContext context;
  StartDetection(context);
  size_t n = 0;
  char* copy = nullptr;
  if (OriginalTextFormat() == CF_UNICODETEXT) {
    // Unicode text is read as UTF-8 is, so that a character outside code page 932 shows as 〓
    // and not as the "?" of the system's own conversion to CF_TEXT.
    copy = CopyClipboardUnicodeAsUtf8(&n);
    context.utf8Document = true;
  } else {
    copy = CopyClipboardBytes(&n);
  }
  CloseClipboard();
  if (!copy) return;
  // The view belongs to this thread: each send runs the receiver before it returns.
  const UINT load = CurrentLoadNumber();
  LPARAM outcome = LOAD_COMPLETE;
  SplitBuffer(copy, n, [&](char* begin, char* end) {
    if (outcome == LOAD_COMPLETE && EmitLine(view, begin, end, ENCODING_DETECT, load, &context,
                                             s_lineAllocator) == LINE_NO_MEMORY)
      outcome = LOAD_OUT_OF_MEMORY;
  });
  SendLoadDone(view, load, outcome);
  HeapFree(GetProcessHeap(), 0, copy);
}
