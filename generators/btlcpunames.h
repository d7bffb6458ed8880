// The hardware list as the bootstrap-loader dialog's look-up of CPU names by module number.
#pragma once

// Installs the look-up (the program does it at start-up).
void RegisterBtlCpuNames();
