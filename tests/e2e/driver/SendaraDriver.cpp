// SendaraDriver.exe: reaches into a running Sendara from the end-to-end tests. It runs in the
// same Wine prefix and on the same display as the program and does what X tools cannot: read the
// status bar, post commands, drop files, make shell shortcuts, find or fill dialogs and read the
// clipboard's exact bytes.
//
// Run once per command (`SendaraDriver status <hwnd> <part>`) or as a server (`serve`) that reads
// one command per line from standard input, fields separated by tabs, and answers each with one
// line "ok\t<text>" or "err\t<message>"; in the text, backslash, newline and tab are escaped as
// \\, \n and \t. All text in and out is UTF-8, so Shift_JIS from the program survives the pipe.
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "resources/resource.h"

namespace {

using Args = std::vector<std::wstring>;

struct Reply {
  bool ok;
  std::string text; // UTF-8
};

Reply Ok(const std::string& text = std::string()) { return Reply{true, text}; }
Reply Fail(const std::string& message) { return Reply{false, message}; }

std::string ToUtf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string out((size_t)n, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), (int)text.size(), &out[0], n, nullptr, nullptr);
  return out;
}

std::wstring FromCodePage(UINT codePage, const std::string& text) {
  if (text.empty()) return std::wstring();
  int n = MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), nullptr, 0);
  std::wstring out((size_t)n, L'\0');
  MultiByteToWideChar(codePage, 0, text.data(), (int)text.size(), &out[0], n);
  return out;
}

// Paths and texts handed to the program travel as code page 932 bytes, as it reads them.
std::string ToSjis(const std::wstring& text) {
  if (text.empty()) return std::string();
  int n = WideCharToMultiByte(932, 0, text.data(), (int)text.size(), nullptr, 0, nullptr, nullptr);
  std::string out((size_t)n, '\0');
  WideCharToMultiByte(932, 0, text.data(), (int)text.size(), &out[0], n, nullptr, nullptr);
  return out;
}

std::string Number(unsigned long long value) { return std::to_string(value); }

bool ParseNumber(const std::wstring& text, unsigned long long& value) {
  if (text.empty()) return false;
  wchar_t* end = nullptr;
  value = wcstoull(text.c_str(), &end, 0);
  return end && *end == L'\0';
}

bool ParseWindow(const std::wstring& text, HWND& window) {
  unsigned long long value = 0;
  if (!ParseNumber(text, value)) return false;
  window = (HWND)(UINT_PTR)value;
  return IsWindow(window) != FALSE;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = L"";
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring TextOf(HWND window) {
  // WM_GETTEXT crosses processes with its buffer marshalled by the system.
  LRESULT length = SendMessageW(window, WM_GETTEXTLENGTH, 0, 0);
  if (length <= 0) return std::wstring();
  std::wstring text((size_t)length + 1, L'\0');
  LRESULT got = SendMessageW(window, WM_GETTEXT, (WPARAM)text.size(), (LPARAM)&text[0]);
  text.resize(got > 0 ? (size_t)got : 0);
  return text;
}

// The X window Wine made for a top-level window; 0 where there is none.
unsigned long XWindowOf(HWND window) {
  return (unsigned long)(UINT_PTR)GetPropA(window, "__wine_x11_whole_window");
}

std::wstring ImagePathOf(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return std::wstring();
  wchar_t path[MAX_PATH * 2] = L"";
  DWORD size = MAX_PATH * 2;
  if (!QueryFullProcessImageNameW(process, 0, path, &size)) path[0] = L'\0';
  CloseHandle(process);
  return path;
}

struct TopLevel {
  HWND window;
  DWORD pid;
};

BOOL CALLBACK CollectTopLevel(HWND window, LPARAM param) {
  auto* list = reinterpret_cast<std::vector<TopLevel>*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  list->push_back(TopLevel{window, pid});
  return TRUE;
}

std::vector<TopLevel> TopLevelWindows() {
  std::vector<TopLevel> list;
  EnumWindows(CollectTopLevel, (LPARAM)&list);
  return list;
}

std::string Describe(HWND window, DWORD pid) {
  return Number((UINT_PTR)window) + "\t" + Number(pid) + "\t" + Number(XWindowOf(window)) + "\t" +
         ToUtf8(ClassOf(window)) + "\t" + (IsWindowVisible(window) ? "1" : "0") + "\t" +
         ToUtf8(TextOf(window));
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) ==
         CSTR_EQUAL;
}

