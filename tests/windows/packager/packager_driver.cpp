/*
 * Drives a running packager.exe from the test process. Start launches it and polls for its
 * top-level dialog, which it finds by class and caption; the other methods use the dialog_ and
 * process_ it stores. Controls are read and set with cross-process messages sent with a timeout,
 * so a hung window cannot stall a test forever. Build, AwaitBox and FindBox poll for message boxes
 * owned by that dialog and answer them. TextsNotShownWhole measures each caption in the font of a
 * copy of the dialog made in this process from packager.exe's template.
 */
#include "packager_driver.h"

#include <commctrl.h>
#include <shlobj.h>
#include <string.h>

#include "harness.h"
#include "project_version.h"
#include "resource.h"

namespace packager_test {
namespace {

// kWindowWaitMs bounds the wait for the window, the process's end and the icon preview;
// kBuildWaitMs bounds a build and a packtool run.
constexpr DWORD kWindowWaitMs = 60000;
constexpr DWORD kBuildWaitMs = 120000;
// Every polling loop adds kPollMs per round instead of reading a clock, so a round whose messages
// take time makes the real wait longer than its bound.
constexpr DWORD kPollMs = 50;
constexpr DWORD kMessageWaitMs = 5000;
// The window's title names the version it was built as.
const wchar_t kCaption[] = L"Packager " PROJECT_VERSION_TEXT;

std::wstring WindowTextOf(HWND window) {
  // Text longer than the buffer is cut. The buffer is zeroed first, so a timed-out or failed
  // request gives an empty string.
  wchar_t text[4096] = {};
  // WM_GETTEXT is marshalled across processes; GetWindowText is not for controls.
  SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, kMessageWaitMs,
                      nullptr);
  return text;
}

bool IsDialogClass(HWND window) {
  wchar_t className[32] = {};
  GetClassNameW(window, className, 32);
  // The main dialog and message boxes both have this class; callers tell them apart by their
  // owner.
  return wcscmp(className, L"#32770") == 0;
}

// Only double quotes are escaped, with a backslash: say "hi" becomes "say \"hi\"". Backslashes are
// left as they are.
std::wstring Quote(const std::wstring& arg) {
  std::wstring quoted = L"\"";
  for (wchar_t c : arg) {
    if (c == L'"') quoted += L'\\';
    quoted += c;
  }
  return quoted + L"\"";
}

// packager.exe and packtool.exe are those beside the test, or those of the
// folder PACKAGER_TEST_PROGRAMS names (the unzipped download, say).
std::wstring ProgramPath(const char* name) {
  wchar_t folder[MAX_PATH] = {};
  // The call returns 0 when the variable is unset, or the size it needs when the value is too
  // long. In both cases the programs beside the test are used.
  DWORD length = GetEnvironmentVariableW(L"PACKAGER_TEST_PROGRAMS", folder, MAX_PATH);
  std::string programs = length > 0 && length < MAX_PATH ? harness::Utf8(folder) : harness::BinDir();
  return harness::Wide(harness::Join(programs, name));
}

}  // namespace

PackagerWindow::~PackagerWindow() {
  // Nothing to release unless Start created the process. A process still running is ended with
  // exit code 1 before both handles are closed.
  if (process_.hProcess == nullptr) return;
  if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(process_.hProcess, 1);
  CloseHandle(process_.hThread);
  CloseHandle(process_.hProcess);
}

bool PackagerWindow::Start(const std::wstring& argument, const std::wstring& program,
                           const std::wstring& currentDirectory) {
  std::wstring path = program.empty() ? ProgramPath("packager.exe") : program;
  // The quoted program path is the first token, as the started program expects its own name first.
  // CreateProcessW may write into the command line, so it gets a mutable buffer.
  std::wstring commandLine = Quote(path);
  if (!argument.empty()) commandLine += L" " + Quote(argument);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  if (!CreateProcessW(path.c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      currentDirectory.empty() ? nullptr : currentDirectory.c_str(), &startup, &process_)) {
    return false;
  }
  // The first visible, unowned dialog with the expected caption wins; owned windows such as
  // message boxes are passed over. If none appears in time, Start returns false and the process is
  // left for the destructor to end.
  for (DWORD waited = 0; waited < kWindowWaitMs; waited += kPollMs) {
    for (HWND window : harness::WindowsOfProcess(process_.dwProcessId)) {
      if (IsDialogClass(window) && IsWindowVisible(window) && GetWindow(window, GW_OWNER) == nullptr &&
          WindowTextOf(window) == kCaption) {
        dialog_ = window;
        return true;
      }
    }
    Sleep(kPollMs);
  }
  return false;
}

