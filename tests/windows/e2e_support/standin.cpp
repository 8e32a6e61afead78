#include "standin.h"

#include <cstdlib>
#include <sstream>

#include "harness.h"

namespace standin {

void SetBehaviour(const std::string& folder, const std::map<std::string, std::string>& behaviour) {
  std::string text;
  // Each line ends in CRLF, and because the map is sorted, the lines come out ordered by key.
  for (const auto& entry : behaviour) text += entry.first + "=" + entry.second + "\r\n";
  harness::WriteFileBytes(harness::Join(folder, "standin.txt"), text);
}

std::string Report::Get(const std::string& key) const {
  auto found = values.find(key);
  // A missing key reads as empty, so Int then gives 0 and Rect and List give no items.
  return found == values.end() ? std::string() : found->second;
}

int Report::Int(const std::string& key) const { return std::atoi(Get(key).c_str()); }

std::vector<int> Report::Rect() const {
  std::vector<int> numbers;
  std::stringstream stream(Get("rect"));
  std::string part;
  while (std::getline(stream, part, ',')) numbers.push_back(std::atoi(part.c_str()));
  return numbers;
}

std::vector<std::string> Report::List(const std::string& key) const {
  std::vector<std::string> items;
  std::stringstream stream(Get(key));
  std::string part;
  // Empty pieces are dropped, so "a;;b;" yields two items.
  while (std::getline(stream, part, ';'))
    if (!part.empty()) items.push_back(part);
  return items;
}

std::string ReportPath(const std::string& folder, int instance) {
  return harness::Join(folder, "standin-report-" + std::to_string(instance) + ".txt");
}

Report ReadReport(const std::string& folder, int instance) {
  Report report;
  std::string text = harness::ReadFileBytes(ReportPath(folder, instance));
  // A missing or empty file leaves present false and values empty.
  if (text.empty()) return report;
  report.present = true;
  std::stringstream stream(text);
  std::string line;
  while (std::getline(stream, line)) {
    // Strips a trailing CR so that CRLF and LF files give the same values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t equals = line.find('=');
    // Only the first '=' splits, so a value may itself hold '='. Lines without one are skipped,
    // and a repeated key keeps its last value.
    if (equals != std::string::npos) report.values[line.substr(0, equals)] = line.substr(equals + 1);
  }
  return report;
}

}  // namespace standin