// find-window <pid | image path | title>: the frame windows (class "Sendara") that match, one per
// line as "hwnd pid xid class visible title".
Reply FindWindowCommand(const Args& args) {
  if (args.size() != 1) return Fail("usage: find-window <pid|exe path|title>");
  const std::wstring& key = args[0];
  unsigned long long pid = 0;
  bool byPid = ParseNumber(key, pid);
  bool byPath = !byPid && key.find(L'\\') != std::wstring::npos;
  std::string out;
  for (const TopLevel& top : TopLevelWindows()) {
    if (ClassOf(top.window) != L"Sendara") continue;
    bool match = byPid    ? top.pid == pid
                 : byPath ? SamePath(ImagePathOf(top.pid), key)
                          : TextOf(top.window) == key;
    if (!match) continue;
    if (!out.empty()) out += "\n";
    out += Describe(top.window, top.pid);
  }
  return Ok(out);
}

// windows <pid> [class]: every top-level window of a process.
Reply WindowsCommand(const Args& args, const wchar_t* onlyClass) {
  unsigned long long pid = 0;
  if (args.size() != 1 || !ParseNumber(args[0], pid)) return Fail("usage: windows|dialogs <pid>");
  std::string out;
  for (const TopLevel& top : TopLevelWindows()) {
    if (top.pid != pid) continue;
    if (onlyClass && ClassOf(top.window) != onlyClass) continue;
    if (!out.empty()) out += "\n";
    out += Describe(top.window, top.pid);
  }
  return Ok(out);
}

BOOL CALLBACK CollectChild(HWND window, LPARAM param) {
  reinterpret_cast<std::vector<HWND>*>(param)->push_back(window);
  return TRUE;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> list;
  EnumChildWindows(parent, CollectChild, (LPARAM)&list);
  return list;
}

HWND ChildOfClass(HWND parent, const wchar_t* className) {
  for (HWND child : Descendants(parent))
    if (ClassOf(child) == className) return child;
  return nullptr;
}

// children <hwnd>: every descendant as "hwnd id class visible enabled text".
Reply ChildrenCommand(const Args& args) {
  HWND parent;
  if (args.size() != 1 || !ParseWindow(args[0], parent)) return Fail("usage: children <hwnd>");
  std::string out;
  for (HWND child : Descendants(parent)) {
    if (!out.empty()) out += "\n";
    out += Number((UINT_PTR)child) + "\t" + std::to_string(GetDlgCtrlID(child)) + "\t" +
           ToUtf8(ClassOf(child)) + "\t" + (IsWindowVisible(child) ? "1" : "0") + "\t" +
           (IsWindowEnabled(child) ? "1" : "0") + "\t" + ToUtf8(TextOf(child));
  }
  return Ok(out);
}

// Memory inside another process, released when it goes out of scope.
class RemoteBlock {
public:
  RemoteBlock(HWND window, size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_)
      address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  }
  ~RemoteBlock() {
    if (address_ && !keep_) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_) CloseHandle(process_);
  }
  RemoteBlock(const RemoteBlock&) = delete;
  RemoteBlock& operator=(const RemoteBlock&) = delete;

  bool Valid() const { return address_ != nullptr; }
  void* Address() const { return address_; }
  bool Write(const void* data, size_t size) {
    SIZE_T done = 0;
    return size <= size_ && WriteProcessMemory(process_, address_, data, size, &done) &&
           done == size;
  }
  bool Read(void* data, size_t size) {
    SIZE_T done = 0;
    return size <= size_ && ReadProcessMemory(process_, address_, data, size, &done) &&
           done == size;
  }
  // The receiver owns a dropped block (DragFinish frees it), so it must outlive the driver.
  void Keep() { keep_ = true; }

