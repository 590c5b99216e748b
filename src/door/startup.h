// The door start-up: options or drop file, status line, port, end time, log.
#pragma once

void DoorStartup();
[[noreturn]] void DoorUsageExit();
void ApplyDropInfo();
