/*
 * Drives the packager's modal dialog: it reads and writes the form's controls, checks the fields
 * before a build, and starts the build on a worker thread whose progress and end arrive as posted
 * messages. A DialogState lives on RunPackagerDialog's stack and DialogProc reaches it through
 * DWLP_USER, then dispatches to the handlers. Dropped or browsed files go through LoadFile, which
 * routes each by kind to a field or unpacks a package back into the form. Hints and the status
 * line grow with their text through Relayout, which starts each time from the places recorded at
 * initialisation. Closing during a build waits for BuildEnded.
 */
#include "dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>

#include "build_job.h"
#include "build_package.h"
#include "codepage.h"
#include "embedded_images.h"
#include "form.h"
#include "grow_layout.h"
#include "icon_preview.h"
#include "options.h"
#include "project_version.h"
#include "resource.h"
#include "song_format.h"
#include "wide_text.h"

namespace packager {
namespace {

using packaging::Utf8;
using packaging::Wide;

const wchar_t kCaption[] = L"Packager";
// The window says which version it is; its message boxes keep the plain caption.
const wchar_t kWindowTitle[] = L"Packager " PROJECT_VERSION_TEXT;
// DialogProc paints every static in kHints with this colour.
const COLORREF kHintColour = RGB(192, 0, 0);
const char kRefusedStatus[] = "Not built: see the field marked in red.";
// How the hints and the status line draw their text (SS_LEFT with
// SS_EDITCONTROL and SS_NOPREFIX), so that their height is measured alike:
// words wrap, and a word longer than the line (a path) is broken too.
const UINT kWrappedText = DT_LEFT | DT_EXPANDTABS | DT_WORDBREAK | DT_EDITCONTROL | DT_NOPREFIX;
// The run limit's words are a few characters; a refusal quotes them.
const WPARAM kLongestMaxRun = 16;

// Links a checked field to the control that takes focus and to the static that shows its message.
// Several version fields share one hint.
struct FieldControls {
  Field field;
  int input;
  int hint;
};
// ShowProblem searches this table by field. A position problem focuses the X box.
const FieldControls kFields[] = {{Field::kProjector, IDC_PROJECTOR, IDC_PROJECTOR_HINT},
                                 {Field::kSong, IDC_SONG, IDC_SONG_HINT},
                                 {Field::kTitle, IDC_TITLE, IDC_TITLE_HINT},
                                 {Field::kPosition, IDC_X, IDC_POSITION_HINT},
                                 {Field::kVersion, IDC_VERSION, IDC_VERSION_HINT},
                                 {Field::kProductName, IDC_PRODUCT_NAME, IDC_VERSION_HINT},
                                 {Field::kCompany, IDC_COMPANY, IDC_VERSION_HINT},
                                 {Field::kDescription, IDC_DESCRIPTION, IDC_VERSION_HINT},
                                 {Field::kCopyright, IDC_COPYRIGHT, IDC_VERSION_HINT},
                                 {Field::kMaxRun, IDC_MAX_RUN, IDC_MAX_RUN_HINT},
                                 {Field::kInclude, IDC_INCLUDE, IDC_INCLUDE_HINT},
                                 {Field::kOutput, IDC_OUTPUT, IDC_OUTPUT_HINT}};
// Every red static, including the icon hint, which has no field here. ClearHints empties only the
// hints in kFields, so the icon hint keeps the preview's message.
const int kHints[] = {IDC_PROJECTOR_HINT, IDC_SONG_HINT, IDC_TITLE_HINT, IDC_POSITION_HINT, IDC_ICON_HINT,
                      IDC_VERSION_HINT, IDC_MAX_RUN_HINT, IDC_INCLUDE_HINT, IDC_OUTPUT_HINT};

// The preview follows the icon field once typing pauses, not at every key.
const UINT_PTR kPreviewTimer = 1;
// Each EN_CHANGE calls SetTimer again with the same id, which restarts the wait, so the preview
// renders 300 ms after the last keystroke.
const UINT kPreviewDelayMs = 300;

// A control where the template put it, in the dialog's client coordinates.
struct PlacedControl {
  HWND window;
  // Recorded once. Relayout always positions from this rectangle, never from where the control is
  // now.
  RECT base;
  bool grows;  // a hint or the status line
};

// What the dialog keeps between messages.
struct DialogState {
  HWND dialog = nullptr;
  // A path given at start-up, loaded at the end of InitDialog.
  std::wstring fileToLoad;
  // OfferOutput replaces the output field only while it is empty or still equals this. An output
  // typed by hand therefore survives later projector changes.
  std::string proposedOutput;  // the output as proposed, replaced when the projector changes
  // The worker thread writes into this job, so it must outlive the thread. It lives as long as the
  // state on RunPackagerDialog's stack.
  BuildJob job;
  bool building = false;
  // Set for each build. BuildEnded starts the output only when this is set and the build
  // succeeded.
  bool runWhenBuilt = false;
  // Set when Close is pressed during a build. BuildEnded then ends the dialog instead of
  // reporting.
  bool closeWhenBuilt = false;
  std::wstring unpackRoot;  // folders of dropped packages' files, removed at the end
  // Numbers each unpack subfolder, so no two dropped files share one.
  int unpackCount = 0;
  // Handed to the preview static. It is destroyed when replaced, and once more after the dialog
  // ends.
  HICON preview = nullptr;
  std::vector<PlacedControl> placed;
  // The whole window's size at initialisation; Relayout adds the total growth to cy.
  SIZE baseSize = {};
  // The output the author has already agreed to replace: chosen in the
  // Save As box, which asked, or written by this window's last build.
  std::string confirmedOutput;
};

// Returns null until WM_INITDIALOG stores the pointer; Relayout tolerates that.
DialogState* StateOf(HWND dialog) { return reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER)); }

