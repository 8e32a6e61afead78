#include "output_set.h"

#include "stop_cleanup.h"

namespace packaging {

std::string LowerAscii(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

const NamedInput* InputAtOutput(const std::string& output, const std::vector<NamedInput>& inputs, NameCase names) {
  if (output.empty()) return nullptr;
  for (const NamedInput& input : inputs) {
    if (input.path.empty()) continue;
    if (names == NameCase::kIgnored && LowerAscii(output) == LowerAscii(input.path)) return &input;
    if (SameFile(output, input.path)) return &input;
  }
  return nullptr;
}

bool RefuseOutputOverInput(const std::string& output, const std::vector<NamedInput>& inputs, std::string* error) {
  const NamedInput* input = InputAtOutput(output, inputs);
  if (input == nullptr) return true;
  *error = "the output " + Quoted(output) + " is the " + input->role + " " + Quoted(input->path) +
           " (the same file): choose another output";
  return false;
}

OutputFile* OutputSet::Add(const std::string& path, bool executable, std::string* error) {
  if (!RefuseOutputOverInput(path, inputs_, error)) return nullptr;
  for (const Output& earlier : outputs_) {
    if (!SameFile(path, earlier.file->path())) continue;
    *error = "the outputs " + Quoted(earlier.file->path()) + " and " + Quoted(path) + " are the same file";
    return nullptr;
  }
  // Replacing it would leave its old contents behind under another name.
  if (IsReadOnlyFile(path)) {
    *error = "cannot replace " + Quoted(path) + ": it is read-only";
    return nullptr;
  }
  std::unique_ptr<OutputFile> file(new OutputFile);
  if (!file->Create(path, error)) return nullptr;
  outputs_.push_back({std::move(file), executable});
  return outputs_.back().file.get();
}

// A stop meanwhile waits until every output is in its place, or every one
// taken out again and the files they replaced put back: between the two, a
// replaced file has only its moved-aside name.
bool OutputSet::Commit(std::string* error) {
  StopsHeld hold;
  for (Output& output : outputs_) {
    if (!output.file->Close(output.executable, error)) return false;
  }
  for (size_t i = 0; i < outputs_.size(); ++i) {
    if (outputs_[i].file->Install(error)) continue;
    while (i-- > 0) outputs_[i].file->Restore();
    return false;
  }
  for (Output& output : outputs_) output.file->DropReplaced();
  return true;
}

}  // namespace packaging
