// Drives a running packager.exe from another process, as a person would:
// texts typed into its fields, buttons clicked, radio buttons chosen, and
// its message boxes read and confirmed.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

#include "harness.h"

namespace packager_test {

// What a person sets in the window; every control is set, so one window can
// serve many builds in turn.
struct WindowSettings {
  std::wstring projector;
  std::wstring song;
  bool loop = false;
  std::wstring title;
  int codePage = 1252;
  int placement = 0;  // the radio button's id: IDC_CENTRE, IDC_AT or IDC_KEEP; 0 is IDC_CENTRE
  std::wstring x;
  std::wstring y;
  bool maximize = false;
  bool nine = false;
  std::wstring icon;
  std::wstring output;
  std::wstring version;
  std::wstring productName;
  std::wstring company;
  std::wstring description;
  std::wstring copyright;
  std::wstring maxRun;
  std::wstring include;
};

struct BuildOutcome {
  bool ended = false;
  std::wstring status;  // the status line once the build has ended
  std::wstring box;     // the message box's text, when one was shown
  std::wstring question;  // the Yes/No question asked before the build, when one was
  bool noIsDefault = false;  // the question's default button, which Enter presses, is No
};

class PackagerWindow {
 public:
  PackagerWindow() = default;
  PackagerWindow(const PackagerWindow&) = delete;
  PackagerWindow& operator=(const PackagerWindow&) = delete;
  ~PackagerWindow();

  // Starts packager.exe, with `argument` on its command line when given,
  // and waits for its window. `program` names another copy of it, and
  // `currentDirectory` another current folder than the test's.
  bool Start(const std::wstring& argument = L"", const std::wstring& program = L"",
             const std::wstring& currentDirectory = L"");
  // Closes the window with Escape's command and waits for the process.
  bool Close();

  void Apply(const WindowSettings& settings);
  void SetText(int id, const std::wstring& text);
  std::wstring Text(int id);
  std::wstring Text(HWND control);
  bool Checked(int id);
  bool Enabled(int id);
  void Click(int id);
  // A key pressed while `id` has the focus, through the window's own message
  // loop, where the dialog manager turns Enter and Escape into its buttons.
  void PressKey(int id, WORD key);
  // An access key pressed with Alt, through the window's own message loop,
  // where the dialog manager looks it up; the control that has the focus
  // once it has been handled (posted, it is handled after any message sent).
  int PressAccessKey(wchar_t key, int expected);
  // The texts of every control of the dialog, in tab order.
  std::vector<std::wstring> ControlTexts();
  bool HasEnded(DWORD timeoutMs);
  HWND FocusedControl();
  // Waits until the icon preview has followed the icon field: true when it
  // shows a picture, false when its hint tells why not.
  bool AwaitPreview();
  // Clicks a build button and waits until the status line says the build
  // has ended or a message box appears, which is read and confirmed. A
  // question (Yes and No) is read and given `answer`, and the wait goes on.
  BuildOutcome Build(int button = IDOK, int answer = IDNO);
  // The progress bar's position, in thousandths.
  int Progress();
  // Every control whose text does not fit its rectangle, or that lies
  // outside the window: its id, text and the size its text needs, measured
  // as the control draws it in the dialog's own font. Empty when every word
  // is shown.
  std::vector<std::wstring> TextsNotShownWhole();
  HWND Dialog() const { return dialog_; }
  // Drops the file on the window as the shell does: WM_DROPFILES with a
  // DROPFILES block in the window's own process.
  bool Drop(const std::wstring& path);
  // A message box shown without a build (a file that cannot be loaded).
  std::wstring AwaitBox(DWORD timeoutMs, int answer = IDOK);

 private:
  HWND FindBox();

  PROCESS_INFORMATION process_ = {};
  HWND dialog_ = nullptr;
};

// Runs packtool.exe, the copy beside packager.exe, with these arguments, and
// collects its exit status and what it printed on stdout and stderr.
harness::RunResult RunPacktool(const std::vector<std::wstring>& args);

// UTF-8 and UTF-16, as the harness converts them.
using harness::Utf8;
using harness::Wide;

}  // namespace packager_test
