#include "output_set.h"

namespace packaging {

bool RefuseOutputOverInput(const std::string& output, const std::vector<NamedInput>& inputs, std::string* error) {
  for (const NamedInput& input : inputs) {
    if (input.path.empty() || !SameFile(output, input.path)) continue;
    *error = "the output " + Quoted(output) + " is the " + input.role + " " + Quoted(input.path) +
             " (the same file): choose another output";
    return false;
  }
  return true;
}

OutputFile* OutputSet::Add(const std::string& path, bool executable, std::string* error) {
  if (!RefuseOutputOverInput(path, inputs_, error)) return nullptr;
  for (const Output& earlier : outputs_) {
    if (!SameFile(path, earlier.file->path())) continue;
    *error = "the outputs " + Quoted(earlier.file->path()) + " and " + Quoted(path) + " are the same file";
    return nullptr;
  }
  std::unique_ptr<OutputFile> file(new OutputFile);
  if (!file->Create(path, error)) return nullptr;
  outputs_.push_back({std::move(file), executable});
  return outputs_.back().file.get();
}

bool OutputSet::Commit(std::string* error) {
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