private:
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
  size_t size_;
  bool keep_ = false;
};

HWND StatusBarOf(HWND window) {
  if (ClassOf(window) == STATUSCLASSNAMEW) return window;
  return ChildOfClass(window, STATUSCLASSNAMEW);
}

// status <frame or status bar> <part>: the part's text, read (SB_GETTEXTW) into memory of the
// program. The control keeps its texts in UTF-16, converted from the program's code page when the
// program set them; SB_GETTEXTLENGTHA counts UTF-16 units under Wine, so ask in those units.
Reply StatusCommand(const Args& args) {
  HWND window;
  unsigned long long part = 0;
  if (args.size() != 2 || !ParseWindow(args[0], window) || !ParseNumber(args[1], part) ||
      part > 255)
    return Fail("usage: status <hwnd> <part>");
  HWND bar = StatusBarOf(window);
  if (!bar) return Fail("no status bar");
  LRESULT parts = SendMessageW(bar, SB_GETPARTS, 0, 0);
  if ((LRESULT)part >= parts) return Fail("no part " + Number(part));
  size_t length = LOWORD(SendMessageW(bar, SB_GETTEXTLENGTHW, (WPARAM)part, 0));
  std::wstring text(length + 1, L'\0');
  RemoteBlock block(bar, text.size() * sizeof(wchar_t));
  if (!block.Valid()) return Fail("cannot reach the program's memory");
  SendMessageW(bar, SB_GETTEXTW, (WPARAM)part, (LPARAM)block.Address());
  if (!block.Read(&text[0], text.size() * sizeof(wchar_t)))
    return Fail("cannot read the program's memory");
  text.resize(wcsnlen(text.c_str(), text.size()));
  return Ok(ToUtf8(text));
}

// load-state <frame>: the view's answer to WM_LOAD_STATE (resources/resource.h) as
// "<loading> <loads ended>": 1 while a load runs, and how many loads ended or were stopped.
Reply LoadStateCommand(const Args& args) {
  HWND frame;
  if (args.size() != 1 || !ParseWindow(args[0], frame)) return Fail("usage: load-state <frame>");
  HWND view = ChildOfClass(frame, L"view");
  if (!view) return Fail("no view");
  const LRESULT answer = SendMessageW(view, WM_LOAD_STATE, 0, 0);
  return Ok(Number((unsigned long long)(answer & 1)) + " " + Number((unsigned long long)answer >> 1));
}

// combo-items <combo box>: the items of its list, one per line. Wine carries CB_GETLBTEXT's text
// across processes into a buffer of the sender, as it does LB_GETTEXT's.
Reply ComboItemsCommand(const Args& args) {
  HWND combo;
  if (args.size() != 1 || !ParseWindow(args[0], combo)) return Fail("usage: combo-items <hwnd>");
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  if (count == CB_ERR) return Fail("not a combo box");
  std::string out;
  for (LRESULT i = 0; i < count; ++i) {
    LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, (WPARAM)i, 0);
    if (length == CB_ERR) return Fail("no item " + Number(i));
    std::wstring text((size_t)length + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, (WPARAM)i, (LPARAM)&text[0]);
    text.resize(wcsnlen(text.c_str(), text.size()));
    if (i) out += "\n";
    out += ToUtf8(text);
  }
  return Ok(out);
}

