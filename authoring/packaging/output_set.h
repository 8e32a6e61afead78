// The outputs of one command, kept apart from its inputs and from each
// other, and made to appear together: a command writes every output it has
// or none, and never an output over a file it reads.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "file_io.h"

namespace packaging {

// A file a command reads, and what it is to the command ("projector").
struct NamedInput {
  const char* role;
  std::string path;  // empty: not given
};

// How the names of files not yet made are compared, besides the files
// themselves: the window speaks for Windows, whose names ignore case, even
// where its form is checked on another system.
enum class NameCase { kAsTheSystem, kIgnored };
// A name with its ASCII letters in lower case, for such comparisons.
std::string LowerAscii(std::string name);

// The first of `inputs` that `output` would write over, or null: compared as
// files, not as names (see SameFile). The one rule both front ends ask.
const NamedInput* InputAtOutput(const std::string& output, const std::vector<NamedInput>& inputs,
                                NameCase names = NameCase::kAsTheSystem);

// False with one line when `output` is the same file as one of `inputs`.
bool RefuseOutputOverInput(const std::string& output, const std::vector<NamedInput>& inputs, std::string* error);

class OutputSet {
 public:
  explicit OutputSet(std::vector<NamedInput> inputs) : inputs_(std::move(inputs)) {}

  // A new output, written aside until Commit; null with one line when it is
  // the same file as an input or as an output added before, or cannot be
  // created. The set owns it.
  OutputFile* Add(const std::string& path, bool executable, std::string* error);

  // Every output into its place, in the order they were added. When one
  // cannot be, those already in place are taken out again and the files
  // they replaced put back, so the folders are as they were.
  bool Commit(std::string* error);

 private:
  struct Output {
    std::unique_ptr<OutputFile> file;
    bool executable;
  };
  std::vector<NamedInput> inputs_;
  std::vector<Output> outputs_;
};

}  // namespace packaging