bool PackagerWindow::Close() {
  // Posted, so it does not wait for the window. The result is true only if the whole process ends
  // within kWindowWaitMs.
  PostMessageW(dialog_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
  return WaitForSingleObject(process_.hProcess, kWindowWaitMs) == WAIT_OBJECT_0;
}

void PackagerWindow::SetText(int id, const std::wstring& text) {
  SendMessageTimeoutW(GetDlgItem(dialog_, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()),
                      SMTO_ABORTIFHUNG, kMessageWaitMs, nullptr);
}

std::wstring PackagerWindow::Text(int id) { return WindowTextOf(GetDlgItem(dialog_, id)); }
std::wstring PackagerWindow::Text(HWND control) { return WindowTextOf(control); }

bool PackagerWindow::Checked(int id) {
  DWORD_PTR state = 0;
  // If the message times out, state stays 0 and the box reads as unchecked; an indeterminate box
  // also reads as unchecked.
  SendMessageTimeoutW(GetDlgItem(dialog_, id), BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, kMessageWaitMs, &state);
  return state == BST_CHECKED;
}

bool PackagerWindow::Enabled(int id) { return IsWindowEnabled(GetDlgItem(dialog_, id)) != FALSE; }

// Sent, not posted: it returns once the window has handled the click. Only
// for controls whose click opens no modal box.
void PackagerWindow::Click(int id) {
  SendMessageTimeoutW(GetDlgItem(dialog_, id), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, kMessageWaitMs, nullptr);
}

void PackagerWindow::PressKey(int id, WORD key) {
  HWND control = GetDlgItem(dialog_, id);
  // Sent, so the focus has moved before the posted key messages arrive. lParam TRUE makes wParam a
  // control handle rather than a direction.
  SendMessageTimeoutW(dialog_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(control), TRUE, SMTO_ABORTIFHUNG,
                      kMessageWaitMs, nullptr);
  PostMessageW(control, WM_KEYDOWN, key, 1);
  // The key-up lParam has a repeat count of 1, bit 30 for "was down" and bit 31 for a release.
  PostMessageW(control, WM_KEYUP, key, 1 | (1u << 30) | (1u << 31));
}

int PackagerWindow::PressAccessKey(wchar_t key, int expected) {
  // Bit 29 is the context code that marks Alt as held.
  const LPARAM kAltDown = 1 | (1 << 29);
  PostMessageW(dialog_, WM_SYSCHAR, key, kAltDown);
  int focused = 0;
  // The loop sleeps before each check, so the window gets at least one poll interval to handle the
  // key. It stops early once the focus is on expected; otherwise it returns whatever had the focus
  // last, or 0 when nothing had.
  for (DWORD waited = 0; waited < kMessageWaitMs && focused != expected; waited += kPollMs) {
    Sleep(kPollMs);
    focused = GetDlgCtrlID(FocusedControl());
  }
  return focused;
}

std::vector<std::wstring> PackagerWindow::ControlTexts() {
  std::vector<std::wstring> texts;
  for (HWND child = GetWindow(dialog_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    texts.push_back(WindowTextOf(child));
  }
  return texts;
}

bool PackagerWindow::HasEnded(DWORD timeoutMs) {
  return WaitForSingleObject(process_.hProcess, timeoutMs) == WAIT_OBJECT_0;
}

HWND PackagerWindow::FocusedControl() {
  // The focus is read from the process's first thread. If that thread has no focus window, or the
  // call fails, the zeroed info gives a null handle.
  GUITHREADINFO info = {};
  info.cbSize = sizeof info;
  GetGUIThreadInfo(process_.dwThreadId, &info);
  return info.hwndFocus;
}

void PackagerWindow::Apply(const WindowSettings& settings) {
  SetText(IDC_PROJECTOR, settings.projector);
  SetText(IDC_SONG, settings.song);
  // A play mode is chosen only when a song is given; without one, both play buttons are left
  // untouched.
  if (!settings.song.empty()) Click(settings.loop ? IDC_PLAY_LOOP : IDC_PLAY_ONCE);
  SetText(IDC_TITLE, settings.title);
  // The list position is the code page's index here, which assumes the combo box lists them in
  // this order: 1251 selects item 1. Any other code page leaves the selection as it was.
  static const int kCodePages[] = {1250, 1251, 1252};
  for (int i = 0; i < 3; ++i) {
    if (kCodePages[i] != settings.codePage) continue;
    SendMessageTimeoutW(GetDlgItem(dialog_, IDC_CODEPAGE), CB_SETCURSEL, i, 0, SMTO_ABORTIFHUNG, kMessageWaitMs,
                        nullptr);
  }
  Click(settings.placement == 0 ? IDC_CENTRE : settings.placement);
  SetText(IDC_X, settings.x);
  SetText(IDC_Y, settings.y);
  // The check box toggles on each click, so it is clicked only when its state differs. The radio
  // buttons above can be clicked unconditionally.
  if (Checked(IDC_MAXIMIZE) != settings.maximize) Click(IDC_MAXIMIZE);
  Click(settings.nine ? IDC_NINE : IDC_SIX);
  SetText(IDC_ICON_FILE, settings.icon);
  SetText(IDC_VERSION, settings.version);
  SetText(IDC_PRODUCT_NAME, settings.productName);
  SetText(IDC_COMPANY, settings.company);
  SetText(IDC_DESCRIPTION, settings.description);
  SetText(IDC_COPYRIGHT, settings.copyright);
  SetText(IDC_MAX_RUN, settings.maxRun);
  SetText(IDC_INCLUDE, settings.include);
  SetText(IDC_OUTPUT, settings.output);
}

// The block is left to the window: DragFinish frees what the shell would
// have allocated, and a block from VirtualAllocEx is merely refused there.
bool PackagerWindow::Drop(const std::wstring& path) {
  // The block is the header, then the UTF-16 path, then two zero characters: one ends the path and
  // one ends the list. For a 10-character path that is sizeof(DROPFILES) + 24 bytes.
  std::vector<char> block(sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t), 0);
  DROPFILES header = {};
  // pFiles is the offset of the file list from the block's start, right after the header; fWide
  // marks the names as UTF-16.
  header.pFiles = sizeof header;
  header.fWide = TRUE;
  memcpy(block.data(), &header, sizeof header);
  memcpy(block.data() + sizeof header, path.c_str(), path.size() * sizeof(wchar_t));
  // The block is copied into the packager's address space because WM_DROPFILES carries only a
  // handle that the receiving process reads itself.
  void* remote = VirtualAllocEx(process_.hProcess, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  if (remote == nullptr) return false;
  if (!WriteProcessMemory(process_.hProcess, remote, block.data(), block.size(), nullptr)) return false;
  return PostMessageW(dialog_, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0) != FALSE;
}

bool PackagerWindow::AwaitPreview() {
  // The preview is made a moment after the field stops changing; an icon
  // left from before counts only once that moment has passed.
  Sleep(1000);
  for (DWORD waited = 0; waited < kWindowWaitMs; waited += kPollMs) {
    DWORD_PTR icon = 0;
    SendMessageTimeoutW(GetDlgItem(dialog_, IDC_ICON_PREVIEW), STM_GETICON, 0, 0, SMTO_ABORTIFHUNG, kMessageWaitMs,
                        &icon);
    // The hint is checked before the icon, so an icon still shown from an earlier file does not
    // hide a failure.
    if (!Text(IDC_ICON_HINT).empty()) return false;
    if (icon != 0) return true;
    Sleep(kPollMs);
  }
  return false;
}

HWND PackagerWindow::FindBox() {
  for (HWND window : harness::WindowsOfProcess(process_.dwProcessId)) {
    // Only windows owned by the main dialog count, which leaves out the dialog itself and any
    // other top-level window of the process.
    if (window != dialog_ && IsDialogClass(window) && IsWindowVisible(window) &&
        GetWindow(window, GW_OWNER) == dialog_) {
      return window;
    }
  }
  return nullptr;
}

std::wstring PackagerWindow::AwaitBox(DWORD timeoutMs, int answer) {
  for (DWORD waited = 0; waited < timeoutMs; waited += kPollMs) {
    if (HWND box = FindBox()) {
      std::wstring text;
      // A box can be visible a moment before its text is set.
      for (DWORD settle = 0; settle < kMessageWaitMs && text.empty(); settle += kPollMs) {
        // The message box's text control has the id 0xFFFF.
        text = WindowTextOf(GetDlgItem(box, 0xFFFF));
        if (text.empty()) Sleep(kPollMs);
      }
      // The answer is posted, and the loop below waits up to kMessageWaitMs for the box to close.
      // Without that wait, the next poll could find the same box again.
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
      for (DWORD gone = 0; gone < kMessageWaitMs && IsWindow(box); gone += kPollMs) Sleep(kPollMs);
      return text;
    }
    Sleep(kPollMs);
  }
  return L"";
}

// Posted: a failed build shows a modal box before the click returns.
BuildOutcome PackagerWindow::Build(int button, int answer) {
  BuildOutcome outcome;
  // The status is cleared first so a "Wrote ..." line left from the previous build is not taken as
  // this build's end.
  SetText(IDC_STATUS, L"");
  PostMessageW(GetDlgItem(dialog_, button), BM_CLICK, 0, 0);
  for (DWORD waited = 0; waited < kBuildWaitMs; waited += kPollMs) {
    HWND box = FindBox();
    // Only the first box with a Yes button is treated as the question. It is answered with answer,
    // and the wait goes on; a later Yes/No box is handled as an ordinary box and answered with
    // IDOK.
    if (box != nullptr && GetDlgItem(box, IDYES) != nullptr && outcome.question.empty()) {
      LONG noStyle = GetWindowLongW(GetDlgItem(box, IDNO), GWL_STYLE);
      outcome.noIsDefault = (noStyle & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
      outcome.question = AwaitBox(kMessageWaitMs, answer);
      continue;
    }
    if (box != nullptr) {
      outcome.box = AwaitBox(kMessageWaitMs);
      outcome.status = Text(IDC_STATUS);
      outcome.ended = true;
      return outcome;
    }
    std::wstring status = Text(IDC_STATUS);
    // "Nothing was written." does not end the wait: the failure's box is still to come, and the
    // branch above reads it.
    if (status.rfind(L"Wrote ", 0) == 0 || status == L"Nothing was written.") {
      // A failure's box follows its status line.
      if (status != L"Nothing was written.") {
        outcome.status = status;
        outcome.ended = true;
        return outcome;
      }
    } else if (!status.empty() && status.rfind(L"Building ", 0) != 0) {
      outcome.status = status;  // the build was refused at a field
      outcome.ended = true;
      return outcome;
    }
    Sleep(kPollMs);
  }
  // Reached only on timeout, with ended still false.
  return outcome;
}

int PackagerWindow::Progress() {
  DWORD_PTR position = 0;
  SendMessageTimeoutW(GetDlgItem(dialog_, IDC_PROGRESS), PBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, kMessageWaitMs,
                      &position);
  // Full is 1000, empty is 0. A timed-out message also reads as 0.
  return static_cast<int>(position);
}

namespace {

// The dialog made from packager.exe's own template in this process, for its
// font: a font of another process cannot be selected here.
class TemplateFont {
 public:
  TemplateFont() {
    // The template holds a progress bar, and CreateDialogParamW fails if one of its control
    // classes is not registered in this process.
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&classes);
    module_ = LoadLibraryExW(ProgramPath("packager.exe").c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    // The dialog procedure handles nothing, so the dialog manager does all the work. If the module
    // or the dialog cannot be made, probe_ stays null and Font() gives null.
    probe_ = CreateDialogParamW(module_, MAKEINTRESOURCEW(IDD_PACKAGER), nullptr, Ignore, 0);
  }
  ~TemplateFont() {
    if (probe_ != nullptr) DestroyWindow(probe_);
    if (module_ != nullptr) FreeLibrary(module_);
  }
  HFONT Font() const { return reinterpret_cast<HFONT>(SendMessageW(probe_, WM_GETFONT, 0, 0)); }

 private:
  static INT_PTR CALLBACK Ignore(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
  HMODULE module_ = nullptr;
  HWND probe_ = nullptr;
};

// As a static control draws its text (user32's static control: DrawText
// with these flags), or a button its caption on one line.
UINT DrawFlags(const wchar_t* className, LONG style) {
  // Buttons are measured on one line. Statics wrap at word breaks, and copy the prefix and
  // edit-control styles that change how the text is laid out.
  if (_wcsicmp(className, L"Static") != 0) return DT_SINGLELINE;
  UINT flags = DT_EXPANDTABS | DT_WORDBREAK;
  if (style & SS_NOPREFIX) flags |= DT_NOPREFIX;
  if (style & SS_EDITCONTROL) flags |= DT_EDITCONTROL;
  return flags;
}

// The room a caption leaves beside a radio button's or check box's mark and
// inside a push button's edges.
int CaptionRoom(const wchar_t* className, LONG style, int width) {
  if (_wcsicmp(className, L"Button") != 0) return width;
  LONG kind = style & BS_TYPEMASK;
  if (kind == BS_AUTORADIOBUTTON || kind == BS_RADIOBUTTON || kind == BS_AUTOCHECKBOX || kind == BS_CHECKBOX) {
    // For example, a width of 100 with a 13-pixel check mark and 2-pixel edges leaves 100 - 13 - 4
    // = 83. Other buttons, group boxes included, lose four edges; controls that are not buttons
    // keep their full width.
    return width - GetSystemMetrics(SM_CXMENUCHECK) - 2 * GetSystemMetrics(SM_CXEDGE);
  }
  return width - 4 * GetSystemMetrics(SM_CXEDGE);
}

}  // namespace

std::vector<std::wstring> PackagerWindow::TextsNotShownWhole() {
  std::vector<std::wstring> cut;
  TemplateFont font;
  // A one-item list is returned, so a caller expecting an empty list fails with the reason.
  if (font.Font() == nullptr) return {L"the dialog's template gave no font"};
  HDC dc = GetDC(nullptr);
  HGDIOBJ before = SelectObject(dc, font.Font());
  RECT client;
  GetClientRect(dialog_, &client);
  // The client rectangle is turned into screen coordinates so it can be compared with the
  // children's window rectangles, which are in screen coordinates.
  MapWindowPoints(dialog_, nullptr, reinterpret_cast<POINT*>(&client), 2);
  for (HWND child = GetWindow(dialog_, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    LONG style = GetWindowLongW(child, GWL_STYLE);
    RECT rect;
    GetWindowRect(child, &rect);
    std::wstring text = WindowTextOf(child);
    std::wstring name = L"control " + std::to_wstring(GetDlgCtrlID(child)) + L" '" + text + L"'";
    if (rect.left < client.left || rect.top < client.top || rect.right > client.right || rect.bottom > client.bottom) {
      cut.push_back(name + L" lies outside the window");
    }
    // Statics count only for the text types up to SS_RIGHT (left, centred, right); every button
    // counts.
    bool drawsText = _wcsicmp(className, L"Static") == 0 ? (style & SS_TYPEMASK) <= SS_RIGHT
                                                         : _wcsicmp(className, L"Button") == 0;
    if (!drawsText || text.empty()) continue;
    RECT inside;
    GetClientRect(child, &inside);
    int room = CaptionRoom(className, style, inside.right);
    RECT needed = {0, 0, room, 0};
    // With DT_CALCRECT, a wrapping static keeps the width room and grows in height, while
    // single-line text sets the width it needs. A text is reported when either dimension exceeds
    // what the control offers.
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, DrawFlags(className, style) | DT_CALCRECT);
    if (needed.right > room || needed.bottom > inside.bottom) {
      cut.push_back(name + L" needs " + std::to_wstring(needed.right) + L"x" + std::to_wstring(needed.bottom) +
                    L", has " + std::to_wstring(room) + L"x" + std::to_wstring(inside.bottom));
    }
  }
  // The font is deselected before the screen's DC is released; the probe dialog owning it is
  // destroyed when font leaves scope.
  SelectObject(dc, before);
  ReleaseDC(nullptr, dc);
  return cut;
}

harness::RunResult RunPacktool(const std::vector<std::wstring>& args) {
  harness::RunOptions options;
  // Arguments go to the harness as UTF-8. kBuildWaitMs bounds the whole run, and stdout and stderr
  // come back in the result.
  for (const std::wstring& arg : args) options.arguments.push_back(harness::Utf8(arg));
  options.timeoutMs = kBuildWaitMs;
  options.captureOutput = true;
  options.answerOnlyNewProcesses = true;  // the packager's own window is a dialog too
  return harness::RunAndAnswer(harness::Utf8(ProgramPath("packtool.exe")), options);
}

}  // namespace packager_test