// listbox <hwnd> [max]: "selected count" (selected -1 for none) on the first line, then the text
// of every entry, or of the first max. LB_GETTEXTW crosses processes with a buffer of ours, as
// WM_GETTEXT does.
Reply ListBoxCommand(const Args& args) {
  HWND list;
  unsigned long long most = ~0ull;
  if (args.size() < 1 || args.size() > 2 || !ParseWindow(args[0], list) ||
      (args.size() == 2 && !ParseNumber(args[1], most)))
    return Fail("usage: listbox <hwnd> [max]");
  LRESULT count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  if (count < 0) return Fail("not a list box");
  std::string out = std::to_string((long long)SendMessageW(list, LB_GETCURSEL, 0, 0)) + " " +
                    std::to_string((long long)count);
  for (LRESULT i = 0; i < count && (unsigned long long)i < most; ++i) {
    LRESULT length = SendMessageW(list, LB_GETTEXTLEN, (WPARAM)i, 0);
    std::wstring text(length > 0 ? (size_t)length + 1 : 1, L'\0');
    LRESULT got = SendMessageW(list, LB_GETTEXT, (WPARAM)i, (LPARAM)&text[0]);
    text.resize(got > 0 ? (size_t)got : 0);
    out += "\n" + ToUtf8(text);
  }
  return Ok(out);
}

// listbox-item-height <hwnd>: the height of a list box's entries in pixels.
Reply ListBoxItemHeightCommand(const Args& args) {
  HWND list;
  if (args.size() != 1 || !ParseWindow(args[0], list))
    return Fail("usage: listbox-item-height <hwnd>");
  return Ok(std::to_string((long long)SendMessageW(list, LB_GETITEMHEIGHT, 0, 0)));
}

Reply TitleCommand(const Args& args) {
  HWND window;
  if (args.size() != 1 || !ParseWindow(args[0], window)) return Fail("usage: title <hwnd>");
  return Ok(ToUtf8(TextOf(window)));
}

Reply PostCommand(const Args& args) {
  HWND window;
  unsigned long long message = 0, wParam = 0, lParam = 0;
  if (args.size() != 4 || !ParseWindow(args[0], window) || !ParseNumber(args[1], message) ||
      !ParseNumber(args[2], wParam) || !ParseNumber(args[3], lParam))
    return Fail("usage: post <hwnd> <message> <wparam> <lparam>");
  if (!PostMessageW(window, (UINT)message, (WPARAM)wParam, (LPARAM)lParam))
    return Fail("PostMessage failed");
  return Ok();
}

// command <hwnd> <id>: WM_COMMAND as a menu item sends it.
Reply CommandCommand(const Args& args) {
  HWND window;
  unsigned long long id = 0;
  if (args.size() != 2 || !ParseWindow(args[0], window) || !ParseNumber(args[1], id) || id > 0xFFFF)
    return Fail("usage: command <hwnd> <id>");
  if (!PostMessageW(window, WM_COMMAND, MAKEWPARAM((WORD)id, 0), 0))
    return Fail("PostMessage failed");
  return Ok();
}

// click-button <dialog> <id>: WM_COMMAND BN_CLICKED from the dialog's control with that id.
Reply ClickButtonCommand(const Args& args) {
  HWND dialog;
  unsigned long long id = 0;
  if (args.size() != 2 || !ParseWindow(args[0], dialog) || !ParseNumber(args[1], id) || id > 0xFFFF)
    return Fail("usage: click-button <dialog> <id>");
  HWND control = GetDlgItem(dialog, (int)id);
  if (!PostMessageW(dialog, WM_COMMAND, MAKEWPARAM((WORD)id, BN_CLICKED), (LPARAM)control))
    return Fail("PostMessage failed");
  return Ok();
}

Reply SetTextCommand(const Args& args) {
  HWND window;
  if (args.size() != 2 || !ParseWindow(args[0], window))
    return Fail("usage: settext <hwnd> <text>");
  SendMessageW(window, WM_SETTEXT, 0, (LPARAM)args[1].c_str());
  return Ok();
}