std::wstring WindowText(HWND control) {
  // The +1 leaves room for the terminator that GetWindowTextW writes. The resize then keeps only
  // the characters actually copied.
  std::wstring text(static_cast<size_t>(GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(control, &text[0], static_cast<int>(text.size()))));
  return text;
}

std::wstring ControlText(HWND dialog, int id) { return WindowText(GetDlgItem(dialog, id)); }

std::string ControlUtf8(HWND dialog, int id) { return Utf8(ControlText(dialog, id)); }
void SetControlUtf8(HWND dialog, int id, const std::string& text) { SetDlgItemTextW(dialog, id, Wide(text).c_str()); }
bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

void ShowMessage(HWND dialog, const std::string& text) {
  MessageBoxW(dialog, Wide(text).c_str(), kCaption, MB_OK | MB_ICONERROR);
}

// The list holds the supported code pages in their own order, so an index
// of the list is an index of SupportedCodePages().
int ChosenCodePage(HWND dialog) {
  std::vector<packaging::CodePageName> pages = packaging::SupportedCodePages();
  LRESULT index = SendDlgItemMessageW(dialog, IDC_CODEPAGE, CB_GETCURSEL, 0, 0);
  // CB_GETCURSEL returns CB_ERR (-1) when nothing is selected; that case falls back to the default
  // code page.
  bool listed = index >= 0 && static_cast<size_t>(index) < pages.size();
  return listed ? pages[static_cast<size_t>(index)].number : packaging::kDefaultCodePage;
}

void ChooseCodePage(HWND dialog, int codePage) {
  std::vector<packaging::CodePageName> pages = packaging::SupportedCodePages();
  for (size_t i = 0; i < pages.size(); ++i) {
    // A number that is not listed selects nothing, and the list keeps its previous selection.
    if (pages[i].number == codePage) SendDlgItemMessageW(dialog, IDC_CODEPAGE, CB_SETCURSEL, i, 0);
  }
}

Form ReadForm(HWND dialog) {
  Form form;
  form.projector = ControlUtf8(dialog, IDC_PROJECTOR);
  form.song = ControlUtf8(dialog, IDC_SONG);
  form.loop = Checked(dialog, IDC_PLAY_LOOP);
  form.title = ControlUtf8(dialog, IDC_TITLE);
  form.codePage = ChosenCodePage(dialog);
  // The placement radios are read in this order: At first, then Keep, otherwise Centre.
  form.placement = Checked(dialog, IDC_AT) ? Placement::kAt : Checked(dialog, IDC_KEEP) ? Placement::kKeep
                                                                                       : Placement::kCentre;
  form.x = ControlUtf8(dialog, IDC_X);
  form.y = ControlUtf8(dialog, IDC_Y);
  form.maximize = Checked(dialog, IDC_MAXIMIZE);
  form.variant = Checked(dialog, IDC_NINE) ? core::Variant::kNine : core::Variant::kSix;
  form.icon = ControlUtf8(dialog, IDC_ICON_FILE);
  form.version.version = ControlUtf8(dialog, IDC_VERSION);
  form.version.productName = ControlUtf8(dialog, IDC_PRODUCT_NAME);
  form.version.company = ControlUtf8(dialog, IDC_COMPANY);
  form.version.description = ControlUtf8(dialog, IDC_DESCRIPTION);
  form.version.copyright = ControlUtf8(dialog, IDC_COPYRIGHT);
  form.maxRun = ControlUtf8(dialog, IDC_MAX_RUN);
  form.include = ControlUtf8(dialog, IDC_INCLUDE);
  form.output = ControlUtf8(dialog, IDC_OUTPUT);
  return form;
}

void UpdateEnabledControls(HWND dialog, bool building) {
  // The play-once and loop choices only matter with a song. The position boxes only apply to the
  // At placement.
  bool hasSong = GetWindowTextLengthW(GetDlgItem(dialog, IDC_SONG)) > 0;
  EnableWindow(GetDlgItem(dialog, IDC_PLAY_ONCE), hasSong);
  EnableWindow(GetDlgItem(dialog, IDC_PLAY_LOOP), hasSong);
  bool at = Checked(dialog, IDC_AT);
  for (int id : {IDC_X, IDC_Y, IDC_X_LABEL, IDC_Y_LABEL}) EnableWindow(GetDlgItem(dialog, id), at);
  // Both build buttons stay disabled while a build runs, so a second build cannot start from them.
  EnableWindow(GetDlgItem(dialog, IDC_BUILD), !building);
  EnableWindow(GetDlgItem(dialog, IDC_BUILD_RUN), !building);
}

