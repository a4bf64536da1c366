// A program that uses an office as the rig's program does and ends as its test tells it: it starts a headless office
// (one that may outlive it and is let go at once with "outlives"), says "started" on its standard output, and ends
// normally at a line or the end of its standard input, unless a signal ends it first.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/office/lo/lo.h"

int main(int argc, char** argv) {
  const bool outlives = argc > 1 && std::strcmp(argv[1], "outlives") == 0;
  auto started = stx::office::lo::Start({.headless = true, .outlives = outlives});
  if (!started) {
    std::printf("failed: %s\n", started.error().description.c_str());
    return 1;
  }
  auto office = started.value();
  if (outlives) office->Detach();
  std::printf("started\n");
  std::fflush(stdout);
  std::string line;
  std::getline(std::cin, line);
  return 0;
}
