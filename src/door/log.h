// The log file, the fatal exits and the orderly door exit.
#pragma once

#include <string>

void DoorLog(const std::string& message);
[[noreturn]] void DoorFatal(const std::string& message);
[[noreturn]] void DoorStartupFatal(const std::string& message);
void DoorExit();
