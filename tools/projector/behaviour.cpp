/*
 * Parses a text of "key=value" lines into a Behaviour that starts from the defaults. Lines are
 * split at '\n' and trimmed of spaces, tabs and CR; blank lines and lines starting with '#' are
 * skipped. Number keys are parsed into int32 fields through a table of member pointers, and flag
 * keys accept only 0 or 1. Every line that is not understood is added to `ignored`, with ';'
 * between lines.
 */
#include "behaviour.h"

#include "text.h"

namespace standin {
namespace {

struct Slice {
  const char* begin;
  const char* end;
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

Slice Trim(Slice s) {
  while (s.begin < s.end && IsBlank(*s.begin)) ++s.begin;
  while (s.end > s.begin && IsBlank(s.end[-1])) --s.end;
  return s;
}

// Only a whole match counts: "x" does not match "xy", and "xy" does not match "x".
bool Equals(Slice s, const char* word) {
  for (const char* p = s.begin; p < s.end; ++p, ++word)
    if (*word == '\0' || *p != *word) return false;
  return *word == '\0';
}

bool ParseFlag(Slice s, bool* out) {
  int32_t value;
  // Only 0 and 1 count, so "2" or "yes" makes the line be noted as ignored.
  if (!core::ParseWholeNumber(s.begin, s.end, &value) || (value != 0 && value != 1)) return false;
  *out = value == 1;
  return true;
}

bool ApplySetting(Behaviour* b, Slice key, Slice value) {
  struct NumberKey {
    const char* name;
    int32_t Behaviour::*field;
  };
  static const NumberKey kNumbers[] = {
      {"close_after_ms", &Behaviour::closeAfterMs},
      {"window_delay_ms", &Behaviour::windowDelayMs},
      {"width", &Behaviour::width},
      {"height", &Behaviour::height},
      {"x", &Behaviour::x},
      {"y", &Behaviour::y},
      {"watch_ms", &Behaviour::watchMs},
      {"exit_code", &Behaviour::exitCode},
  };
  struct FlagKey {
    const char* name;
    bool Behaviour::*field;
  };
  static const FlagKey kFlags[] = {
      {"never_close", &Behaviour::neverClose},
      {"no_window", &Behaviour::noWindow},
      {"window_thread", &Behaviour::windowThread},
  };
  for (const NumberKey& k : kNumbers)
    if (Equals(key, k.name)) return core::ParseWholeNumber(value.begin, value.end, &(b->*k.field));
  for (const FlagKey& k : kFlags)
    if (Equals(key, k.name)) return ParseFlag(value, &(b->*k.field));
  return false;
}

void NoteIgnored(Behaviour* b, Slice line) {
  // Appends after the text already collected; the buffer's ok flag is checked below to tell when
  // the line did not fit.
  core::TextBuffer text = {b->ignored, sizeof b->ignored, core::TextLength(b->ignored), true};
  if (text.length > 0) core::Append(&text, ";");
  core::AppendBytes(&text, line.begin, static_cast<size_t>(line.end - line.begin));
  // A list that no longer fits still has to say that something was wrong.
  if (!text.ok) core::CopyText(b->ignored, sizeof b->ignored, "(too many ignored lines)");
}

void ApplyLine(Behaviour* b, Slice line) {
  line = Trim(line);
  if (line.begin == line.end || *line.begin == '#') return;
  const char* equals = line.begin;
  while (equals < line.end && *equals != '=') ++equals;
  bool understood = equals < line.end &&
                    ApplySetting(b, Trim({line.begin, equals}), Trim({equals + 1, line.end}));
  if (!understood) NoteIgnored(b, line);
}

}  // namespace

Behaviour DefaultBehaviour() {
  // Zero initialisation leaves the flags false and `ignored` empty before the numbers are set.
  Behaviour b = {};
  b.closeAfterMs = kNever;
  b.windowDelayMs = 0;
  b.x = kDefaultPosition;
  b.y = kDefaultPosition;
  b.width = 640;
  b.height = 480;
  b.watchMs = 0;
  b.exitCode = 0;
  return b;
}

Behaviour ParseBehaviour(const char* text, size_t length) {
  Behaviour b = DefaultBehaviour();
  const char* end = text + length;
  const char* lineStart = text;
  // Going up to p == end applies a last line that has no newline; text ending in '\n' gives an
  // empty last line, which ApplyLine skips.
  for (const char* p = text; p <= end; ++p) {
    if (p == end || *p == '\n') {
      ApplyLine(&b, {lineStart, p});
      lineStart = p + 1;
    }
  }
  return b;
}

}  // namespace standin
