// Finding the page engine's processes by their command lines, for tests that fault them.
#pragma once
#include <string>
#include <vector>

// Processes whose command line contains every one of `parts` (never this test process).
std::vector<int> test_find_processes(const std::vector<std::string> &parts);
// Every process below pid (children, their children, ...).
std::vector<int> test_descendants(int pid);
// The process's command line with spaces between the arguments ("" when it is gone).
std::string test_cmdline(int pid);