// fill-file-dialog <dialog> <path>: the file name box of an open or save dialog, then OK.
Reply FillFileDialogCommand(const Args& args) {
  HWND dialog;
  if (args.size() != 2 || !ParseWindow(args[0], dialog))
    return Fail("usage: fill-file-dialog <dialog> <path>");
  HWND edit = nullptr;
  HWND combo = GetDlgItem(dialog, 1148); // cmb13: the explorer-style file name box
  if (combo) edit = ChildOfClass(combo, L"Edit");
  if (!edit) edit = GetDlgItem(dialog, 1152); // edt1: the old-style file name box
  if (!edit) return Fail("no file name box");
  SendMessageW(edit, WM_SETTEXT, 0, (LPARAM)args[1].c_str());
  PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), (LPARAM)GetDlgItem(dialog, IDOK));
  return Ok();
}

std::string RectText(const RECT& r) {
  return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) +
         " " + std::to_string(r.bottom);
}

Reply ClientRectCommand(const Args& args) {
  HWND window;
  if (args.size() != 1 || !ParseWindow(args[0], window)) return Fail("usage: client-rect <hwnd>");
  RECT r;
  GetClientRect(window, &r);
  return Ok(RectText(r));
}

Reply WindowRectCommand(const Args& args) {
  HWND window;
  if (args.size() != 1 || !ParseWindow(args[0], window)) return Fail("usage: window-rect <hwnd>");
  RECT r;
  GetWindowRect(window, &r);
  return Ok(RectText(r));
}

// view-rect <frame>: the client area of the view (class "view") in the coordinates of the
// frame's whole window, which is what a screenshot of the frame's X window shows.
Reply ViewRectCommand(const Args& args) {
  HWND frame;
  if (args.size() != 1 || !ParseWindow(args[0], frame)) return Fail("usage: view-rect <frame>");
  HWND view = ChildOfClass(frame, L"view");
  if (!view) return Fail("no view window");
  RECT frameRect, client;
  GetWindowRect(frame, &frameRect);
  GetClientRect(view, &client);
  POINT origin = {0, 0};
  ClientToScreen(view, &origin);
  RECT r = {origin.x - frameRect.left, origin.y - frameRect.top, 0, 0};
  r.right = r.left + client.right;
  r.bottom = r.top + client.bottom;
  return Ok(RectText(r));
}

// drop <hwnd> <path>...: a DROPFILES block with code page 932 paths, written into the program's
// own memory (a handle of the driver's heap would mean nothing there), then WM_DROPFILES.
Reply DropCommand(const Args& args) {
  HWND window;
  if (args.size() < 2 || !ParseWindow(args[0], window)) return Fail("usage: drop <hwnd> <path>...");
  std::string names;
  for (size_t i = 1; i < args.size(); ++i) {
    names += ToSjis(args[i]);
    names += '\0';
  }
  names += '\0';
  DROPFILES header = {};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = FALSE;
  std::vector<char> block(sizeof(DROPFILES) + names.size());
  memcpy(block.data(), &header, sizeof(DROPFILES));
  memcpy(block.data() + sizeof(DROPFILES), names.data(), names.size());
  RemoteBlock remote(window, block.size());
  if (!remote.Valid() || !remote.Write(block.data(), block.size()))
    return Fail("cannot write into the program's memory");
  if (!PostMessageW(window, WM_DROPFILES, (WPARAM)remote.Address(), 0))
    return Fail("PostMessage failed");
  remote.Keep();
  return Ok();
}

// shortcut <lnk> <target>: a shell link made as Explorer makes it.
Reply ShortcutCommand(const Args& args) {
  if (args.size() != 2) return Fail("usage: shortcut <lnk> <target>");
  IShellLinkA* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                              (void**)&link)))
    return Fail("no shell link object");
  Reply reply = Fail("cannot save the shortcut");
  if (SUCCEEDED(link->SetPath(ToSjis(args[1]).c_str()))) {
    IPersistFile* file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, (void**)&file))) {
      if (SUCCEEDED(file->Save(args[0].c_str(), TRUE))) reply = Ok();
      file->Release();
    }
  }
  link->Release();
  return reply;
}

Reply AcpCommand(const Args&) {
  return Ok(std::to_string(GetACP()) + " " + std::to_string(GetOEMCP()));
}