void WriteForm(HWND dialog, const Form& form) {
  SetControlUtf8(dialog, IDC_PROJECTOR, form.projector);
  SetControlUtf8(dialog, IDC_SONG, form.song);
  // CheckRadioButton checks the given button and clears every other button whose ID lies between
  // the first and last IDs given.
  CheckRadioButton(dialog, IDC_PLAY_ONCE, IDC_PLAY_LOOP, form.loop ? IDC_PLAY_LOOP : IDC_PLAY_ONCE);
  SetControlUtf8(dialog, IDC_TITLE, form.title);
  ChooseCodePage(dialog, form.codePage);
  int placement = form.placement == Placement::kAt ? IDC_AT : form.placement == Placement::kKeep ? IDC_KEEP
                                                                                                 : IDC_CENTRE;
  CheckRadioButton(dialog, IDC_CENTRE, IDC_KEEP, placement);
  SetControlUtf8(dialog, IDC_X, form.x);
  SetControlUtf8(dialog, IDC_Y, form.y);
  CheckDlgButton(dialog, IDC_MAXIMIZE, form.maximize ? BST_CHECKED : BST_UNCHECKED);
  CheckRadioButton(dialog, IDC_SIX, IDC_NINE, form.variant == core::Variant::kNine ? IDC_NINE : IDC_SIX);
  SetControlUtf8(dialog, IDC_ICON_FILE, form.icon);
  SetControlUtf8(dialog, IDC_VERSION, form.version.version);
  SetControlUtf8(dialog, IDC_PRODUCT_NAME, form.version.productName);
  SetControlUtf8(dialog, IDC_COMPANY, form.version.company);
  SetControlUtf8(dialog, IDC_DESCRIPTION, form.version.description);
  SetControlUtf8(dialog, IDC_COPYRIGHT, form.version.copyright);
  SetControlUtf8(dialog, IDC_MAX_RUN, form.maxRun);
  SetControlUtf8(dialog, IDC_INCLUDE, form.include);
  SetControlUtf8(dialog, IDC_OUTPUT, form.output);
}

bool IsGrowing(int id) {
  // A control grows when it is the status line or any control listed in kHints.
  return id == IDC_STATUS || std::find(std::begin(kHints), std::end(kHints), id) != std::end(kHints);
}

// The template's places, taken once: every layout starts from them again,
// so the window shrinks back when a long message is replaced by a short one.
void RecordLayout(DialogState* state) {
  // Walks every child of the dialog, in z-order.
  for (HWND child = GetWindow(state->dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    RECT rect;
    GetWindowRect(child, &rect);
    // Converts the screen rectangle to client coordinates, treating the RECT as two POINTs.
    MapWindowPoints(nullptr, state->dialog, reinterpret_cast<POINT*>(&rect), 2);
    state->placed.push_back({child, rect, IsGrowing(GetDlgCtrlID(child))});
  }
  RECT window;
  GetWindowRect(state->dialog, &window);
  // This is the outer size including the frame, so added growth lengthens the whole window.
  state->baseSize = {window.right - window.left, window.bottom - window.top};
}

int NeededHeight(HWND control, int width) {
  std::wstring text = WindowText(control);
  // Empty text needs no height. Its extra then comes out as 0, and the control keeps its template
  // height.
  if (text.empty()) return 0;
  HDC dc = GetDC(control);
  // The control's own font is selected so that the measurement matches how the text is drawn; the
  // old font is restored before the DC is released.
  HGDIOBJ font = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT rect = {0, 0, width, 0};
  // DT_CALCRECT only measures: bottom becomes the wrapped text's height at this width. For
  // example, three lines of 13 pixels give 39.
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, kWrappedText | DT_CALCRECT);
  SelectObject(dc, font);
  ReleaseDC(control, dc);
  return rect.bottom;
}

