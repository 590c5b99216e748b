// Sending an operator's ANSI screen file to both screens.
#pragma once

#include <string>

void ShowAnsiFile(const std::string& name);