// font-info <face>: what GDI makes of a face name: "face charset family glyph size". Wine reports
// a replaced face under the requested name, so the size of the font file behind it (GetFontData)
// tells which file really serves it; glyph is 1 when the face has a glyph for 明.
Reply FontInfoCommand(const Args& args) {
  if (args.size() != 1) return Fail("usage: font-info <face>");
  LOGFONTW wanted = {};
  wanted.lfHeight = -16;
  wanted.lfCharSet = SHIFTJIS_CHARSET;
  lstrcpynW(wanted.lfFaceName, args[0].c_str(), LF_FACESIZE);
  HFONT font = CreateFontIndirectW(&wanted);
  if (!font) return Fail("CreateFont failed");
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  wchar_t face[LF_FACESIZE] = L"";
  GetTextFaceW(dc, LF_FACESIZE, face);
  int charset = GetTextCharset(dc);
  std::wstring family;
  UINT size = GetOutlineTextMetricsW(dc, 0, nullptr);
  if (size) {
    std::vector<char> buffer(size);
    auto* metrics = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
    if (GetOutlineTextMetricsW(dc, size, metrics))
      family = reinterpret_cast<const wchar_t*>(buffer.data() + (UINT_PTR)metrics->otmpFamilyName);
  }
  WORD glyph = 0xFFFF;
  GetGlyphIndicesW(dc, L"\x660e", 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS);
  DWORD fileSize = GetFontData(dc, 0, 0, nullptr, 0);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  DeleteObject(font);
  return Ok(ToUtf8(face) + "\t" + std::to_string(charset) + "\t" + ToUtf8(family) + "\t" +
            (glyph != 0xFFFF ? "1" : "0") + "\t" +
            std::to_string(fileSize == GDI_ERROR ? 0 : fileSize));
}

// terminate <pid>: ends a process that would not close.
Reply TerminateCommand(const Args& args) {
  unsigned long long pid = 0;
  if (args.size() != 1 || !ParseNumber(args[0], pid)) return Fail("usage: terminate <pid>");
  HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, (DWORD)pid);
  if (!process) return Fail("no such process");
  BOOL done = TerminateProcess(process, 0xDEAD);
  CloseHandle(process);
  return done ? Ok() : Fail("TerminateProcess failed");
}

// clipboard-empty: a clipboard without any format, which X tools cannot make.
Reply ClipboardEmptyCommand(const Args&) {
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (OpenClipboard(nullptr)) {
      BOOL done = EmptyClipboard();
      CloseClipboard();
      return done ? Ok() : Fail("EmptyClipboard failed");
    }
    Sleep(20);
  }
  return Fail("the clipboard stays open");
}

// Opens the clipboard for reading, waiting while another program holds it.
bool OpenClipboardForReading() {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (OpenClipboard(nullptr)) return true;
    Sleep(10);
  }
  return false;
}

