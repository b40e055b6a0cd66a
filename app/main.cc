#include <string>
#include <vector>

#include "app/driver.h"
#include "platform/command_tail.h"

int main(int argc, char** argv) {
  const std::vector<std::string> arguments = lumvar::ProgramArguments(argc, argv);
  std::vector<const char*> pointers;
  pointers.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);
  return lumvar::RunProgram(static_cast<int>(arguments.size()), pointers.data());
}