// A window grown past the bottom of the screen moves up, as far as its top.
void KeepOnScreen(HWND dialog) {
  MONITORINFO monitor = {};
  monitor.cbSize = sizeof monitor;
  RECT window;
  if (!GetWindowRect(dialog, &window) ||
      !GetMonitorInfoW(MonitorFromWindow(dialog, MONITOR_DEFAULTTONEAREST), &monitor)) {
    return;
  }
  // The move is the smaller of two amounts: how far the bottom passes the work area, and how far
  // the top lies below the work area's top. For example, 60 past and 40 below moves the window up
  // 40, so its top meets the work area's top. A window already at the top gets 0 and stays put.
  LONG over = std::min(window.bottom - monitor.rcWork.bottom, window.top - monitor.rcWork.top);
  if (over > 0) SetWindowPos(dialog, nullptr, window.left, window.top - over, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Each hint and the status line as tall as its text needs, what lies below
// them moved down, and the window as much taller.
void Relayout(HWND dialog) {
  DialogState* state = StateOf(dialog);
  // A minimised window is laid out again when it is restored (WM_SIZE).
  if (state == nullptr || state->placed.empty() || IsIconic(dialog)) return;
  std::vector<Band> bands;
  std::vector<int> extra;
  int grown = 0;
  for (const PlacedControl& control : state->placed) {
    int height = control.base.bottom - control.base.top;
    // Only growing controls are measured, at their template width.
    int needed = control.grows ? NeededHeight(control.window, control.base.right - control.base.left) : 0;
    bands.push_back({control.base.top, control.base.bottom});
    // Growth is never negative. A text needing 40 pixels in a 26-pixel hint gives 14.
    extra.push_back(std::max(0, needed - height));
    grown += extra.back();
  }
  // ShiftsDown turns each control's band and growth into how far that control moves down, index
  // for index with placed.
  std::vector<int> shifts = ShiftsDown(bands, extra);
  for (size_t i = 0; i < state->placed.size(); ++i) {
    const RECT& base = state->placed[i].base;
    SetWindowPos(state->placed[i].window, nullptr, base.left, base.top + shifts[i], base.right - base.left,
                 base.bottom - base.top + extra[i], SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT window;
  GetWindowRect(dialog, &window);
  // The window is resized only when its height differs. The screen is then checked only after a
  // real change.
  if (window.bottom - window.top != state->baseSize.cy + grown) {
    SetWindowPos(dialog, nullptr, 0, 0, state->baseSize.cx, state->baseSize.cy + grown,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    KeepOnScreen(dialog);
  }
  // Erases the whole client area, so text left where controls used to stand is painted over.
  InvalidateRect(dialog, nullptr, TRUE);
}

void ClearHints(HWND dialog) {
  // Only the field hints are emptied; the icon hint is left as it is.
  for (const FieldControls& field : kFields) SetDlgItemTextW(dialog, field.hint, L"");
  Relayout(dialog);
}

// The result's 32x32 image, or the reason there is none under the field:
// packtool's own line, which a build with this icon would fail with too.
void UpdatePreview(DialogState* state) {
  HWND dialog = state->dialog;
  // Stops any pending tick, so an update made directly is not repeated by the timer.
  KillTimer(dialog, kPreviewTimer);
  Form form = ReadForm(dialog);
  std::vector<uint8_t> image;
  std::string error;
  HICON icon = nullptr;
  if (RenderIconPreview(form.icon, packaging::EmbeddedImages(), form.variant, &image, &error)) {
    // TRUE asks for an icon rather than a cursor. 0x00030000 is the resource format version this
    // call expects.
    icon = CreateIconFromResourceEx(image.data(), static_cast<DWORD>(image.size()), TRUE, 0x00030000, kPreviewSide,
                                    kPreviewSide, LR_DEFAULTCOLOR);
    // GetLastError is read right after the failing call, before anything else can change it.
    if (icon == nullptr) error = "the preview cannot be shown (system error " + std::to_string(GetLastError()) + ")";
  }
  // An empty error clears the hint.
  SetControlUtf8(dialog, IDC_ICON_HINT, error);
  Relayout(dialog);
  // The new icon is shown before the old one is destroyed, so the static never holds a destroyed
  // handle.
  SendDlgItemMessageW(dialog, IDC_ICON_PREVIEW, STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  if (state->preview != nullptr) DestroyIcon(state->preview);
  state->preview = icon;
}

void ShowProblem(HWND dialog, const FieldProblem& problem) {
  for (const FieldControls& field : kFields) {
    // Each field appears once in kFields, so only one entry matches.
    if (field.field != problem.field) continue;
    SetControlUtf8(dialog, field.hint, problem.message);
    HWND input = GetDlgItem(dialog, field.input);
    // WM_NEXTDLGCTL with TRUE moves focus to this control and keeps the default button right.
    // EM_SETSEL 0, -1 then selects all of its text.
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(input), TRUE);
    SendMessageW(input, EM_SETSEL, 0, -1);
  }
  // The layout is redone after the text is set, so the hint is measured with its message.
  Relayout(dialog);
  MessageBeep(MB_ICONWARNING);
}

void SetStatus(HWND dialog, const std::string& text) {
  SetControlUtf8(dialog, IDC_STATUS, text);
  Relayout(dialog);
}

void ResetProgress(HWND dialog) { SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETPOS, 0, 0); }

// Windows' own question before a file is replaced, with No as the default.
// A folder of that name is left to the build, which refuses it.
bool MayReplace(DialogState* state, const std::string& output) {
  DWORD attributes = GetFileAttributesW(Wide(output).c_str());
  bool file = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  // Nothing is asked for a missing path, for a folder, or for the output already confirmed.
  if (!file || output == state->confirmedOutput) return true;
  std::string question = output + " already exists.\nDo you want to replace it?";
  // MB_DEFBUTTON2 makes No the default, so pressing Enter keeps the file.
  int answer = MessageBoxW(state->dialog, Wide(question).c_str(), kCaption, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
  return answer == IDYES;
}

std::string FolderOf(const std::string& path) {
  // Both separators are accepted. "C:\a\b.exe" gives "C:\a". A bare name gives an empty string,
  // and the process then starts in this program's current folder.
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// The packaged file is started from its own folder, where an "fscommand"
// folder beside it would be found, as when the author double-clicks it.
void StartPackagedFile(HWND dialog, const std::string& path) {
  // The quotes keep a path with spaces as one argument. CreateProcessW may write into the command
  // line, hence the mutable buffer.
  std::wstring commandLine = L"\"" + Wide(path) + L"\"";
  std::wstring folder = Wide(FolderOf(path));
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(Wide(path).c_str(), &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    ShowMessage(dialog, "cannot start '" + path + "' (system error " + std::to_string(GetLastError()) + ")");
    return;
  }
  // Both handles are closed at once; the started program is not waited for.
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

void StartBuilding(DialogState* state, bool runWhenBuilt) {
  HWND dialog = state->dialog;
  if (state->building) return;
  ClearHints(dialog);
  Form form = ReadForm(dialog);
  // Checks run in order: the form, the projector, the song, then the include folder. The first
  // problem found is shown.
  FieldProblem problem = CheckForm(form);
  // The projector is checked only when the form passes. Its result is kept because its message is
  // shown even when it raises no problem.
  FieldProblem projector = problem.field == Field::kNone ? CheckProjector(form.projector) : FieldProblem();
  // A projector problem wins; the song is checked only when the projector passes.
  if (problem.field == Field::kNone) problem = projector.field != Field::kNone ? projector : CheckSong(form.song);
  if (problem.field == Field::kNone) problem = CheckInclude(form.include);
  if (problem.field != Field::kNone) {
    ResetProgress(dialog);
    ShowProblem(dialog, problem);
    SetStatus(dialog, kRefusedStatus);
    return;
  }
  // A projector that passes can still carry a message; it is shown as the projector's hint.
  SetControlUtf8(dialog, IDC_PROJECTOR_HINT, projector.message);
  std::string error;
  // Cleared first, so no value from the previous build carries into this one.
  state->job.options = packaging::BuildOptions();
  // The form becomes arguments for ParseBuildOptions, so the build gets options as parsed from a
  // command line. A parse failure writes nothing.
  if (!command_line::ParseBuildOptions(BuildArguments(form), &state->job.options, &error)) {
    ResetProgress(dialog);
    SetStatus(dialog, "Nothing was written.");
    ShowMessage(dialog, error);
    return;
  }
  // The question comes only after every check has passed, so a form that would be refused never
  // asks.
  if (!MayReplace(state, form.output)) {
    ResetProgress(dialog);
    SendMessageW(dialog, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(GetDlgItem(dialog, IDC_OUTPUT)), TRUE);
    SetStatus(dialog, "Not built: " + form.output + " was kept as it is.");
    return;
  }
  state->job.window = dialog;
  state->job.error.clear();
  state->job.written = 0;
  state->runWhenBuilt = runWhenBuilt;
  ResetProgress(dialog);
  SetStatus(dialog, "Building " + form.output + "...");
  // If the thread cannot start, building stays false and the build buttons stay enabled.
  if (!StartBuild(&state->job)) {
    ShowMessage(dialog, "cannot start the build (system error " + std::to_string(GetLastError()) + ")");
    return;
  }
  // Set only once the thread exists; BuildEnded clears it.
  state->building = true;
  UpdateEnabledControls(dialog, true);
}

void BuildEnded(DialogState* state) {
  HWND dialog = state->dialog;
  // FinishBuild waits for the thread, which posted this message as its last step, then closes the
  // thread's handle. This comes before the job's results are read or the job is reused.
  FinishBuild(&state->job);
  state->building = false;
  UpdateEnabledControls(dialog, false);
  // When a close was requested, the results are not shown.
  if (state->closeWhenBuilt) {
    EndDialog(dialog, 0);
    return;
  }
  if (!state->job.succeeded) {
    ResetProgress(dialog);
    SetStatus(dialog, "Nothing was written.");
    ShowMessage(dialog, state->job.error);
    return;
  }
  const std::string& output = state->job.options.output;
  // A successful build confirms its output, so building to the same path again does not ask.
  state->confirmedOutput = output;
  SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETPOS, kProgressScale, 0);
  // The music part is added only when the summary reports music.
  std::string music = state->job.summary.music ? ", " + packaging::DescribeMusic(state->job.options, state->job.summary) : "";
  SetStatus(dialog, "Wrote " + output + " (" + std::to_string(state->job.written) + " bytes" + music + ").");
  if (state->runWhenBuilt) StartPackagedFile(dialog, output);
}

void OfferOutput(DialogState* state) {
  std::string current = ControlUtf8(state->dialog, IDC_OUTPUT);
  // For example, with "a.exe" proposed and still in the field, the field is replaced; if "b.exe"
  // was typed instead, it is kept.
  if (!current.empty() && current != state->proposedOutput) return;
  std::string projector = ControlUtf8(state->dialog, IDC_PROJECTOR);
  // An empty projector proposes an empty output.
  state->proposedOutput = projector.empty() ? std::string() : ProposeOutput(projector);
  SetControlUtf8(state->dialog, IDC_OUTPUT, state->proposedOutput);
}

std::wstring NextUnpackFolder(DialogState* state) {
  if (state->unpackRoot.empty()) {
    wchar_t temp[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, temp);
    // The path from GetTempPathW ends with a backslash, and the process id keeps two running
    // instances apart. The result of CreateDirectoryW is ignored, so a folder that already exists
    // does no harm.
    state->unpackRoot = std::wstring(temp, length) + L"packager-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(state->unpackRoot.c_str(), nullptr);
  }
  // For example, the first call gives "<temp>\packager-1234\1".
  return state->unpackRoot + L"\\" + std::to_wstring(++state->unpackCount);
}

// Shell deletion takes a list ending in two NULs.
void RemoveUnpackedFiles(DialogState* state) {
  if (state->unpackRoot.empty()) return;
  // The explicit L'\0' plus the terminator from c_str make the double NUL.
  std::wstring from = state->unpackRoot + L'\0';
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = from.c_str();
  // FOF_NO_UI shows no confirmation, progress or error. The whole root is removed, with every
  // unpack folder in it.
  operation.fFlags = FOF_NO_UI;
  SHFileOperationW(&operation);
}

bool HasExtension(const std::wstring& path, std::initializer_list<const wchar_t*> extensions) {
  // Only the text after the last dot is compared, ignoring case, so ".PNG" matches ".png".
  size_t dot = path.rfind(L'.');
  if (dot == std::wstring::npos) return false;
  for (const wchar_t* extension : extensions) {
    if (_wcsicmp(path.c_str() + dot, extension) == 0) return true;
  }
  return false;
}

// A song of another kind is named under its field as soon as it is chosen.
void SetSong(HWND dialog, const std::wstring& path) {
  SetDlgItemTextW(dialog, IDC_SONG, path.c_str());
  // CheckSong's message is shown even when it raises no problem; an empty message clears the hint.
  SetControlUtf8(dialog, IDC_SONG_HINT, CheckSong(Utf8(path)).message);
  Relayout(dialog);
}

// A song goes to the song field and a picture to the icon field; a package
// made with our launcher gives back its settings and files; anything else
// is the projector.
void LoadFile(DialogState* state, const std::wstring& path) {
  HWND dialog = state->dialog;
  if (state->building) return;
  ClearHints(dialog);
  // Files are sorted in this order: song, picture, folder, then a package or a projector.
  if (HasSongFileName(Utf8(path))) {
    SetSong(dialog, path);
    return;
  }
  if (HasExtension(path, {L".ico", L".png"})) {
    SetDlgItemTextW(dialog, IDC_ICON_FILE, path.c_str());
    return;
  }
  DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    SetDlgItemTextW(dialog, IDC_INCLUDE, path.c_str());
    return;
  }
  // The folder name is taken before LoadDroppedFile decides what the file is, so the counter also
  // advances for a plain projector.
  std::string folder = Utf8(NextUnpackFolder(state));
  Dropped dropped = Dropped::kOtherFile;
  Form form;
  std::string error;
  if (!LoadDroppedFile(Utf8(path), packaging::EmbeddedImages(), ChosenCodePage(dialog), folder, &dropped, &form,
                       &error)) {
    ShowMessage(dialog, error);
    return;
  }
  if (dropped == Dropped::kOtherFile) {
    SetDlgItemTextW(dialog, IDC_PROJECTOR, path.c_str());
    SetControlUtf8(dialog, IDC_PROJECTOR_HINT, CheckProjector(Utf8(path)).message);
    Relayout(dialog);
    return;
  }
  // The package's settings replace every field of the form.
  WriteForm(dialog, form);
  SetControlUtf8(dialog, IDC_PROJECTOR_HINT, CheckProjector(form.projector).message);
  // The loaded output is neither proposed nor confirmed: projector edits will not replace it, and
  // building over an existing file still asks.
  state->proposedOutput.clear();
  state->confirmedOutput.clear();
  // WriteForm changed the radio buttons, so the enabled states are worked out again.
  UpdateEnabledControls(dialog, false);
  UpdatePreview(state);
  SetStatus(dialog, "Loaded the settings of " + Utf8(path) + "; its files are in " + folder + ".");
}

void OnDrop(DialogState* state, HDROP drop) {
  // This call returns the length without its terminator. Only the first dropped file is used.
  UINT length = DragQueryFileW(drop, 0, nullptr, 0);
  std::wstring path(length + 1, L'\0');
  DragQueryFileW(drop, 0, &path[0], length + 1);
  path.resize(length);
  // The drop handle is released before loading, which may show message boxes.
  DragFinish(drop);
  if (!path.empty()) LoadFile(state, path);
}

// Opens in the folder of what the field names, or of the projector.
bool AskForFile(HWND dialog, int field, bool save, const wchar_t* filter, std::wstring* chosen) {
  std::wstring current = ControlText(dialog, field);
  // A Save As box on an empty field starts from the output proposed for the projector.
  if (current.empty() && save) current = Wide(ProposeOutput(ControlUtf8(dialog, IDC_PROJECTOR)));
  wchar_t file[MAX_PATH] = L"";
  // A path too long for the buffer leaves the box empty. copy writes no terminator; the
  // zero-filled array supplies it.
  if (current.size() < MAX_PATH) current.copy(file, current.size());
  OPENFILENAMEW dialogRecord = {};
  dialogRecord.lStructSize = sizeof dialogRecord;
  dialogRecord.hwndOwner = dialog;
  dialogRecord.lpstrFilter = filter;
  dialogRecord.lpstrFile = file;
  dialogRecord.nMaxFile = MAX_PATH;
  // "exe" is appended when the chosen name has no extension.
  dialogRecord.lpstrDefExt = save ? L"exe" : nullptr;
  dialogRecord.Flags = OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST |
                       (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  BOOL ok = save ? GetSaveFileNameW(&dialogRecord) : GetOpenFileNameW(&dialogRecord);
  if (ok) *chosen = file;
  return ok != FALSE;
}

// The shell's folder chooser, in its plain form, which needs no COM.
bool AskForFolder(HWND dialog, std::wstring* chosen) {
  wchar_t name[MAX_PATH] = L"";
  BROWSEINFOW info = {};
  info.hwndOwner = dialog;
  info.pszDisplayName = name;
  info.lpszTitle = L"The folder whose files go beside the projector:";
  info.ulFlags = BIF_RETURNONLYFSDIRS;
  PIDLIST_ABSOLUTE folder = SHBrowseForFolderW(&info);
  if (folder == nullptr) return false;
  wchar_t path[MAX_PATH] = L"";
  bool found = SHGetPathFromIDListW(folder, path) != FALSE;
  // The ID list returned by SHBrowseForFolderW is freed with ILFree once its path is read.
  ILFree(folder);
  if (found) *chosen = path;
  return found;
}

// "Songs: MIDI, WAV, MP3 (*.mid;...)", its patterns, then every file; the
// filter's entries are separated by NULs.
std::wstring SongFilter() {
  std::wstring patterns = Wide(core::kSongFilePatterns);
  std::wstring names;
  for (core::SongFormat format : core::kSongFormats) {
    names += (names.empty() ? L"" : L", ") + Wide(core::SongFormatName(format));
  }
  std::wstring filter = L"Songs: " + names + L" (" + patterns + L")";
  // The NULs are appended as characters, so they stay inside the string. The last one, plus the
  // string's own terminator, ends the list with two NULs.
  filter += L'\0' + patterns + L'\0' + L"All files (*.*)" + L'\0' + L"*.*" + L'\0';
  return filter;
}

void OnBrowse(DialogState* state, int button) {
  static const wchar_t kPrograms[] = L"Programs (*.exe)\0*.exe\0All files (*.*)\0*.*\0";
  // Built once, on the first browse.
  static const std::wstring kSongs = SongFilter();
  static const wchar_t kIcons[] =
      L"Icons, pictures and programs (*.ico, *.png, *.exe, *.dll)\0*.ico;*.png;*.exe;*.dll\0All files (*.*)\0*.*\0";
  std::wstring chosen;
  switch (button) {
    case IDC_PROJECTOR_BROWSE:
      // A chosen program goes through LoadFile, so a package is unpacked as if it were dropped.
      if (AskForFile(state->dialog, IDC_PROJECTOR, false, kPrograms, &chosen)) LoadFile(state, chosen);
      break;
    case IDC_SONG_BROWSE:
      if (AskForFile(state->dialog, IDC_SONG, false, kSongs.c_str(), &chosen)) SetSong(state->dialog, chosen);
      break;
    case IDC_ICON_BROWSE:
      if (AskForFile(state->dialog, IDC_ICON_FILE, false, kIcons, &chosen)) SetDlgItemTextW(state->dialog, IDC_ICON_FILE, chosen.c_str());
      break;
    case IDC_INCLUDE_BROWSE:
      if (AskForFolder(state->dialog, &chosen)) SetDlgItemTextW(state->dialog, IDC_INCLUDE, chosen.c_str());
      break;
    case IDC_OUTPUT_BROWSE:
      if (!AskForFile(state->dialog, IDC_OUTPUT, true, kPrograms, &chosen)) break;
      SetDlgItemTextW(state->dialog, IDC_OUTPUT, chosen.c_str());
      // The Save As box has already asked, so MayReplace will not ask again for this path.
      state->confirmedOutput = Utf8(chosen);
      break;
  }
}

int DefaultCodePage() {
  // GetACP gives the system's ANSI code page; an unsupported one falls back to the default.
  int system = static_cast<int>(GetACP());
  return packaging::IsSupportedCodePage(system) ? system : packaging::kDefaultCodePage;
}

void InitDialog(DialogState* state) {
  HWND dialog = state->dialog;
  SetWindowTextW(dialog, kWindowTitle);
  for (const packaging::CodePageName& page : packaging::SupportedCodePages()) {
    std::wstring item = Wide(std::to_string(page.number) + " " + page.name);
    SendDlgItemMessageW(dialog, IDC_CODEPAGE, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  Form defaults;
  defaults.codePage = DefaultCodePage();
  WriteForm(dialog, defaults);
  // The position boxes start empty, whatever the default form holds.
  SetDlgItemTextW(dialog, IDC_X, L"");
  SetDlgItemTextW(dialog, IDC_Y, L"");
  // The range 0 to kProgressScale matches the thousandths that PostedProgress posts.
  SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETRANGE32, 0, kProgressScale);
  SendDlgItemMessageW(dialog, IDC_TITLE, EM_LIMITTEXT, packaging::kLongestTitle, 0);
  SendDlgItemMessageW(dialog, IDC_MAX_RUN, EM_LIMITTEXT, kLongestMaxRun, 0);
  // Must come before the first Relayout that has text to measure. The preview and status calls
  // below rely on the recorded places.
  RecordLayout(state);
  DragAcceptFiles(dialog, TRUE);
  UpdateEnabledControls(dialog, false);
  UpdatePreview(state);
  SetStatus(dialog, "Choose a projector, or drop one or a packaged file here.");
  // The start-up file is loaded last, once the controls, defaults and layout are ready.
  if (!state->fileToLoad.empty()) LoadFile(state, state->fileToLoad);
}

void OnCommand(DialogState* state, int id, int notification) {
  switch (id) {
    case IDC_BUILD: StartBuilding(state, false); break;
    case IDC_BUILD_RUN: StartBuilding(state, true); break;
    case IDC_CLOSE:
      // During a build the close is deferred: the flag makes BuildEnded end the dialog.
      if (!state->building) EndDialog(state->dialog, 0);
      state->closeWhenBuilt = state->building;
      if (state->building) SetStatus(state->dialog, "Closing when the build has ended...");
      break;
    case IDC_PROJECTOR_BROWSE:
    case IDC_SONG_BROWSE:
    case IDC_ICON_BROWSE:
    case IDC_INCLUDE_BROWSE:
    case IDC_OUTPUT_BROWSE: OnBrowse(state, id); break;
    case IDC_ICON_FILE:
      // Each change restarts the timer, so the preview waits until typing pauses.
      if (notification == EN_CHANGE) SetTimer(state->dialog, kPreviewTimer, kPreviewDelayMs, nullptr);
      break;
    case IDC_SIX:
    case IDC_NINE: UpdatePreview(state); break;
    case IDC_PROJECTOR:
      // Editing the projector may replace an output that has not been edited.
      if (notification == EN_CHANGE) OfferOutput(state);
      break;
    case IDC_SONG:
    case IDC_CENTRE:
    case IDC_AT:
    // The song text switches the play choices, and the placement radios switch the position boxes.
    case IDC_KEEP: UpdateEnabledControls(state->dialog, state->building); break;
  }
}

INT_PTR CALLBACK DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  // Null until WM_INITDIALOG stores it. WM_SIZE and WM_CTLCOLORSTATIC do not use it.
  DialogState* state = reinterpret_cast<DialogState*>(GetWindowLongPtrW(dialog, DWLP_USER));
  switch (message) {
    case WM_INITDIALOG:
      state = reinterpret_cast<DialogState*>(lParam);
      state->dialog = dialog;
      SetWindowLongPtrW(dialog, DWLP_USER, lParam);
      InitDialog(state);
      // TRUE lets the system give focus to the first control.
      return TRUE;
    case WM_COMMAND:
      OnCommand(state, LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_TIMER:
      if (wParam == kPreviewTimer) UpdatePreview(state);
      return TRUE;
    case WM_SIZE:
      if (wParam == SIZE_RESTORED) Relayout(dialog);
      // Only a restore lays out again; FALSE leaves the message to default handling.
      return FALSE;
    case WM_DROPFILES:
      OnDrop(state, reinterpret_cast<HDROP>(wParam));
      return TRUE;
    case kBuildProgressMessage:
      SendDlgItemMessageW(dialog, IDC_PROGRESS, PBM_SETPOS, wParam, 0);
      return TRUE;
    case kBuildEndedMessage:
      BuildEnded(state);
      return TRUE;
    // A hint gets red text on a transparent background, and the returned button-face brush paints
    // behind it. Other statics get FALSE and keep their default colours.
    case WM_CTLCOLORSTATIC:
      for (int hint : kHints) {
        if (GetDlgCtrlID(reinterpret_cast<HWND>(lParam)) != hint) continue;
        SetTextColor(reinterpret_cast<HDC>(wParam), kHintColour);
        SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
      }
      return FALSE;
  }
  return FALSE;
}

}  // namespace

int RunPackagerDialog(HINSTANCE instance, const std::wstring& fileToLoad) {
  // The state lives on this stack frame through the modal loop and through any build, since a
  // close waits for the build to end.
  DialogState state;
  state.fileToLoad = fileToLoad;
  INT_PTR result = DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_PACKAGER), nullptr, DialogProc,
                                   reinterpret_cast<LPARAM>(&state));
  // Runs after the dialog has ended, so no handler can still use the unpacked files or the icon.
  RemoveUnpackedFiles(&state);
  if (state.preview != nullptr) DestroyIcon(state.preview);
  // DialogBoxParamW returns -1 when the dialog cannot be created; that case gives exit code 1.
  return result == -1 ? 1 : 0;
}

}  // namespace packager