std::string Hex(const char* bytes, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(n * 2);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char b = (unsigned char)bytes[i];
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// clipboard-bytes: the CF_TEXT bytes up to their terminator, in hex (the reply escapes drop CR).
// clipboard-unicode: CF_UNICODETEXT as UTF-8, in hex; with a process code page other than 932
// it shows how the system converted the program's text.
Reply ClipboardTextCommand(UINT format) {
  if (!OpenClipboardForReading()) return Fail("the clipboard stays open");
  HANDLE data = GetClipboardData(format);
  const void* bytes = data ? GlobalLock(data) : nullptr;
  if (!bytes) {
    CloseClipboard();
    return Fail("no text on the clipboard");
  }
  const size_t size = GlobalSize(data);
  std::string text;
  if (format == CF_UNICODETEXT) {
    const wchar_t* w = (const wchar_t*)bytes;
    size_t n = 0;
    while (n < size / sizeof(wchar_t) && w[n]) ++n;
    text = ToUtf8(std::wstring(w, n));
  } else {
    const char* c = (const char*)bytes;
    size_t n = 0;
    while (n < size && c[n]) ++n;
    text.assign(c, n);
  }
  GlobalUnlock(data);
  CloseClipboard();
  return Ok(Hex(text.data(), text.size()));
}

// clipboard-digest <format>: the clipboard's data in a text format (1 CF_TEXT, 13 CF_UNICODETEXT)
// measured where it lies, for texts too large to carry back: "<bytes before the terminator>\t<block
// size>\t<CRC-32 of those bytes, as zlib computes it>\t<ms to get the data>". Asking makes a
// waiting owner render it.
Reply ClipboardDigestCommand(const Args& args) {
  unsigned long long format = 0;
  if (args.size() != 1 || !ParseNumber(args[0], format) || (format != CF_TEXT && format != CF_UNICODETEXT))
    return Fail("usage: clipboard-digest <1 | 13>");
  if (!OpenClipboardForReading()) return Fail("the clipboard stays open");
  const DWORD start = GetTickCount();
  HANDLE data = GetClipboardData((UINT)format);
  const DWORD got = GetTickCount() - start;
  const unsigned char* bytes = data ? (const unsigned char*)GlobalLock(data) : nullptr;
  if (!bytes) {
    CloseClipboard();
    return Fail("no text on the clipboard");
  }
  const size_t size = GlobalSize(data);
  size_t n = 0;
  if (format == CF_UNICODETEXT)
    while (n + 1 < size && (bytes[n] || bytes[n + 1])) n += 2;
  else
    while (n < size && bytes[n]) ++n;
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  GlobalUnlock(data);
  CloseClipboard();
  return Ok(Number(n) + "\t" + Number(size) + "\t" + Number(crc ^ 0xFFFFFFFFu) + "\t" + Number(got));
}

// clipboard-locale: the CF_LOCALE identifier on the clipboard, or "none".
Reply ClipboardLocaleCommand(const Args&) {
  if (!OpenClipboardForReading()) return Fail("the clipboard stays open");
  std::string answer = "none";
  HANDLE data = GetClipboardData(CF_LOCALE);
  if (const LCID* lcid = data ? (const LCID*)GlobalLock(data) : nullptr) {
    answer = Number(*lcid);
    GlobalUnlock(data);
  }
  CloseClipboard();
  return Ok(answer);
}

// clipboard-sequence: the clipboard's change counter.
Reply ClipboardSequenceCommand(const Args&) { return Ok(Number(GetClipboardSequenceNumber())); }

// clipboard-wait <sequence> <ms>: waits until the clipboard changed after `sequence` and its
// CF_TEXT can be read; "<ms to read>\t<block size>\t<ms to the change>".
Reply ClipboardWaitCommand(const Args& args) {
  unsigned long long sequence = 0, limit = 0;
  if (args.size() != 2 || !ParseNumber(args[0], sequence) || !ParseNumber(args[1], limit))
    return Fail("usage: clipboard-wait <sequence> <ms>");
  const DWORD start = GetTickCount();
  DWORD changed = 0; // ms until the sequence moved: the copy placed its formats
  bool seen = false;
  while (GetTickCount() - start < limit) {
    if (!seen && GetClipboardSequenceNumber() > sequence) {
      seen = true;
      changed = GetTickCount() - start;
    }
    if (seen && IsClipboardFormatAvailable(CF_TEXT) && OpenClipboard(nullptr)) {
      // Asking for the data makes an owner that renders on request make it now.
      HANDLE data = GetClipboardData(CF_TEXT);
      const size_t size = data ? GlobalSize(data) : 0;
      CloseClipboard();
      if (data)
        return Ok(Number(GetTickCount() - start) + "\t" + Number(size) + "\t" + Number(changed));
    }
    Sleep(1);
  }
  return Fail("no new text on the clipboard");
}

Reply Dispatch(const std::wstring& name, const Args& args) {
  if (name == L"ping") return Ok("pong");
  if (name == L"find-window") return FindWindowCommand(args);
  if (name == L"windows") return WindowsCommand(args, nullptr);
  if (name == L"dialogs") return WindowsCommand(args, L"#32770");
  if (name == L"children") return ChildrenCommand(args);
  if (name == L"status") return StatusCommand(args);
  if (name == L"load-state") return LoadStateCommand(args);
  if (name == L"title") return TitleCommand(args);
  if (name == L"combo-items") return ComboItemsCommand(args);
  if (name == L"listbox") return ListBoxCommand(args);
  if (name == L"listbox-item-height") return ListBoxItemHeightCommand(args);
  if (name == L"post") return PostCommand(args);
  if (name == L"command") return CommandCommand(args);
  if (name == L"click-button") return ClickButtonCommand(args);
  if (name == L"settext") return SetTextCommand(args);
  if (name == L"fill-file-dialog") return FillFileDialogCommand(args);
  if (name == L"client-rect") return ClientRectCommand(args);
  if (name == L"window-rect") return WindowRectCommand(args);
  if (name == L"view-rect") return ViewRectCommand(args);
  if (name == L"drop") return DropCommand(args);
  if (name == L"shortcut") return ShortcutCommand(args);
  if (name == L"acp") return AcpCommand(args);
  if (name == L"font-info") return FontInfoCommand(args);
  if (name == L"terminate") return TerminateCommand(args);
  if (name == L"clipboard-empty") return ClipboardEmptyCommand(args);
  if (name == L"clipboard-bytes") return ClipboardTextCommand(CF_TEXT);
  if (name == L"clipboard-unicode") return ClipboardTextCommand(CF_UNICODETEXT);
  if (name == L"clipboard-locale") return ClipboardLocaleCommand(args);
  if (name == L"clipboard-digest") return ClipboardDigestCommand(args);
  if (name == L"clipboard-sequence") return ClipboardSequenceCommand(args);
  if (name == L"clipboard-wait") return ClipboardWaitCommand(args);
  return Fail("unknown command: " + ToUtf8(name));
}

void WriteOut(HANDLE out, const std::string& text) {
  DWORD done = 0;
  if (!text.empty()) WriteFile(out, text.data(), (DWORD)text.size(), &done, nullptr);
}

std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c != '\r')
      out += c;
  }
  return out;
}

Args SplitFields(const std::wstring& line) {
  Args fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find(L'\t', start);
    fields.push_back(
        line.substr(start, tab == std::wstring::npos ? std::wstring::npos : tab - start));
    if (tab == std::wstring::npos) break;
    start = tab + 1;
  }
  return fields;
}

// serve: answers commands until standard input ends or "quit" arrives.
int Serve() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  std::string pending;
  char buffer[4096];
  for (;;) {
    size_t newline;
    while ((newline = pending.find('\n')) == std::string::npos) {
      DWORD got = 0;
      if (!ReadFile(in, buffer, sizeof buffer, &got, nullptr) || got == 0) return 0;
      pending.append(buffer, got);
    }
    std::string line = pending.substr(0, newline);
    pending.erase(0, newline + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    Args fields = SplitFields(FromCodePage(CP_UTF8, line));
    if (fields[0] == L"quit") return 0;
    Args args(fields.begin() + 1, fields.end());
    Reply reply = Dispatch(fields[0], args);
    WriteOut(out, (reply.ok ? "ok\t" : "err\t") + Escape(reply.text) + "\n");
  }
}

} // namespace

int main() {
  CoInitialize(nullptr);
  int count = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count);
  int code = 2;
  if (!argv || count < 2) {
    fprintf(stderr, "usage: SendaraDriver serve | <command> <argument>...\n");
  } else if (std::wstring(argv[1]) == L"serve") {
    code = Serve();
  } else {
    Args args(argv + 2, argv + count);
    Reply reply = Dispatch(argv[1], args);
    HANDLE out = GetStdHandle(reply.ok ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    WriteOut(out, reply.text + "\n");
    code = reply.ok ? 0 : 1;
  }
  LocalFree(argv);
  CoUninitialize();
  return code;
}
